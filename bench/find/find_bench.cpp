// Searches of the index entries in SQLite: the search path the Find window takes (criteria built
// by AddToQry, LoadInfo into 101 positions, newest first, with the count of all matches) next to
// the very same statement run through the bare SQLite C API, in the same run on the same file
// (so the same layout and indexes), the bare connection set up with the same pragmas as ours.
// Ours keeps a listing's statement prepared, so the bare side's statement is prepared once too
// (the ratio is taken against it); the bare statement prepared for each search is shown beside.
// Archives of 100,000 and 1,000,000 entries (and 3,000,000 with --large), documents of 3 or 4
// entries each. Also the time to allocate 10,000 image numbers. Goal: ratio at most 1.5 in every
// row, exact lookups under 5 ms.
//
//   find [--large] [--archives=<folder>] [benchmark options]
// The archives are made afresh in a temporary folder, or once in <folder> and used again by later
// runs (Quorva-<entries>.mdb).

#include "bench/work_done.h"
#include "database/data_access.h"
#include "database/search_indexes.h"
#include "common/criteria.h"
#include "common/process_state.h"

#include "platform/sys/host.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace mdlDataAccess;

namespace {

constexpr int kVendors = 500;
constexpr int kRecordLimit = 100;

struct SqliteClose {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteClose>;
struct StatementFinalize {
    void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

Statement prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &s, nullptr), db, sql.c_str());
    return Statement(s);
}

void exec(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

// A bijection of [0, 2^23) that scatters consecutive numbers.
unsigned scatter(unsigned k) { return (k * 1103515245u + 12345u) & ((1u << 23) - 1); }

void bindText(sqlite3_stmt* s, int column, const QByteArray& text)
{
    sqlite3_bind_text(s, column, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

QByteArray folded(const char* text) { return SearchFold(QString::fromUtf8(text)).toUtf8(); }

// The archive: `entries` index entries, 3 or 4 to a document, stored over ten years, oldest
// first; heats repeating across documents (about 0.6 distinct heats per entry), one P/O number
// per document shared with about one other document, 500 vendors and 200 manufacturers. The
// layer made the layout; the rows are written here, with their folded twins, as the layer
// writes them.
void makeArchive(const QString& path, int entries)
{
    sqlite3* raw = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &raw), raw, "open");
    SqliteHandle db(raw);
    exec(raw, "PRAGMA synchronous = OFF");
    exec(raw, "BEGIN");
    Statement image = prepare(raw, "INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type], "
                                   "[Path Folded]) VALUES (?, ?, ' ', ?, ' ', '4', ?)");
    Statement info = prepare(raw, "INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], "
                                  "[Entry Date], [Image #], [Heat # Folded], [Part # Folded], [P/O # Folded], "
                                  "[Vend Name Folded], [Mfg Name Folded]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const int documents = int(entries * 0.3);
    const qint64 spacing = qint64(10) * 365 * 86400 / documents;   // ten years of documents
    const QDateTime start(QDate(2010, 1, 1), QTime(8, 0));
    int made = 0;
    char heat[16], part[16], po[16], vendor[16], mfg[16], folder[32];
    for (int doc = 1; made < entries; ++doc) {
        const QDateTime when = start.addSecs(qint64(doc) * spacing);
        const QByteArray date = when.toString("yyyy-MM-dd HH:mm:ss").toUtf8();
        std::snprintf(folder, sizeof folder, "/srv/quorva/%04d_%02d", when.date().year(), when.date().month());
        sqlite3_bind_int(image.get(), 1, doc);
        bindText(image.get(), 2, folder);
        bindText(image.get(), 3, date);
        bindText(image.get(), 4, folded(folder));
        check(sqlite3_step(image.get()), raw, "insert image");
        sqlite3_reset(image.get());

        std::snprintf(po, sizeof po, "PO%06d", unsigned(doc * 7919u) % unsigned(documents / 2));
        std::snprintf(vendor, sizeof vendor, "Vendor %03d", scatter(doc) % kVendors);
        std::snprintf(mfg, sizeof mfg, "Mill %03d", scatter(doc + 7) % 200);
        const int count = doc % 3 == 0 ? 4 : 3;
        for (int j = 0; j < count && made < entries; ++j, ++made) {
            const unsigned k = scatter(unsigned(made));
            std::snprintf(heat, sizeof heat, "H%06u", k % unsigned(entries * 0.6));
            std::snprintf(part, sizeof part, "P%05u%c", (k / 7) % 20000u, 'A' + j);
            const char* values[] = {heat, part, po, vendor, mfg};
            for (int c = 0; c < 5; ++c) {
                bindText(info.get(), c + 1, values[c]);
                bindText(info.get(), c + 8, folded(values[c]));
            }
            bindText(info.get(), 6, date);
            sqlite3_bind_int(info.get(), 7, doc);
            check(sqlite3_step(info.get()), raw, "insert entry");
            sqlite3_reset(info.get());
        }
    }
    image.reset();
    info.reset();
    exec(raw, "COMMIT");
}

struct Search {
    const char* name;
    const char* label;
    mdlCommon::Criteria criteria;
};

mdlCommon::Criteria field(const char* column, const char* values)
{
    mdlCommon::Criteria c;
    QString col = column, v = values;
    mdlCommon::AddToQry(c, col, v, false);
    return c;
}

// What a row of the result is copied into on the bare side.
struct Entry {
    std::string heat, part, po, vend, mfg, date, path;
    int image = 0;
};

void ours(benchmark::State& state, const mdlCommon::Criteria& criteria, bool keepOpen)
{
    QList<InfoRec> rows(kRecordLimit + 1);
    qint32 matches = 0;
    for (auto _ : state) {
        const qint32 last = LoadInfo(criteria, rows, matches, keepOpen);
        benchmark::DoNotOptimize(last);
    }
    state.counters["rows"] = double(matches);
}

void bind(sqlite3_stmt* s, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        if (v.typeId() == QMetaType::Int)
            sqlite3_bind_int(s, i + 1, v.toInt());
        else
            bindText(s, i + 1, v.toString().toUtf8());
    }
}

// The statement as a bare C API program runs it: prepared for each search (`once` false), or
// prepared once and run again with new values, as the layer runs a listing it has run before.
void bare(benchmark::State& state, sqlite3* db, const mdlCommon::Criteria& criteria, bool once)
{
    QVariantList values;
    const std::string sql = LoadInfoStatement(criteria, kRecordLimit, values).toStdString();
    std::vector<Entry> rows(kRecordLimit);
    int matches = 0;
    Statement kept = once ? prepare(db, sql) : Statement();
    for (auto _ : state) {
        Statement fresh = once ? Statement() : prepare(db, sql);
        sqlite3_stmt* s = once ? kept.get() : fresh.get();
        bind(s, values);
        int n = 0;
        auto text = [&](int c) {
            const unsigned char* t = sqlite3_column_text(s, c);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        while (sqlite3_step(s) == SQLITE_ROW && n < kRecordLimit) {
            Entry& e = rows[n++];
            e.heat = text(0), e.part = text(1), e.po = text(2), e.vend = text(3), e.mfg = text(4);
            e.date = text(5), e.image = sqlite3_column_int(s, 6), e.path = text(7);
            matches = sqlite3_column_int(s, 8);
        }
        sqlite3_reset(s);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(matches);
}

void printPlan(sqlite3* db, const Search& search)
{
    QVariantList values;
    const std::string sql = "EXPLAIN QUERY PLAN " + LoadInfoStatement(search.criteria, kRecordLimit, values).toStdString();
    Statement s = prepare(db, sql);
    bind(s.get(), values);
    std::printf("  %s:", search.label);
    while (sqlite3_step(s.get()) == SQLITE_ROW)
        std::printf(" [%s]", reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 3)));
    std::printf("\n");
}

class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms, rows;   // rows: the matches each search found
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                ms[r.run_name.function_name] = r.GetAdjustedRealTime();
                if (const auto found = r.counters.find("rows"); found != r.counters.end())
                    rows[r.run_name.function_name] = found->second.value;
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

void add(const std::string& name, std::function<void(benchmark::State&)> fn)
{
    benchmark::RegisterBenchmark(name.c_str(), std::move(fn))->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}

QString loadAverage()
{
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString("unknown");
}

// The archive of `entries` entries in `folder`, made when it is not there yet.
bool openArchive(const QString& folder, int entries)
{
    g.DatabaseType = "Access";
    g.DatabasePath = QDir(folder).filePath(QString("Quorva-%1.mdb").arg(entries));
    const bool made = QFile::exists(g.DatabasePath);
    SetConnection();
    if (made)
        return true;
    if (!CreateSchema()) {
        std::fprintf(stderr, "the database cannot be created\n");
        return false;
    }
    dtvOptions.NextName = 1;
    dtvOptions.Version = "4.03.0000";
    AddOptions(false, false);
    std::printf("Making an archive of %d index entries...\n", entries);
    QElapsedTimer making;
    making.start();
    makeArchive(g.DatabasePath, entries);
    std::printf("  made in %.1f s\n", making.elapsed() / 1000.0);
    return true;
}

struct Row {
    QString label;
    double ours = -1, bare = -1, bareEach = -1;
};

} // namespace

int main(int argc, char** argv)
{
    sys::settleTimeZone();   // as the programs do
    QCoreApplication app(argc, argv);
    QString archives;
    bool large = false;
    for (int i = 1; i < argc;) {
        const QString arg = argv[i];
        if (arg.startsWith("--archives=") || arg == "--large") {
            if (arg == "--large")
                large = true;
            else
                archives = arg.mid(11);
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
        } else {
            ++i;
        }
    }
    benchmark::Initialize(&argc, argv);
    const QString loadAtStart = loadAverage();
    std::printf("Load average at start (/proc/loadavg): %s\n", qPrintable(loadAtStart));

    QTemporaryDir dir;
    const QString folder = archives.isEmpty() ? dir.path() : archives;
    QDir().mkpath(folder);
    g.DataDir = dir.filePath("DATA");
    g.TempDir = dir.filePath("TEMP");
    g.IniFile = dir.filePath("Quorva.ini");
    g.ServerIniFile = g.IniFile;
    QDir().mkpath(g.DataDir);
    QDir().mkpath(g.TempDir);

    mdlCommon::Criteria poList = field("Info.P/O #", "PO000123, PO004567,PO012345 ,PO028765,PO030000");
    mdlCommon::Criteria vendorRange = field("Info.Vend Name", "Vendor 042");
    vendorRange.addEntryDate(mdlCommon::DateBound::From, QDate(2014, 1, 1));
    vendorRange.addEntryDate(mdlCommon::DateBound::To, QDate(2014, 12, 31));
    const std::vector<Search> searches{
        {"exact_heat", "exact heat (H012345)", field("Info.Heat #", "H012345")},
        {"heat_prefix", "heat prefix (h0123*)", field("Info.Heat #", "h0123*")},
        {"po_list", "P/O list of 5 numbers", poList},
        {"vendor_dates", "vendor + a year of entry dates", vendorRange},
        {"vendor_prefix", "vendor prefix (vendor 04*)", field("Info.Vend Name", "vendor 04*")},
        {"newest", "newest entries, no criteria", mdlCommon::Criteria()},
    };

    std::vector<int> sizes{100000, 1000000};
    if (large)
        sizes.push_back(3000000);
    std::vector<std::pair<int, std::vector<Row>>> table;
    Recorder recorder;
    for (const int entries : sizes) {
        if (!openArchive(folder, entries))
            return 1;
        sqlite3* raw = nullptr;
        check(sqlite3_open_v2(g.DatabasePath.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), raw, "open");
        SqliteHandle db(raw);
        for (const QString& pragma : SqlitePragmas())
            exec(raw, pragma.toUtf8().constData());
        std::printf("Query plans at %d entries:\n", entries);
        for (const Search& s : searches)
            printPlan(raw, s);

        const std::string size = std::to_string(entries) + "/";
        OpenConnection();
        for (const Search& s : searches) {
            add(size + s.name + "_ours", [&s](benchmark::State& st) { ours(st, s.criteria, true); });
            add(size + s.name + "_bare", [&s, raw](benchmark::State& st) { bare(st, raw, s.criteria, true); });
            add(size + s.name + "_bare_each", [&s, raw](benchmark::State& st) { bare(st, raw, s.criteria, false); });
        }
        add(size + "exact_heat_ours_connecting", [&](benchmark::State& st) { ours(st, searches[0].criteria, false); });
        benchmark::RunSpecifiedBenchmarks(&recorder);
        benchmark::ClearRegisteredBenchmarks();
        CloseConnection();

        auto figure = [&](const std::string& name) {
            const auto it = recorder.ms.find(size + name);
            return it == recorder.ms.end() ? -1.0 : it->second;
        };
        // Each search found what the bare statement finds, and found something: a search that
        // finds nothing is timed over no work.
        for (const Search& s : searches) {
            const auto found = [&](const std::string& name) {
                const auto it = recorder.rows.find(size + s.name + name);
                return it == recorder.rows.end() ? -1LL : (long long)it->second;
            };
            if (found("_bare") <= 0)
                bench::requireDone(QString("%1 entries, %2: matches of the bare statement").arg(entries).arg(s.label),
                                   found("_bare"), 1);
            bench::requireDone(QString("%1 entries, %2: matches of LoadInfo against the bare statement's")
                                   .arg(entries)
                                   .arg(s.label),
                               found("_ours"), found("_bare"));
        }
        std::vector<Row> rows;
        for (const Search& s : searches)
            rows.push_back({s.label, figure(std::string(s.name) + "_ours"), figure(std::string(s.name) + "_bare"),
                            figure(std::string(s.name) + "_bare_each")});
        rows.push_back({"exact heat, connection opened per search", figure("exact_heat_ours_connecting"), -1, -1});
        table.emplace_back(entries, rows);
    }

    std::printf("\nAllocating 10,000 image numbers (GetNextImage, one transaction each)...\n");
    QElapsedTimer timer;
    timer.start();
    int allocated = 0;
    for (; allocated < 10000; ++allocated)
        if (!GetNextImage(true))
            break;
    const double allocation = timer.nsecsElapsed() / 1e6;
    CloseConnection();
    bench::requireDone("image numbers allocated", allocated, 10000);

    std::printf("\nLoad average at start: %s; now: %s\n", qPrintable(loadAtStart), qPrintable(loadAverage()));
    // The ratio is taken against the bare statement prepared once, as ours runs it; the bare
    // statement prepared for each search is shown beside it.
    std::printf("%-9s %-42s %9s %9s %7s %11s %7s\n", "entries", "search, newest 100 (ms per search)", "LoadInfo",
                "bare C", "ratio", "bare, prep.", "ratio");
    for (const auto& [entries, rows] : table)
        for (const Row& r : rows) {
            if (r.ours > 0 && r.bare > 0)
                std::printf("%-9d %-42s %9.3f %9.3f %7.2f %11.3f %7.2f%s\n", entries, qPrintable(r.label), r.ours, r.bare,
                            r.ours / r.bare, r.bareEach, r.ours / r.bareEach, r.ours / r.bare > 1.5 ? "  over 1.5" : "");
            else if (r.ours > 0)
                std::printf("%-9d %-42s %9.3f %9s %7s\n", entries, qPrintable(r.label), r.ours, "-", "-");
            else
                std::printf("%-9d %-42s %9s\n", entries, qPrintable(r.label), "skipped");
        }
    std::printf("%-55s %10.1f ms (%d numbers, %.3f ms each)\n", "allocate image numbers", allocation, allocated,
                allocated ? allocation / allocated : 0.0);
    std::printf("Goal: ratio at most 1.5 in every row; exact lookups under 5 ms.\n");
    return 0;
}
