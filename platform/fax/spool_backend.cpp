/*
 * Keeps fax jobs as plain folders on disk: the queue folder that holds a job is its state, and no
 * separate index has to be kept in step. A new job is built in the staging folder and enters the
 * pending queue by a rename. Listing reads the tickets back, while moving and removing first
 * search the queues for the job's folder. The folders are made by device detection, which
 * submitting runs itself when no device is known yet.
 */
#include "platform/fax/spool_backend.h"
#include "platform/fax/fax_ticket.h"
#include "platform/door/door_folder.h"
#include "platform/door/safe_file.h"
#include "platform/sys/work_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace fax {
namespace {

constexpr char kTicket[] = "ticket.json";
constexpr char kJobFile[] = "job.fmf";
constexpr char kCoverFile[] = "cover.fmf";
constexpr char kIncoming[] = "incoming";

// Also the order in which findJob searches. The staging folder is not in it, so a job still being
// built is neither found nor moved.
const Queue kQueues[] = {Queue::Pending, Queue::Sending, Queue::Sent, Queue::Failed};

} // namespace

SpoolBackend::SpoolBackend(const QString& folder) : m_folder(folder) {}

QString SpoolBackend::queueFolder(Queue q) const { return QDir(m_folder).filePath(queueName(q)); }

QStringList SpoolBackend::detectDevices()
{
    m_detected = true;
    m_devices.clear();
    // The test for an empty name comes first because a path built on it would be relative and make
    // the folders in the working directory. After one failure the remaining folders are not tried.
    bool ready = !m_folder.isEmpty() && sys::DoorFolder::make(QDir(m_folder).filePath(kIncoming)).ok();
    for (Queue q : kQueues)
        ready = ready && sys::DoorFolder::make(queueFolder(q)).ok();
    if (ready && QFileInfo(m_folder).isWritable())
        m_devices << "Spool";
    m_noDevice = m_devices.isEmpty() ? "The fax spool folder " + m_folder + " cannot be used." : QString();
    return m_devices;
}

QString SpoolBackend::deviceStatus(int device)
{
    // detectDevices adds at most one device, so 0 is the only index with a status.
    if (device != 0 || devices().isEmpty())
        return {};
    const qsizetype waiting = QDir(queueFolder(Queue::Pending)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    return QString("Spool %1: %2 waiting").arg(m_folder).arg(waiting);
}

Result SpoolBackend::submit(const Submission& job)
{
    // A folder that could not be made before may be there now.
    if (devices().isEmpty() && detectDevices().isEmpty())
        return Result::failure("The fax spool folder " + m_folder + " cannot be used");
    // Checked before anything is written, so a refused number leaves no folder behind.
    if (!isDialString(job.values.toFaxNumber))
        return Result::failure("Not a fax number: " + job.values.toFaxNumber);
    const QString id = detail::newJobName();
    // The job is staged under a work name of this run: what a run killed meanwhile left there
    // goes with the next run's clean-up of the folder, done here first.
    const QString staging = QDir(m_folder).filePath(kIncoming);
    sys::removeLeftoverSiblingsNow(staging);
    // The folder carries this work name while it is filled and takes the id as its name only in
    // the final rename.
    const QString name = sys::workFileName(id);
    const QString work = QDir(staging).filePath(name);
    // The job's folder is made, filled and queued in the spool's folders as the door reached them.
    const sys::DoorFolder incoming = sys::DoorFolder::open(staging);
    const sys::DoorFolder pending = sys::DoorFolder::open(queueFolder(Queue::Pending));
    if (!incoming.ok() || !pending.ok())
        return Result::failure(!incoming.ok() ? incoming.error() : pending.error());
    if (const sys::Step made = incoming.makeNewFolder(name); !made)
        return Result::failure(made.refused ? made.error : "Cannot make the job folder " + work);
    const sys::DoorFolder folder = incoming.folder(name);
    // Once the job folder is made, each failure leaves through here, so that the half-filled
    // folder is removed along with its contents.
    auto fail = [&](const QString& why) {
        incoming.removeTree(name);
        return Result::failure(why);
    };
    if (!folder.ok())
        return fail(folder.error());
    // An empty path means the submission has no such file and is no error; items() then finds no
    // job file and sets none.
    if (!job.jobFile.isEmpty() && !sys::copyWorkFile(job.jobFile, folder.pathOf(kJobFile)))
        return fail("Cannot copy the job file " + job.jobFile);
    if (!job.coverFile.isEmpty() && !sys::copyWorkFile(job.coverFile, folder.pathOf(kCoverFile)))
        return fail("Cannot copy the cover page " + job.coverFile);
    FaxItem item;
    item.id = id;
    item.values = job.values;
    item.submitted = QDateTime::currentDateTime();
    item.status = "Waiting to be sent";
    // The cover counts as one page: a job of 3 pages with a cover is stored as 4.
    item.pages = job.pages + (job.coverFile.isEmpty() ? 0 : 1);
    if (!detail::writeTicket(folder.pathOf(kTicket), item))
        return fail("Cannot write the job ticket in " + work);
    if (!incoming.renameNew(name, pending, id))
        return fail("Cannot queue the job " + id);
    return Result::success(id);
}

QList<FaxItem> SpoolBackend::items(Queue q)
{
    QList<FaxItem> list;
    const QDir dir(queueFolder(q));
    for (const QString& id : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!detail::isJobName(id))
            continue;
        const QDir job(dir.filePath(id));
        std::optional<FaxItem> item = detail::readTicket(job.filePath(kTicket));
        // A folder whose ticket cannot be read is left out, and the rest of the queue is still
        // listed.
        if (!item)
            continue;
        // Id and queue are taken from where the folder lies, so they hold whatever the ticket
        // says.
        item->id = id;
        item->queue = q;
        if (QFileInfo::exists(job.filePath(kJobFile)))
            item->jobFile = job.filePath(kJobFile);
        list << *item;
    }
    // The folders were read in name order and the sort is stable, so jobs with the same submission
    // time stay in name order.
    std::stable_sort(list.begin(), list.end(),
                     [](const FaxItem& a, const FaxItem& b) { return a.submitted < b.submitted; });
    return list;
}

QString SpoolBackend::findJob(const QString& id, Queue* queue) const
{
    // The id becomes part of a path below, so its form is checked first. `queue` is left untouched
    // when nothing is found.
    if (!detail::isJobName(id))
        return {};
    for (Queue q : kQueues) {
        const QString path = QDir(queueFolder(q)).filePath(id);
        if (QFileInfo(path).isDir()) {
            if (queue)
                *queue = q;
            return path;
        }
    }
    return {};
}

Result SpoolBackend::remove(const FaxItem& item)
{
    const QString path = findJob(item.id);
    if (path.isEmpty())
        return Result::failure("No fax job " + item.id);
    // Filled by parentOf with the last part of the path, the job's own folder within its queue.
    QString name;
    if (!sys::DoorFolder::parentOf(path, &name).removeTree(name))
        return Result::failure("Cannot remove the fax job " + item.id);
    return Result::success(item.id);
}

Result SpoolBackend::moveJob(const QString& id, Queue to, const QString& status)
{
    Queue from = Queue::Pending;
    const QString path = findJob(id, &from);
    if (path.isEmpty())
        return Result::failure("No fax job " + id);
    std::optional<FaxItem> item = detail::readTicket(QDir(path).filePath(kTicket));
    if (!item)
        return Result::failure("The ticket of the fax job " + id + " cannot be read");
    item->status = status;
    // Only entering the sending queue counts: pending to sending takes tries from 0 to 1, and a
    // new status while already sending leaves it at 1.
    if (to == Queue::Sending && from != Queue::Sending)
        ++item->tries;
    if (to == Queue::Sent)
        item->pagesSent = item->pages;
    // Written before the rename, so the job arrives in its new queue with the new status and
    // counts already in its ticket.
    if (!detail::writeTicket(QDir(path).filePath(kTicket), *item))
        return Result::failure("Cannot write the ticket of the fax job " + id);
    // With the same queue as target, the call only updates the ticket.
    if (from != to) {
        const sys::DoorFolder queue = sys::DoorFolder::parentOf(path);
        if (!queue.renameNew(id, sys::DoorFolder::open(queueFolder(to)), id))
            return Result::failure("Cannot move the fax job " + id);
    }
    return Result::success(id);
}

} // namespace fax
