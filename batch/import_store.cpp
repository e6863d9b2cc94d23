#include "batch/import_store.h"
#include "common/run_error.h"
#include "database/sql.h"
#include "platform/image/replace_document.h"
#include "platform/door/door_folder.h"
#include "platform/sys/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <sys/resource.h>

namespace importstore {

bool SamePlace(const QString& a, const QString& b) { return sys::sameFile(a, b); }

namespace {

// Whether a file (or a link, even a broken one) stands under the native path.
bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The procedure the database box of a failed store names.
const char* const kProcedure = "StoreDocument";

// The outcome of rows that did not go in (nothing of the document was touched).
Result NotClaimed(const mdlDataAccess::ImportGroup& rows, qint32 imageNumber, const QString& why)
{
    using Failure = mdlDataAccess::ImportGroup::Failure;
    switch (rows.failure()) {
    case Failure::Taken:
        return {Outcome::Taken, QString("Image number %1 is already on file.").arg(imageNumber)};
    case Failure::Gone:
        rows.showFailure(kProcedure, imageNumber);
        return {Outcome::DatabaseFailed, why};
    default:
        return {Outcome::RowsFailed, why, rows.failedAtInfo()};
    }
}

} // namespace

Result StoreDocument(const Files& files, const mdlDataAccess::ImageRec& image,
                     const QList<mdlDataAccess::InfoRec>& entries)
{
    mdlDataAccess::ImportGroup rows;
    QString why;
    qint32 errNumber = 0;
    QString errDescription;
    // The rows first, left uncommitted: the Images row claims the number.
    const bool claimed = mdlDataAccess::RunWithLockRetry(
        [&] {
            if (!rows.add(image, entries, why) || !rows.check(why))
                throw RunError(rows.failureNumber(), why);
        },
        errNumber, errDescription);
    if (!claimed)
        return NotClaimed(rows, image.ImageNo, why);

    const bool copy = !SamePlace(files.source, files.target);
    if (copy) {
        // The number is this document's, so no row and no other writer has a file under its
        // names: such a file is what a writer killed before its rows (or a delete after them) left,
        // and it is replaced. A failed replace leaves the file as it was.
        const img::ReplaceResult r = img::replaceDocument(files.source, files.target);
        if (!r.ok())
            return {Outcome::CopyFailed, r.busy ? QString("The document is being saved elsewhere.") : r.status.text};
        if (QFile::exists(files.sourceOriginal)) {
            img::replaceDocument(files.sourceOriginal, files.targetOriginal);
        } else if (const sys::Step gone = sys::removeFile(files.targetOriginal); gone.refused) {
            // A leftover original is none of this document's; one the door cannot reach is not
            // passed over (the document's rows are not committed: it is stored by a later run).
            return {Outcome::CopyFailed, gone.error};
        }
    }
    if (!rows.commit(why)) {
        // The files stay as a kill would leave them (see the header).
        if (rows.failure() == mdlDataAccess::ImportGroup::Failure::Gone) {
            rows.showFailure(kProcedure, image.ImageNo);
            return {Outcome::DatabaseFailed, why};
        }
        return {Outcome::RowsFailed, why};
    }
    return {};
}

} // namespace importstore

namespace importstore {

int Group::mostDocuments()
{
    // Two files of each document at most are open until the flush; a hundred are left for the rest.
    static const int most = [] {
        rlimit r {};
        if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
            return kDocuments;
        return int(std::clamp<rlim_t>(r.rlim_cur > 200 ? (r.rlim_cur - 100) / 2 : 50, 1, kDocuments));
    }();
    return most;
}

Group::Group() = default;

Group::~Group() { finish(); }

Result Group::store(const Files& files, const mdlDataAccess::ImageRec& image,
                    const QList<mdlDataAccess::InfoRec>& entries, bool tellMissing)
{
    using Failure = mdlDataAccess::ImportGroup::Failure;
    // Anything but a plain new copy goes the one-document way, after the documents before it.
    if (!m_waiting.empty() && (int(m_waiting.size()) >= mostDocuments() || m_age.elapsed() >= kMilliseconds))
        finish();   // a full group goes in before the next document
    const Result gone{Outcome::DatabaseFailed, QString("The database cannot be reached.")};
    if (m_gone)
        return gone;
    auto alone = [&] {
        if (tellMissing && !QFileInfo::exists(files.source))
            return Result{Outcome::Missing, {}};
        finish();
        if (m_gone)
            return gone;
        Result r = StoreDocument(files, image, entries);
        m_gone = r.outcome == Outcome::DatabaseFailed;
        return r;
    };
    // A file under the document's name is the source itself or one left there, and one under its
    // original's name was left there: either goes the one-document way, which replaces or removes
    // it under the number's claim (a batch only puts in new files). Without one, the two are not
    // the same.
    if (present(files.target) || present(files.targetOriginal))
        return alone();
    QString why;
    const std::optional<bool> taken = m_rows.numberTaken(image.ImageNo, why);
    if (!taken && m_rows.failure() == Failure::Gone)
        return lost(image.ImageNo, why);
    if (!taken || *taken)
        return alone();
    // The document's copies are dropped (removed) unless it stores. A missing file to import fails
    // its read here.
    const int before = m_files.size();
    if (!img::replaceDocument(files.source, files.target, -1, nullptr, &m_files).ok()) {
        m_files.dropAfter(before);
        return alone();
    }
    // The original copy, when there is one (a failed one is passed over); a file under its name
    // goes the one-document way too.
    const img::ReplaceResult original =
        img::replaceDocument(files.sourceOriginal, files.targetOriginal, -1, nullptr, &m_files);
    if (original.status.failure != img::Failure::NotFound && QFileInfo::exists(files.targetOriginal)) {
        m_files.dropAfter(before);
        return alone();
    }
    if (!m_rows.add(image, entries, why)) {
        // The group's rows went with the document's: finish() stores the documents before it one
        // at a time, unless the database is gone.
        m_files.dropAfter(before);
        if (m_rows.failure() == Failure::Gone)
            return lost(image.ImageNo, why);
        return alone();
    }
    if (m_waiting.empty())
        m_age.start();
    m_waiting.push_back({files, image, entries});
    return {};
}

void Group::finish()
{
    using Failure = mdlDataAccess::ImportGroup::Failure;
    if (m_waiting.empty()) {
        m_rows.rollback();   // a transaction begun only to look at a number
        return;
    }
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    QStringList placed;
    QString why;
    // The rows are checked whole before any file goes in, and committed only once every file is
    // complete on disk under its name.
    const bool whole = m_rows.documents() == int(waiting.size());
    const bool checked = whole && m_rows.check(why);
    bool gone = whole && !checked && m_rows.failure() == Failure::Gone;
    if (checked && m_files.flush(&placed, &why)) {
        if (commitHook())
            commitHook()();
        if (m_rows.commit(why))
            return;
        // The numbers' claims went with the transaction: the files stay (see the header), and the
        // documents that store one at a time below take them up again.
        gone = m_rows.failure() == Failure::Gone;
    } else {
        // New files of this group only (a batch never replaces a file), taken out while the rows
        // still claim their numbers.
        for (const QString& file : placed)
            sys::removeFile(file);
        m_rows.rollback();
        m_files.discard();
    }
    if (gone) {
        m_rows.showFailure(kProcedure, waiting.front().image.ImageNo);
        m_gone = true;
        giveBack(waiting, {Outcome::DatabaseFailed, why});
        return;
    }
    for (size_t i = 0; i < waiting.size(); ++i) {
        const Waiting& w = waiting[i];
        Result r = StoreDocument(w.files, w.image, w.entries);
        if (r.outcome == Outcome::Stored)
            continue;
        m_changed.push_back({w.files, w.image, r});
        if (r.outcome == Outcome::DatabaseFailed) {
            // Its box is shown; the documents after it are not tried.
            m_gone = true;
            std::vector<Waiting> rest(std::make_move_iterator(waiting.begin() + i + 1),
                                      std::make_move_iterator(waiting.end()));
            giveBack(rest, r);
            return;
        }
    }
}

Result Group::lost(qint32 imageNumber, const QString& why)
{
    // The rows are gone with the database; the copies waiting were never put in place.
    m_rows.rollback();
    m_files.discard();
    m_rows.showFailure(kProcedure, imageNumber);
    m_gone = true;
    const Result r{Outcome::DatabaseFailed, why};
    giveBack(m_waiting, r);
    return r;
}

void Group::giveBack(std::vector<Waiting>& documents, const Result& result)
{
    for (Waiting& w : documents)
        m_changed.push_back({std::move(w.files), w.image, result});
    documents.clear();
}

std::function<void()>& Group::commitHook()
{
    static std::function<void()> hook;
    return hook;
}

std::vector<Group::Done> Group::takeChanged()
{
    std::vector<Done> changed;
    changed.swap(m_changed);
    return changed;
}

} // namespace importstore
