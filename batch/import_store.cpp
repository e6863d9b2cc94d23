#include "batch/import_store.h"
#include "database/import_rows.h"
#include "platform/image/replace_document.h"
#include "platform/sys/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <sys/resource.h>

namespace importstore {

bool SamePlace(const QString& a, const QString& b) { return sys::sameFile(a, b); }

Result StoreDocument(const Files& files, const mdlDataAccess::ImageRec& image,
                     const QList<mdlDataAccess::InfoRec>& entries)
{
    const std::optional<bool> taken = mdlDataAccess::ImageNumberTaken(image.ImageNo, true);
    if (!taken)
        return {Outcome::Taken, QString("Image number %1 could not be looked up in the database.").arg(image.ImageNo)};
    if (*taken)
        return {Outcome::Taken, QString("Image number %1 is already on file.").arg(image.ImageNo)};

    const bool copy = !SamePlace(files.source, files.target);
    const bool withOriginal = copy && QFile::exists(files.sourceOriginal);
    if (copy) {
        // The number is free, so no row points to a file under its names: such a file is what a
        // writer killed before its rows (or a delete after them) left, and it is replaced.
        const img::ReplaceResult r = img::replaceDocument(files.source, files.target);
        if (!r.ok())
            return {Outcome::CopyFailed, r.busy ? QString("The document is being saved elsewhere.") : r.status.text};
    }
    bool originalIn = false;
    if (withOriginal)
        originalIn = img::replaceDocument(files.sourceOriginal, files.targetOriginal).ok();
    else if (copy)
        QFile::remove(files.targetOriginal);   // a leftover original is none of this document's

    mdlDataAccess::ImageRec row = image;
    qint32 errNumber = 0;
    QString errDescription;
    bool imageWritten = false;
    if (mdlDataAccess::AddImportedDocument(row, entries, true, true, errNumber, errDescription, &imageWritten))
        return {};
    // Nothing of the document stays: the files put in just now are taken out again.
    if (copy)
        QFile::remove(files.target);
    if (originalIn)
        QFile::remove(files.targetOriginal);
    return {Outcome::RowsFailed, errDescription, imageWritten};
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
    // Anything but a plain new copy goes the one-document way, after the documents before it.
    if (!m_waiting.empty() && (int(m_waiting.size()) >= mostDocuments() || m_age.elapsed() >= kMilliseconds))
        finish();   // a full group goes in before the next document
    auto alone = [&] {
        if (tellMissing && !QFileInfo::exists(files.source))
            return Result{Outcome::Missing, {}};
        finish();
        return StoreDocument(files, image, entries);
    };
    // A file under the document's name is the source itself or one left there: either goes the
    // one-document way (a batch only puts in new files). Without one, the two are not the same.
    if (QFileInfo::exists(files.target))
        return alone();
    QString why;
    const std::optional<bool> taken = m_rows.numberTaken(image.ImageNo, why);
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
        // at a time.
        m_files.dropAfter(before);
        return alone();
    }
    if (m_waiting.empty())
        m_age.start();
    m_waiting.push_back({files, image, entries});
    return {};
}

void Group::finish()
{
    if (m_waiting.empty()) {
        m_rows.rollback();   // a transaction begun only to look at a number
        return;
    }
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    QStringList placed;
    QString why;
    // The rows go in only once every file is complete on disk under its name.
    const bool flushed = m_rows.documents() == int(waiting.size()) && m_files.flush(&placed, &why);
    if (flushed && commitHook())
        commitHook()();
    if (flushed && m_rows.commit(why))
        return;
    m_rows.rollback();
    m_files.discard();
    for (const QString& file : placed)
        QFile::remove(file);   // new files of this group only: a batch never replaces a file
    for (const Waiting& w : waiting) {
        Result r = StoreDocument(w.files, w.image, w.entries);
        if (r.outcome != Outcome::Stored)
            m_changed.push_back({w.files, w.image, std::move(r)});
    }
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
