// How the settling of a killed delete decides on one delete from its records.

#include "database/left_delete_settle.h"
#include "database/left_deletes.h"
#include "database/sql.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/run_error.h"
#include "common/trace.h"
#include "platform/door/document_lock.h"
#include "platform/sys/paths.h"
#include "platform/sqlite/sqlite_driver.h"

#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace mdlCommon::settling {

using namespace mdlDataAccess;

Deletions readRecords(const QString& where, const QVariantList& values)
{
    Deletions deletions;
    std::vector<SetAsideRecord>& records = deletions.m_records;
    QSqlQuery q = RunQuery("SELECT [Token], [Image #], [Path], [Aside], [Committed] FROM [Set Aside]" + where, values);
    // A text is made from the bytes SQLite keeps, without a Qt value between (the other engine's
    // values as everywhere else); the records of one delete mostly follow one another, and share
    // its token.
    const sqlite::ColumnTexts texts(q);
    const auto text = [&](int field) {
        const std::optional<QByteArrayView> bytes = texts.text(field);
        return bytes ? QString::fromUtf8(*bytes) : TextOf(q.value(field));
    };
    // Where the order of the tokens falls back: the runs that are each in their order.
    std::vector<size_t> runs{0};
    while (q.next()) {
        QString token = text(0);
        if (!records.empty()) {
            if (records.back().token == token)
                token = records.back().token;
            else if (token < records.back().token)
                runs.push_back(records.size());
        }
        records.push_back({std::move(token), IntOf(q.value(1)), text(2), text(3), BoolOf(q.value(4))});
    }
    // The runs merged two by two into the other array and back, each keeping the records of a
    // token in the order read, until one is left (one merge of a few runs where they mostly follow
    // one another).
    runs.push_back(records.size());
    if (runs.size() > 2) {
        const auto byToken = [](const SetAsideRecord& a, const SetAsideRecord& b) { return a.token < b.token; };
        std::vector<SetAsideRecord> other(records.size());
        std::vector<SetAsideRecord>*from = &records, *to = &other;
        const auto at = [](std::vector<SetAsideRecord>* v, size_t i) { return std::make_move_iterator(v->begin() + qsizetype(i)); };
        while (runs.size() > 2) {
            std::vector<size_t> merged;
            size_t i = 0;
            for (; i + 2 < runs.size(); i += 2) {
                std::merge(at(from, runs[i]), at(from, runs[i + 1]), at(from, runs[i + 1]), at(from, runs[i + 2]),
                           to->begin() + qsizetype(runs[i]), byToken);
                merged.push_back(runs[i]);
            }
            if (i + 1 < runs.size()) {   // the last run, without another to merge with
                std::move(at(from, runs[i]), at(from, runs[i + 1]), to->begin() + qsizetype(runs[i]));
                merged.push_back(runs[i]);
            }
            merged.push_back(records.size());
            runs = std::move(merged);
            std::swap(from, to);
        }
        if (from != &records)
            records.swap(other);
    }
    for (size_t i = 0; i < records.size(); ++i) {
        if (i == 0 || records[i].token != records[i - 1].token)
            deletions.m_starts.push_back(i);
        else
            records[i].token = records[i - 1].token;
    }
    return deletions;
}

Records Deletions::of(const QString& token) const
{
    const auto at = std::lower_bound(m_starts.begin(), m_starts.end(), token,
                                     [&](size_t start, const QString& t) { return m_records[start].token < t; });
    if (at == m_starts.end() || m_records[*at].token != token)
        return {};
    return (*this)[size_t(at - m_starts.begin())];
}

void say(const QString& text)
{
    Findings findings;
    findings.say(text);
}

void Findings::say(const QString& text)
{
    try {
        WriteTrace({"ResolveLeftDeletes", text});
    } catch (const RunError&) {
    }
    const qsizetype before = m_lines.size();
    m_lines += text.toLocal8Bit();
    m_lines += '\n';
    if (m_lines.size() > kBlock && before > 0) {   // the lines before this one, as a block
        std::fwrite(m_lines.constData(), 1, size_t(before), stderr);
        m_lines.remove(0, before);
    }
    if (m_lines.size() >= kBlock)
        flush();
}

void Findings::flush()
{
    std::fwrite(m_lines.constData(), 1, size_t(m_lines.size()), stderr);
    m_lines.clear();
}

Findings::~Findings()
{
    if (!m_lines.isEmpty())
        flush();
}

QString folderOf(const QString& path) { return path.left(nameStart(path)); }

QString NoFileLeft(const SetAsideRecord& first)
{
    return "No file of a delete is in its folder any more; its records go (" + named(first) + ").";
}

QString named(const SetAsideRecord& r)
{
    return QString("image %1, %2 set aside as %3").arg(r.image).arg(r.path, r.aside);
}

namespace {


// Leaves the record as it is, and says so: `what` says what stays ("A record of a delete is none
// Quorva made, and its files are left as they are"), `why` why.
void passOver(Outcome* out, const SetAsideRecord& r, const QString& what, const QString& why)
{
    say(what + " (" + named(r) + "): " + why + ".");
    if (out)
        out->passedOver << named(r) + " (" + why + ")";
}

const QString kNotOurs = "A record of a delete is none Quorva made, and its files are left as they are";
const QString kFileNotOurs = "A file of a delete is none Quorva made, and is left as it is";

// The document files the Images row of the document names (native paths): where a delete that
// was never committed set its files aside from. Empty when there is no row. Taken from the
// folder's batch when it read them, unless `fresh`.
QStringList rowFiles(qint32 image, bool fresh = false)
{
    if (const FolderBatch* batch = FolderBatch::current(); batch && !fresh)
        if (std::optional<QStringList> files = batch->rowFiles(image))
            return std::move(*files);
    QSqlQuery q = RunQuery("SELECT [Path], [Type] FROM [Images] WHERE [Image #] = ?", {image});
    if (!q.next())
        return {};
    return RowFilesOf(image, TextOf(q.value(0)), TextOf(q.value(1)));
}

// Whether the delete is recorded still, asked now: another settling (another workstation's
// pass, or a delete of the document) may have forgotten it a moment ago.
bool stillRecorded(const QString& token)
{
    QSqlQuery q = RunQuery("SELECT COUNT(*) FROM [Set Aside] WHERE [Token] = ?", {TextValue(token)});
    return q.next() && q.value(0).toLongLong() > 0;
}

// A set-aside file with more names than its kept one may be anyone's file linked in under it: it
// is never renamed or removed.
QString moreNames(const Found& aside)
{
    return QString("it has %1 names, and may be another user's file linked in under its kept name").arg(aside.links);
}

// The delete was committed and its document's row is gone (its lock is held here): its set-aside
// files go. A record whose file is gone already is forgotten: nothing else can come of it.
void settleCommitted(Records records, RecordFolder& folder, Outcome& out)
{
    // A file that the folder's listing held and that is gone now went by another settling
    // (another workstation's pass): that is evidence too.
    bool evidence = false;
    std::vector<Found> found;
    for (const SetAsideRecord& r : records) {
        found.push_back(folder.find(nameOf(r.aside)));
        evidence = evidence || folder.listed(nameOf(r.aside)) || found.back().kind != Found::Absent;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const SetAsideRecord& r = records[i];
        const Found& aside = found[i];
        if (aside.kind == Found::Other)
            passOver(&out, r, kFileNotOurs, "it is " + aside.why);
        else if (aside.kind == Found::File && aside.links > 1)
            passOver(&out, r, kFileNotOurs, moreNames(aside));
        else if (aside.kind == Found::Absent || folder.remove(nameOf(r.aside)))
            out.settled.push_back({r.token, r.aside});
    }
    if (!evidence)
        out.onceForgotten.push_back(records.front());
}

// Whether a file of the delete is in its folder, under its name or its set-aside one.
bool anyFile(Records records, const RecordFolder& folder)
{
    return std::any_of(records.begin(), records.end(), [&](const SetAsideRecord& r) {
        return folder.find(nameOf(r.aside)).kind == Found::File || folder.find(nameOf(r.path)).kind == Found::File;
    });
}

// Renames the set-aside file back to its name, which no file may have; true also when another
// settling (another workstation's pass, which holds no lock where no lock file was) did so a
// moment before: the set-aside name is gone and a file is under the name.
bool putBack(const RecordFolder& folder, QStringView asideName, QStringView name)
{
    return folder.renameToNewName(asideName, name)
           || (folder.find(asideName).kind == Found::Absent && folder.find(name).kind == Found::File);
}

// The delete was never committed (its document's lock is held here, so it is over): each file
// goes back under its name, never over another file.
void settleUncommitted(Records records, RecordFolder& folder, Outcome& out)
{
    // Each record's set-aside name and name, looked at once.
    std::vector<std::pair<Found, Found>> found;
    const auto look = [&] {
        found.clear();
        bool any = false;
        for (const SetAsideRecord& r : records) {
            // The set-aside name first: a file renamed back meanwhile is then found under its name.
            const Found aside = folder.find(nameOf(r.aside));
            found.emplace_back(aside, folder.find(nameOf(r.path)));
            any = any || found.back().first.kind == Found::File || found.back().second.kind == Found::File;
        }
        return any;
    };
    bool evidence = look();
    if (!evidence && folder.askAgain())   // the listing may have been read as another pass renamed them
        evidence = look();
    for (size_t i = 0; i < records.size(); ++i) {
        const SetAsideRecord& r = records[i];
        const QStringView asideName = nameOf(r.aside), name = nameOf(r.path);
        const auto& [aside, file] = found[i];
        QString stays;
        if (aside.kind == Found::Other || file.kind == Found::Other) {
            passOver(&out, r, kFileNotOurs, "it is " + (aside.kind == Found::Other ? aside.why : file.why));
            continue;
        } else if (aside.kind == Found::Absent) {
            // Back under its name already; or gone, which only a folder shown to be the right
            // one proves.
            if (file.kind == Found::File || evidence)
                out.settled.push_back({r.token, r.aside});
            else
                stays = "no file of the delete is in its folder, which may not be the one it was made in";
        } else if (aside.sameFile(file)) {
            // A rename by link and removal that stopped between the two: one file, two names.
            if (folder.remove(asideName))
                out.settled.push_back({r.token, r.aside});
            else
                stays = "its second name cannot be removed";
        } else if (aside.links > 1) {
            passOver(&out, r, kFileNotOurs, moreNames(aside));
            continue;
        } else if (file.kind == Found::Absent) {
            if (putBack(folder, asideName, name))
                out.settled.push_back({r.token, r.aside});
            else
                stays = "it cannot be renamed";
        } else {
            stays = "another file has come under its name";
        }
        if (!stays.isEmpty()) {
            say("The file of a delete that was never committed stays set aside (" + named(r) + "): " + stays + ".");
            out.pending = stays;
        }
    }
}

// A record says the delete was committed, yet its document's row stands (its lock is held here):
// a database user wrote the record, or the number was stored again since. Nothing is removed: the
// files go back under their names when every one of them can, else all stay where they are.
void settleContested(Records records, RecordFolder& folder, Outcome& out, const QString& why)
{
    struct Step {
        const SetAsideRecord* record;
        bool rename = false, removeSecondName = false;
    };
    std::vector<Step> steps;
    QStringList asides;
    bool blocked = false;
    for (const SetAsideRecord& r : records) {
        // A second record of one file is forgotten with the first (by its token and aside).
        if (asides.contains(r.aside))
            continue;
        asides << r.aside;
        Step step{&r};
        const Found aside = folder.find(nameOf(r.aside)), file = folder.find(nameOf(r.path));
        QString stays;
        if (aside.kind == Found::Other || file.kind == Found::Other)
            stays = "it is none Quorva made: it is " + (aside.kind == Found::Other ? aside.why : file.why);
        else if (aside.sameFile(file) && aside.links == 2)
            step.removeSecondName = true;
        else if (aside.kind == Found::File && aside.links > 1)
            stays = moreNames(aside);
        else if (aside.kind == Found::File && file.kind == Found::File)
            stays = "another file is under its name";
        else
            step.rename = aside.kind == Found::File;
        if (!stays.isEmpty()) {
            blocked = true;
            passOver(&out, r, "A file of a delete stays set aside", why + ", and " + stays);
        }
        steps.push_back(step);
    }
    if (blocked) {
        say("The files of a delete stay set aside, since not all can go back (" + named(records.front()) + "): " + why + ".");
        return;
    }
    for (const Step& step : steps) {
        const SetAsideRecord& r = *step.record;
        if (step.rename ? putBack(folder, nameOf(r.aside), nameOf(r.path))
                        : !step.removeSecondName || folder.remove(nameOf(r.aside)))
            out.settled.push_back({r.token, r.aside});
        else
            out.pending = "a file of it cannot be put back";
    }
    say("The files of a delete are back under their names (" + named(records.front()) + "): " + why + ".");
}

} // namespace

// The records of the delete `token` that can only be ours, of one image and one folder; the
// others are named (when `out` is given) and left as they are.
std::vector<SetAsideRecord> ours(Records records, Outcome* out, bool* all)
{
    // The records ahead of the first that is not ours are copied only once one is found.
    std::vector<SetAsideRecord> kept;
    size_t ahead = 0;
    bool copying = false;
    for (const SetAsideRecord& r : records) {
        const SetAsideRecord* first = copying ? (kept.empty() ? nullptr : &kept.front()) : (ahead ? &records.front() : nullptr);
        QString why = settling::NotOurs(r);
        if (why.isEmpty() && first && (r.image != first->image || folderIn(r.path) != folderIn(first->path)))
            why = "it names another document or folder than the other records of its delete";
        if (why.isEmpty()) {
            if (copying)
                kept.push_back(r);
            else
                ++ahead;
            continue;
        }
        if (!copying) {
            kept.assign(records.begin(), records.begin() + qsizetype(ahead));
            copying = true;
        }
        if (out)
            passOver(out, r, kNotOurs, why);
    }
    if (all)
        *all = !copying && !records.empty();
    if (!copying && !all)
        kept.assign(records.begin(), records.end());
    return kept;
}

// Settles the delete `token` from its records (those of them that can only be ours): under the
// document's lock, from what all its records and the document's row say then.
void settleDeletion(const QString& token, Records records, Locking locking, Folders& folders, Outcome& out, std::optional<Records> read)
{
    const qint32 image = records.front().image;
    RecordFolder& folder = folders.of(folderOf(records.front().path));
    if (!folder.open()) {
        const QString why = "the folder " + folderOf(records.front().path) + " cannot be reached: " + folder.why();
        say(QString("The records of a delete of image %1 stay: ").arg(image) + why + ".");
        if (!std::all_of(records.begin(), records.end(), [](const SetAsideRecord& r) { return r.committed; }))
            out.pending = why;
        return;
    }
    // The document's lock: that of the file its row names, or with no row, of the records' file.
    // A pass tries it in the records' folder, where the listing tells whether its lock file is there.
    const QStringList files = rowFiles(image);
    const QString document = files.isEmpty() ? folderOf(records.front().path) + "TR" + nameOf(records.front().path).mid(2).toString() : files.front();
    DocumentHold lock;
    if (locking == Locking::Wait)
        lock = DocumentHold(document);
    else if (locking == Locking::NoWait && folderIn(document) == folderIn(records.front().path)) {
        // Where the folder takes no new file, a delete holds its lock on the document's file,
        // which it may have set aside already: the record of that file names where it went.
        const auto own = std::find_if(records.begin(), records.end(), [&](const SetAsideRecord& r) { return r.path == document; });
        lock = folder.tryLock(nameOf(document), own == records.end() ? QStringView() : nameOf(own->aside));
    } else if (locking == Locking::NoWait)
        lock = DocumentHold(document, false);
    if (locking != Locking::Held && !lock.locked()) {
        if (lock.busy())
            out.beingDeleted.push_back(image);
        else
            out.pending = lock.error();
        return;
    }
    folder.lookAfresh();   // each name as it is now, under the lock
    // Under the lock no delete of the document runs: what its records and its row say now holds.
    // Where no lock file of the document was there, none runs now, and one that ran since they
    // were read settled them the same way, step by step, each step found done by the second to
    // come: they are judged as read. Records that it may have forgotten are asked for again
    // before they are named or left (`gone`).
    const bool asRead = read && locking == Locking::NoWait && !lock.contested();
    const auto gone = [&] { return asRead && !stillRecorded(token); };
    // Judged as read, the records that can only be ours are those the settling kept of them.
    Deletions now;
    std::vector<SetAsideRecord> reread;
    if (!asRead) {
        now = readRecords(" WHERE [Token] = ?", {TextValue(token)});
        if (now.of(token).empty())
            return;   // settled meanwhile
        reread = ours(now.of(token), nullptr);
    }
    const Records all = asRead ? *read : now.of(token);
    const Records current = asRead ? records : Records(reread);
    if (current.empty())
        return;
    const auto committed = [](const SetAsideRecord& r) { return r.committed; };
    const bool allCommitted = std::all_of(all.begin(), all.end(), committed);
    const bool noneCommitted = std::none_of(all.begin(), all.end(), committed);
    QStringList row = asRead ? files : rowFiles(image, true);
    // A file is removed only when the row is gone as it is read now.
    // (A pass reads the rows of the folder's next few hundred deletes at once, a moment ago.)
    if (row.isEmpty() && asRead && allCommitted
        && std::any_of(current.begin(), current.end(), [&](const SetAsideRecord& r) { return folder.find(nameOf(r.aside)).kind != Found::Absent; })) {
        FolderBatch* batch = FolderBatch::current();
        bool asked = false;
        std::optional<QStringList> now = batch ? batch->rowFilesNow(image, &asked) : std::nullopt;
        row = now ? std::move(*now) : rowFiles(image, true);
        if (asked || !now)
            folder.lookAfresh();   // a file is looked at after the row, right before it is removed
    }
    if (row.isEmpty()) {
        // The rows went: only a delete that all its records say was committed removes anything.
        if (allCommitted)
            return settleCommitted(current, folder, out);
        if (gone())
            return;
        for (const SetAsideRecord& r : current)
            passOver(&out, r, kNotOurs, noneCommitted ? "its document has no row" : "its records disagree whether it was committed");
        return;
    }
    // Only files of the document's own row are put back, so nothing is ever renamed elsewhere.
    const auto inRow = [&](const SetAsideRecord& r) { return row.contains(r.path); };
    if (asRead && (!std::all_of(current.begin(), current.end(), inRow) || (noneCommitted && !anyFile(current, folder))) && gone())
        return;
    std::vector<SetAsideRecord> back;
    for (const SetAsideRecord& r : current) {
        if (row.contains(r.path))
            back.push_back(r);
        else
            passOver(&out, r, kNotOurs, "its Path is no file of its document's row");
    }
    if (back.empty())
        return;
    if (noneCommitted)
        return settleUncommitted(back, folder, out);
    settleContested(back, folder, out, allCommitted ? QString("its records say it was committed, yet its document's row stands")
                                                    : QString("its records disagree whether it was committed, and its document's row stands"));
}

} // namespace mdlCommon::settling
