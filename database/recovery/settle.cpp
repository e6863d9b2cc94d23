// How the settling of a killed delete decides on one delete from its records.

#include "database/recovery/settle.h"
#include "database/recovery/left_deletes.h"
#include "database/sql.h"
#include "common/bounded_list.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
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

namespace {


// Leaves the record as it is, and says so: `what` says what stays ("A record of a delete is none
// Quorva made, and its files are left as they are"), `why` why. Past the first few of a settling,
// the trace alone names them (SayPassedOverCount counts them at its end).
void passOver(Outcome* out, const SetAsideRecord& r, const QString& what, const QString& why)
{
    const QString line = what + " (" + named(r) + "): " + why + ".";
    if (out && out->passedOver.size() >= kNamedInStatus)
        trace(line);
    else
        say(line);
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

// Whether a delete that every record of its token says was committed is of a number stored again
// since (its document's row stands, under the lock): the row names another file than any the
// delete took (another folder, or another type), or the row's file is under its name beside the
// delete's own kept file of it, a file of its own. Its kept files are then the deleted document's,
// whatever document has the number now. A row whose file is not under its name says nothing of
// the kind: the kept file may be the document's own (a database user's record saying committed).
bool storedAgain(Records records, const QStringList& row, const RecordFolder& folder)
{
    const QString& file = row.front();
    if (folderIn(file) != folderIn(records.front().path)
        || std::none_of(records.begin(), records.end(), [&](const SetAsideRecord& r) { return row.contains(r.path); }))
        return true;
    const Found there = folder.find(nameOf(file));
    if (there.kind != Found::File)
        return false;
    const auto own = std::find_if(records.begin(), records.end(), [&](const SetAsideRecord& r) { return r.path == file; });
    if (own == records.end())
        return true;   // the delete took only the original copy: the document file came since
    const Found kept = folder.find(nameOf(own->aside));
    return kept.kind == Found::File && !kept.sameFile(there);
}

// A document and folder the records of a delete name: (image, folder with its final "/").
using Place = std::pair<qint32, QStringView>;
Place placeOf(const SetAsideRecord& r) { return {r.image, folderIn(r.path)}; }

// Settles the records `records` of the delete `token` that name one document in one folder (see
// settleDeletion); `asked` are all the places the settling was asked to settle of the token, and
// `othersNamed` whether the records of the token in other places were named already.
void settlePlace(const QString& token, Records records, const std::vector<Place>& asked, bool& othersNamed, Locking locking,
                 Folders& folders, Outcome& out, std::optional<Records> read)
{
    const qint32 image = records.front().image;
    const QString folderName = folderOf(records.front().path);
    const QStringView here = folderIn(records.front().path);
    RecordFolder& folder = folders.of(folderName);
    if (!folder.open()) {
        const QString why = "the folder " + folderName + " cannot be reached: " + folder.why();
        say(QString("The records of a delete of image %1 stay: ").arg(image) + why + ".");
        if (!std::all_of(records.begin(), records.end(), [](const SetAsideRecord& r) { return r.committed; }))
            out.pending = why;
        return;
    }
    // Nothing is looked at, locked or changed in a folder the site does not keep documents in.
    if (folders.site(folderName) == Folders::Site::No) {
        for (const SetAsideRecord& r : records)
            passOver(&out, r, kNotOurs, "its folder is none this site keeps documents in");
        return;
    }
    // The document's lock: that of the file its row names (in a folder of the site's), or with no
    // row, of the records' file. A pass tries it in the records' folder, where the listing tells
    // whether its lock file is there.
    const QStringList files = rowFiles(image);
    const bool byRow = !files.isEmpty()
                       && (folderIn(files.front()) == here || folders.site(folderOf(files.front())) == Folders::Site::Yes);
    const QString document = byRow ? files.front() : folderName + "TR" + nameOf(records.front().path).mid(2).toString();
    DocumentHold lock;
    if (locking == Locking::Wait)
        lock = DocumentHold(document);
    else if (locking == Locking::NoWait && folderIn(document) == here) {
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
    Deletions now;
    if (!asRead) {
        now = readRecords(" WHERE [Token] = ?", {TextValue(token)});
        if (now.of(token).empty())
            return;   // settled meanwhile
    }
    // Each record of the token by its own checks (its form, a folder of the site's or one not
    // reached): only those say whether the delete was committed, and the records of this place
    // among them are the ones acted on. Those that fail were named where they were read.
    const Records all = asRead ? *read : now.of(token);
    std::vector<SetAsideRecord> current;
    bool allCommitted = true, noneCommitted = true, elsewhere = false;
    std::vector<const SetAsideRecord*> unasked;
    for (const SetAsideRecord& r : all) {
        if (!NotOurs(r).isEmpty() || (folderIn(r.path) != here && folders.site(folderOf(r.path)) == Folders::Site::No))
            continue;
        allCommitted = allCommitted && r.committed;
        noneCommitted = noneCommitted && !r.committed;
        const Place place = placeOf(r);
        if (place == Place{image, here}) {
            current.push_back(r);
            continue;
        }
        elsewhere = true;
        if (std::find(asked.begin(), asked.end(), place) == asked.end())
            unasked.push_back(&r);
    }
    if (current.empty())
        return;
    if (!othersNamed) {
        othersNamed = true;
        for (const SetAsideRecord* r : unasked)
            passOver(&out, *r, kNotOurs, "it names another document or folder than the other records of its delete");
    }
    // Records of one delete that name several documents or folders: those of a place without a
    // kept file of theirs in it are none of its evidence.
    if (elsewhere && std::none_of(current.begin(), current.end(), [&](const SetAsideRecord& r) {
            return folder.find(nameOf(r.aside)).kind == Found::File;
        })) {
        if (gone())
            return;
        for (const SetAsideRecord& r : current)
            passOver(&out, r, kNotOurs, "other records of its delete name another document or folder, and no kept file of it is in its folder");
        return;
    }
    QStringList row = asRead ? files : rowFiles(image, true);
    // A file is removed only when the row is as it is read now.
    // (A pass reads the rows of the folder's next few hundred deletes at once, a moment ago.)
    if (asRead && allCommitted
        && std::any_of(current.begin(), current.end(), [&](const SetAsideRecord& r) { return folder.find(nameOf(r.aside)).kind != Found::Absent; })) {
        FolderBatch* batch = FolderBatch::current();
        bool asked = false;
        std::optional<QStringList> fresh = batch ? batch->rowFilesNow(image, &asked) : std::nullopt;
        row = fresh ? std::move(*fresh) : rowFiles(image, true);
        if (asked || !fresh)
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
    if (allCommitted && storedAgain(current, row, folder))
        return settleCommitted(current, folder, out);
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
    settleContested(back, folder, out, allCommitted ? QString("its records say it was committed, yet its document's file is not under its name")
                                                    : QString("its records disagree whether it was committed, and its document's row stands"));
}

} // namespace

void SayPassedOverCount(const Outcome& out)
{
    if (out.passedOver.size() <= kNamedInStatus)
        return;
    say(QString("%1 more records of deletes are left as they are%2.")
            .arg(out.passedOver.size() - kNamedInStatus)
            .arg(g.TraceOn && TraceOpen() ? ", each named in the trace" : ""));
}

// The records of the delete that are of a delete's form, each judged by itself; the others are
// named (when `out` is given) and left as they are.
std::vector<SetAsideRecord> ours(Records records, Outcome* out, bool* all)
{
    // The records ahead of the first that is not of the form are copied only once one is found.
    std::vector<SetAsideRecord> kept;
    size_t ahead = 0;
    bool copying = false;
    for (const SetAsideRecord& r : records) {
        const QString why = settling::NotOurs(r);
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

// Settles the delete `token` from its records, place by place (a delete's records name one).
void settleDeletion(const QString& token, Records records, Locking locking, Folders& folders, Outcome& out, std::optional<Records> read)
{
    std::vector<Place> places;
    for (const SetAsideRecord& r : records)
        if (std::find(places.begin(), places.end(), placeOf(r)) == places.end())
            places.push_back(placeOf(r));
    bool othersNamed = false;
    if (places.size() == 1)
        return settlePlace(token, records, places, othersNamed, locking, folders, out, read);
    for (const Place& place : places) {
        std::vector<SetAsideRecord> of;
        for (const SetAsideRecord& r : records)
            if (placeOf(r) == place)
                of.push_back(r);
        settlePlace(token, of, places, othersNamed, locking, folders, out, read);
    }
}

} // namespace mdlCommon::settling
