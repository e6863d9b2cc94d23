#include "platform/image/fast_append.h"

#include "platform/image/bilevel.h"
#include "platform/image/pdf_structure.h"

#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>
#include <unistd.h>

namespace img::detail {
namespace {

InPlaceResult notPossible(const QString& why) { return {InPlace::NotPossible, Status::fail(Failure::BadFormat, why)}; }
InPlaceResult damaged(const QString& why)
{
    return {InPlace::Refused, Status::fail(Failure::BadFormat, "The PDF file is damaged: " + why)};
}

// A number as a media box gives it, read in place: a whole token of digits, a sign, a point and an
// exponent, of a finite value. Words such as "nan" or "inf" are none: the readers take no such
// box, and a sum that is no number passes any limit.
std::optional<double> boxNumber(QByteArrayView token)
{
    if (token.size() > 1 && token.front() == '+' && token[1] != '+' && token[1] != '-')
        token = token.sliced(1);
    const bool plain = std::all_of(token.begin(), token.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    });
    double value = 0;
    const auto [end, error] = plain ? std::from_chars(token.data(), token.data() + token.size(), value)
                                    : std::from_chars_result{token.data(), std::errc::invalid_argument};
    if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A page's work as the readers count it (pageWork of its media box at 200 dpi), from a media box
// "[llx lly urx ury]" given in the page's dictionary; std::nullopt for one given in another way.
// Read in place: the first append to a document reads every page's box.
std::optional<double> mediaBoxWork(std::optional<QByteArrayView> box)
{
    const QByteArrayView text = box.value_or(QByteArrayView()).trimmed();
    if (text.size() < 2 || !text.startsWith('[') || !text.endsWith(']'))
        return std::nullopt;
    const QByteArrayView inside = text.sliced(1, text.size() - 2);
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    double v[4] = {};
    int numbers = 0;
    for (qsizetype i = 0; i < inside.size();) {
        if (space(inside[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < inside.size() && !space(inside[end]))
            ++end;
        const std::optional<double> number = numbers < 4 ? boxNumber(inside.sliced(i, end - i)) : std::nullopt;
        if (!number)
            return std::nullopt;
        v[numbers++] = *number;
        i = end;
    }
    if (numbers != 4)
        return std::nullopt;
    const double work = pageWork(std::abs(v[2] - v[0]) / 72.0 * 200.0, std::abs(v[3] - v[1]) / 72.0 * 200.0);
    if (!std::isfinite(work))   // sides past the largest number, or one of them by none
        return std::nullopt;
    return work;
}

QByteArray xrefEntry(qint64 offset, int generation)
{
    return QByteArray::number(offset).rightJustified(10, '0') + " " + QByteArray::number(generation).rightJustified(5, '0')
        + " n \n";
}

// The last bytes of the file: where its newest cross-reference section starts. Always of this
// length, so that the pointer to the new section can take the place of the old one in one write
// that does not cross a sector.
constexpr int kTailLength = 40;
QByteArray tail(qint64 xref)
{
    const QByteArray end = "startxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return "\n" + QByteArray(kTailLength - 1 - end.size(), ' ') + end;
}

// What an append needs to know of the document, and keeps for the next one.
struct PdfState {
    FileStamp stamp;             // the file as the append left it
    qint64 newest = 0;           // its newest cross-reference section
    qint64 objects = 0;          // the trailer's /Size: the number of the first new object
    PdfRef root, tree;
    std::optional<PdfRef> info;
    std::optional<QByteArray> id;
    QByteArray kids;             // the page tree's kids, "[4 0 R 7 0 R]"
    int count = 0;
    double work = 0;             // the pages' work, as the readers count it
    PdfDict treeOther;           // the page tree's other entries, as they stand
    // How many places apart from one another a first append of the file reads (its sections,
    // and windows of kids that lie in none of the bytes read there); and what an update that
    // gathers the pages needs: each kid and its dictionary as it stands, in the order of the
    // tree, and where each object lies: by number for those this process wrote or gathered
    // (offset 0 for the others), the others as the sections read say.
    qsizetype reads = 0;
    QList<PdfRef> kidRefs;
    QByteArray dicts;
    QList<std::pair<qsizetype, qsizetype>> dictSpans;   // in `dicts`
    std::vector<std::pair<qint64, int>> where;
    std::shared_ptr<const PdfXref> read;
};

// Where every object of the file lies, for a section that lists them all, with room for the
// `more` an update adds; empty when some number is not in use (a free or missing object, which
// such a section would have to link).
std::vector<std::pair<qint64, int>> everyObject(const PdfState& state, int more)
{
    std::vector<std::pair<qint64, int>> out = state.where;
    out.resize(size_t(state.objects));
    for (size_t number = 1; number < out.size(); ++number) {
        if (out[number].first > 0)
            continue;
        const std::optional<std::pair<qint64, int>> found = state.read ? state.read->find(int(number)) : std::nullopt;
        if (!found)
            return {};
        out[number] = *found;
    }
    out.resize(out.size() + size_t(more));
    return out;
}

// An update gathers the pages' dictionaries next to a cross-reference section that lists every
// object (and leads to no older one) once a first append would read more than this many places
// of the file: a document built by appends has a section and a page in each, far apart.
qsizetype gatherAfter(int pages) { return std::max(32, pages / 16); }

// The states of the documents this process appended to last: a scan appends page after page to
// one document, and the file it left needs no reading again while nothing else has written to it
// (same file, size and times, and its last bytes still those this process wrote).
std::mutex g_knownMutex;
QList<PdfState> g_known;   // the last few, newest first

InPlaceResult readState(int fd, qint64 size, const PdfInfo& wanted, PdfState& state)
{
    QString why;
    bool broken = false;
    std::optional<PdfXref> xref = readPdfXref(fd, size, why, broken);
    if (!xref)
        return broken ? damaged(why) : notPossible(why);
    const std::optional<PdfRef> root = refValue(dictValue(xref->trailer, "/Root").value_or(""));
    const std::optional<QByteArray> objects = dictValue(xref->trailer, "/Size");
    // The page tree lists each page in about ten bytes, and pages are about a third of the
    // objects: it is read at once at that length.
    const qint64 claimed = std::clamp<qint64>(objects.value_or("").toLongLong(), 0, 1 << 20);   // no overflow below
    const qint64 treeRead = std::clamp<qint64>(claimed * 4 + 1024, 4096, 1 << 20);
    const std::optional<PdfDict> catalog = root ? parsePdfDict(readPdfObject(fd, size, *xref, *root).value_or("")) : std::nullopt;
    const std::optional<PdfRef> tree = catalog ? refValue(dictValue(*catalog, "/Pages").value_or("")) : std::nullopt;
    const std::optional<PdfDict> pages = tree ? parsePdfDict(readPdfObject(fd, size, *xref, *tree, treeRead).value_or("")) : std::nullopt;
    if (!objects || !pages)
        return notPossible("a document structure of another form");
    const std::optional<QList<PdfRef>> kids = refArray(dictValue(*pages, "/Kids").value_or(""));
    bool ok = false, okObjects = false;
    const qint64 count = dictValue(*pages, "/Count").value_or("").toLongLong(&ok);
    const qint64 first = objects->toLongLong(&okObjects);
    if (!kids || !ok || !okObjects || dictValue(*pages, "/Rotate") || dictValue(*pages, "/CropBox"))
        return notPossible("a page tree of another form");
    if (count < 0 || count > kMaxReadPages)
        return damaged(QString("it claims %1 pages").arg(dictValue(*pages, "/Count").value_or("").constData()));
    if (first < 1 || first > 8'000'000)
        return damaged(QString("it claims %1 objects").arg(objects->constData()));
    // An object numbered past /Size would be taken by the update's new objects, or left out of
    // a section that lists every object.
    for (const PdfXref::Subsection& s : xref->subsections)
        for (qint64 number = std::max(first, s.first); number < s.first + s.count; ++number)
            if (xref->find(int(number)))
                return damaged(QString("it uses object %1 but claims %2 objects").arg(number).arg(first));
    // A tree whose kids are not its pages (nested, or miscounted) is rewritten whole.
    if (count != kids->size())
        return notPossible("a page tree of another form");
    // Each kid is a page of its own: a tree that lists itself, the catalog or one page twice, or
    // anything that is not a page, is no tree of pages, and a page added to it could not be read.
    // The kids before the first one listed again are read in the order they lie in the file, those
    // close together at once, and judged in the order of the tree.
    QSet<int> seen;
    seen.reserve(kids->size());
    qsizetype distinct = 0;
    for (; distinct < kids->size(); ++distinct) {
        const int number = kids->at(distinct).number;
        if (number == tree->number || number == root->number || seen.contains(number))
            break;
        seen.insert(number);
    }
    enum class Kind : char { Page, Pages, Other };
    std::vector<Kind> kinds(size_t(distinct), Kind::Other);
    {
        std::vector<std::pair<qint64, qsizetype>> order;   // where each kid lies, and its place in the tree
        order.reserve(size_t(distinct));
        for (qsizetype i = 0; i < distinct; ++i) {
            const auto found = xref->find(kids->at(i).number);
            order.emplace_back(found ? found->first : -1, i);
        }
        std::sort(order.begin(), order.end());
        constexpr qint64 kGap = 2048, kMostAhead = 64 * 1024;
        auto firstBytesEnd = [&](qint64 at) { return std::min(size, at + kSmallObject); };
        PdfSpan ahead;
        QByteArray store;
        state.reads = xref->read.size();
        state.dictSpans.resize(distinct);
        state.dicts.reserve(distinct * 160);
        for (size_t k = 0; k < order.size(); ++k) {
            const qint64 at = order[k].first;
            // A page an append wrote lies just after the section of the append before it, which
            // is read already.
            const PdfSpan* read = at >= 0 ? xref->readSpan(at, firstBytesEnd(at)) : nullptr;
            if (!read && at >= 0 && (at < ahead.at || firstBytesEnd(at) > ahead.at + ahead.bytes.size())) {
                qint64 end = firstBytesEnd(at);
                for (size_t next = k + 1; next < order.size() && order[next].first - end <= kGap
                     && firstBytesEnd(order[next].first) - at <= kMostAhead;
                     ++next)
                    end = std::max(end, firstBytesEnd(order[next].first));
                readPdfSpan(fd, at, end - at, ahead);
                ++state.reads;
            }
            QByteArrayView dict;
            const QByteArrayView type =
                readPdfDictEntry(fd, size, *xref, kids->at(order[k].second), "/Type", store, read ? read : &ahead, &dict)
                    .value_or("")
                    .trimmed();
            state.dictSpans[order[k].second] = {state.dicts.size(), dict.size()};
            state.dicts += dict;
            kinds[size_t(order[k].second)] = type == "/Page" ? Kind::Page : type == "/Pages" ? Kind::Pages : Kind::Other;
        }
    }
    for (qsizetype i = 0; i < distinct; ++i) {
        if (kinds[size_t(i)] == Kind::Pages)
            return notPossible("a page tree of another form");
        if (kinds[size_t(i)] != Kind::Page)
            return damaged(QString("its page tree lists object %1, which is not a page").arg(kids->at(i).number));
    }
    if (distinct < kids->size())
        return damaged(QString("its page tree lists object %1 more than once").arg(kids->at(distinct).number));
    const std::optional<QByteArray> infoText = dictValue(xref->trailer, "/Info");
    const std::optional<PdfRef> infoRef = infoText ? refValue(*infoText) : std::nullopt;
    // The document information stays where it is: only when the page brings no other fields.
    if (wanted.keywords || wanted.producer) {
        const std::optional<PdfDict> info =
            infoRef ? parsePdfDict(readPdfObject(fd, size, *xref, *infoRef).value_or("")) : std::nullopt;
        auto entry = [&](const char* key) {
            return info ? stringValue(dictValue(*info, key).value_or("")) : std::nullopt;
        };
        if ((wanted.keywords && wanted.keywords != entry("/Keywords")) || (wanted.producer && wanted.producer != entry("/Producer")))
            return notPossible("the page brings other document information");
    }
    state.newest = xref->newest;
    state.objects = first;
    state.root = *root;
    state.tree = *tree;
    state.info = infoRef;
    state.id = dictValue(xref->trailer, "/ID");
    state.kids = dictValue(*pages, "/Kids").value_or("[]");
    state.kidRefs = *kids;
    // An update lists every object only where they are not many more than the pages.
    auto listed = [&](const PdfRef& ref) { return ref.number < first; };
    if (first <= 4 * (count + 1) + 64 && listed(*root) && listed(*tree) && (!infoRef || listed(*infoRef))
        && std::all_of(kids->begin(), kids->end(), listed))
        state.read = std::make_shared<const PdfXref>(std::move(*xref));
    state.count = int(count);
    for (const auto& entry : *pages)
        if (entry.first != "/Type" && entry.first != "/Count" && entry.first != "/Kids")
            state.treeOther.append(entry);
    // The pages' work, for the limit every reader reads a document within: each page's media box as
    // its dictionary or the page tree gives it; a page whose box lies elsewhere is of another form.
    const std::optional<QByteArray> treeBoxText = dictValue(*pages, "/MediaBox");
    if (std::any_of(pages->begin(), pages->end(), [](const auto& entry) { return entry.first.contains('#'); })
        || std::count_if(pages->begin(), pages->end(), [](const auto& entry) { return entry.first == "/MediaBox"; }) > 1)
        return notPossible("a page tree of another form");
    const std::optional<QByteArrayView> treeBox = treeBoxText ? std::optional<QByteArrayView>(*treeBoxText) : std::nullopt;
    for (qsizetype i = 0; i < state.dictSpans.size(); ++i) {
        // A box given twice, or a name written with escapes (#xx), may be read otherwise by the
        // readers than here: such a page is of another form.
        const QByteArrayView dict = QByteArrayView(state.dicts).sliced(state.dictSpans[i].first, state.dictSpans[i].second);
        bool twice = false;
        const std::optional<QByteArrayView> own = pdfDictEntry(dict, "/MediaBox", &twice);
        const std::optional<double> work = twice || dict.contains('#') ? std::nullopt : mediaBoxWork(own ? own : treeBox);
        if (!work)
            return notPossible("a page of another form");
        state.work += *work;
    }
    return {InPlace::Appended, Status::success()};
}

} // namespace

InPlaceResult appendPdfInPlace(int fd, const G4Page& page, const PdfInfo& wanted)
{
    const qint64 size = fileSize(fd);
    const std::optional<FileStamp> stamp = stampOf(fd);
    PdfState state;
    if (stamp) {
        std::lock_guard<std::mutex> guard(g_knownMutex);
        for (qsizetype i = 0; i < g_known.size(); ++i)
            if (g_known[i].stamp.device == stamp->device && g_known[i].stamp.inode == stamp->inode) {
                PdfState k = g_known.takeAt(i);
                if (k.stamp == *stamp && !wanted.keywords && !wanted.producer
                    && readAt(fd, size - kTailLength, kTailLength) == tail(k.newest))
                    state = std::move(k);
                break;
            }
    }
    if (state.newest == 0)
        if (const InPlaceResult read = readState(fd, size, wanted, state); read.outcome != InPlace::Appended)
            return read;
    const QByteArray pageBox = "[0 0 " + QByteArray::number(page.width * 72.0 / (page.xdpi > 0 ? page.xdpi : 200)) + " "
                               + QByteArray::number(page.height * 72.0 / (page.ydpi > 0 ? page.ydpi : 200)) + "]";
    const double pageWork = mediaBoxWork(pageBox).value_or(kMaxDocumentPixels);
    if (Status room = roomForPage(state.count, state.work, pageWork); !room)
        return {InPlace::Refused, room};
    const qint64 first = state.objects;

    const QByteArray kids = state.kids.chopped(1).trimmed() + " " + QByteArray::number(first) + " 0 R]";
    QByteArray treeBody = "<< /Type /Pages /Count " + QByteArray::number(state.count + 1) + " /Kids " + kids;
    for (const auto& [key, value] : state.treeOther)
        treeBody += " " + key + " " + value;
    treeBody += " >>";

    // The update: the page's three objects, the new page tree, their cross-reference section
    // and a trailer leading back to the section before. An update that gathers the pages writes
    // each earlier page's dictionary again, as it stands, before the tree, and a section that
    // lists every object and leads to no older one.
    std::vector<std::pair<qint64, int>> where;
    if ((state.read || !state.where.empty()) && state.reads > gatherAfter(state.count))
        where = everyObject(state, 3);
    const bool gather = !where.empty();
    const QByteArray lastByte = readAt(fd, size - 1, 1);
    QByteArray update = lastByte == "\n" || lastByte == "\r" ? QByteArray() : QByteArray("\n");
    update.reserve(page.data.size() + treeBody.size() + 2048 + (gather ? state.dicts.size() + 40 * first : 0));
    const PageBodies bodies = pageBodies(page, int(first) + 1, int(first) + 2, state.tree.text());
    auto object = [&](PdfRef ref, QByteArrayView body) {
        const qint64 offset = size + update.size();
        update += QByteArray::number(ref.number) + " " + QByteArray::number(ref.generation) + " obj\n";
        update += body;
        update += "\nendobj\n";
        if (gather)
            where[size_t(ref.number)] = {offset, ref.generation};
        return offset;
    };
    qint64 offsets[4];
    offsets[0] = object({int(first), 0}, bodies.page);
    offsets[1] = object({int(first) + 1, 0}, bodies.contents);
    offsets[2] = object({int(first) + 2, 0}, bodies.imageHead + page.data + "\nendstream");
    if (gather)
        for (qsizetype i = 0; i < state.kidRefs.size(); ++i)
            object(state.kidRefs[i], QByteArrayView(state.dicts).sliced(state.dictSpans[i].first, state.dictSpans[i].second));
    offsets[3] = object(state.tree, treeBody);
    const qint64 table = size + update.size();
    if (gather) {
        update += "xref\n0 " + QByteArray::number(first + 3) + "\n0000000000 65535 f \n";
        for (size_t number = 1; number < where.size(); ++number)
            update += xrefEntry(where[number].first, where[number].second);
    } else {
        update += "xref\n" + QByteArray::number(first) + " 3\n";
        for (int i = 0; i < 3; ++i)
            update += xrefEntry(offsets[i], 0);
        update += QByteArray::number(state.tree.number) + " 1\n" + xrefEntry(offsets[3], state.tree.generation);
    }
    update += "trailer\n<< /Size " + QByteArray::number(first + 3) + " /Root " + state.root.text();
    if (state.info)
        update += " /Info " + state.info->text();
    if (state.id)
        update += " /ID " + *state.id;
    if (!gather)
        update += " /Prev " + QByteArray::number(state.newest);
    update += " >>";
    // The tail must not straddle a sector: spaces before it where it would.
    const qint64 tailAt = size + update.size();
    if (tailAt % 512 > 512 - kTailLength)
        update += QByteArray(qsizetype(512 - tailAt % 512), ' ');
    const qint64 at = size + update.size();

    // First a tail that still leads to the old section, past the room for the update; then the
    // update into that room; then the tail that leads to the new section.
    if (!writeAt(fd, at, tail(state.newest)) || !writeAt(fd, size, update) || !flushFile(fd)) {
        const QString error = systemError();
        if (::ftruncate(fd, size) == 0)   // nothing links to those bytes yet
            flushFile(fd);
        return {InPlace::Refused, Status::fail(Failure::WriteFailed, "The page cannot be written: " + error)};
    }
    if (!writeAt(fd, at, tail(table)) || !flushFile(fd))
        return {InPlace::Refused, Status::fail(Failure::WriteFailed, "The page cannot be linked: " + systemError())};

    state.newest = table;
    state.objects = first + 3;
    state.kids = kids;
    state.kidRefs.append({int(first), 0});
    state.dictSpans.append({state.dicts.size(), bodies.page.size()});
    state.dicts += bodies.page;
    if (gather) {
        state.where = std::move(where);
        state.read.reset();
        state.reads = 5;   // the section (read again whole), the dictionaries, this page
    } else {
        if (state.read || !state.where.empty()) {
            state.where.resize(size_t(first) + 3);
            for (int i = 0; i < 3; ++i)
                state.where[size_t(first) + i] = {offsets[i], 0};
            state.where[size_t(state.tree.number)] = {offsets[3], state.tree.generation};
        }
        ++state.reads;   // this section; the page lies just after the one before
    }
    ++state.count;
    state.work += pageWork;
    if (const std::optional<FileStamp> after = stampOf(fd)) {
        state.stamp = *after;
        std::lock_guard<std::mutex> guard(g_knownMutex);
        g_known.prepend(std::move(state));
        if (g_known.size() > 8)
            g_known.removeLast();
    }
    return {InPlace::Appended, Status::success()};
}

} // namespace img::detail
