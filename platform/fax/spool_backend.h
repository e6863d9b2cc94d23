#pragma once
// The spool backend: a folder with one sub-folder per queue (pending, sending, sent, failed) and
// one job folder per fax in the queue that holds it: ticket.json (the send values, times, status,
// pages), job.fmf (the job file) and cover.fmf (the cover page). A job is written into the
// folder's "incoming" folder first, under a work name of the run (sys::workFileName), and renamed
// into "pending" whole, so no half-written job is ever listed and what a killed run left in
// "incoming" goes with the next run's clean-up; moving a job to another queue is one rename. A sending station takes jobs from
// pending and moves them on with moveJob.

#include "platform/fax/fax_backend.h"

namespace fax {

class SpoolBackend : public Backend {
public:
    explicit SpoolBackend(const QString& folder);

    QString name() const override { return "Spool"; }
    QStringList detectDevices() override;
    QString deviceStatus(int device) override;
    Result submit(const Submission& job) override;
    QList<FaxItem> items(Queue q) override;
    Result remove(const FaxItem& item) override;

    // Moves a job into another queue with a new status text; in the sending queue a try is
    // counted, in the sent queue every page counts as sent.
    Result moveJob(const QString& id, Queue to, const QString& status);
    QString folder() const { return m_folder; }

private:
    QString queueFolder(Queue q) const;
    // The job's folder and the queue that holds it; "" when no queue holds it.
    QString findJob(const QString& id, Queue* queue = nullptr) const;
    QString m_folder;
};

} // namespace fax
