#pragma once
// The fax side of the output engine: the fax control of this workstation (the spool backend, or
// the HylaFAX backend when [Fax] FaxServer names a server), its devices for the main window and
// the settings dialog, and the names of fax job files.

#include "platform/fax/fax_control.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace mdlCommon { class ChildFrame; }

namespace frmCommon {

// The backend of this workstation: the spool folder "FaxSpool" in the local settings folder
// (AppPath), and the server of [Fax] "FaxServer" ("" for the spool backend), which mails its
// notices to the workstation's mail account (SenderAccount).
fax::BackendConfig FaxBackendConfig();
// A fax control on a backend of its own (each fax window holds one).
std::unique_ptr<fax::FaxControl> OpenFaxControl();

// The fax devices as the last detection found them (detecting once on first use).
qint32 FaxDeviceCount();
QStringList FaxDeviceNames();
// Looks for the fax devices again (also after the fax settings changed).
void DetectFaxDevices();
// Why the fax backend has no device, in a sentence ("" when it has some).
QString FaxNoDeviceReason();

// The name of a fax job file: "FX", the last six digits of 1000000 + counter, ".FMF".
QString FaxJobFileName(qint32 counter);

// The job file of one fax, in TempDir. It is written as a work file of this run (sys::newWorkFile)
// and then put under the first free job file name: the counter starts at the day of the month
// times 10000 and goes up while a file of that name exists. The name is taken by a link that
// never replaces a file, so two runs, programs or workstations sharing the folder never get the
// same one, and a job file is whole from the moment it has its name. A record of this run's
// ownership (sys::ownerRecordOf, in TempDir's ".quorva~fax~jobs") is made before the name: the
// object removes the file and then the record when it goes (the fax control keeps its own copy
// once it has taken the fax), and what a run killed before that left goes when the next job file
// is made, by whichever run.
//
//   frmCommon::FaxJobFile job;
//   if (fax::Result r = job.make([&](QString& file) { return control.makeJobFile(file, list); }); !r.ok) ...
//   control.setFaxJobFile(job.path());
class FaxJobFile {
public:
    explicit FaxJobFile(int dayOfMonth = 0);   // 0: today
    ~FaxJobFile();
    FaxJobFile(const FaxJobFile&) = delete;
    FaxJobFile& operator=(const FaxJobFile&) = delete;

    // Lets `write` fill the work file (it may clear the path it is given: then there is no job
    // file), then names the job file. A failure of either leaves no file.
    fax::Result make(const std::function<fax::Result(QString& workFile)>& write);
    // The job file's path ("" before make, or when there is none).
    QString path() const { return m_path; }

private:
    int m_day;
    QString m_work, m_path, m_record;
};

// Fills in what every fax of this workstation carries: the sender's company, voice and fax
// numbers, station identifier, retries and their interval, the modem's initialisation string
// (only when one is set), the cover page and the subject "Requested MTR's".
void SetSenderValues(fax::SendValues& v);

// Tells the user when a fax number is no dial string; true when it is one.
bool CheckFaxNumber(const QString& number);

} // namespace frmCommon

namespace output {

// Registers the fax dialog "frmFax" and the fax control window "frmFaxct" of a frame.
void RegisterFaxForms(mdlCommon::ChildFrame& frame);

} // namespace output
