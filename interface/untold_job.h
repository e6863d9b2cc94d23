#pragma once
// A job that went but whose status could not be written: the mark it leaves beside the local
// settings file, and what the next run makes of it. The order system sees such a run fail (exit
// status 1, its status still "Error") and runs the job again: that run learns from the mark that
// the job went already, does not do it again, and says so.

#include <QString>

namespace mdlInterface {

// Leaves the mark of the run's job (a PRINT, FAX or EMAIL that went), after its status could not
// be written; says on standard error that the job went and whether the mark was left.
void LeaveUntoldMark();

// For a PRINT, FAX or EMAIL about to run: reads the mark an earlier run of the same job (the same
// documents, recipient, reference, pages and copies) left. Found: true, the status says the job
// may have been done before and was not done again, and nothing is to be done; the mark goes once
// this run's status is written (ForgetUntoldMark). Each job has a mark of its own: the marks of
// other jobs stay for their own retries.
bool JobDoneBefore();

// Removes the mark this run has read, once the run's status is written.
void ForgetUntoldMark();

} // namespace mdlInterface
