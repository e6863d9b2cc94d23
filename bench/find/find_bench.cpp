// Searches of the index entries on an archive of 1,000,000 entries over 300,000 documents in
// SQLite: the search path the Find window takes (criteria built by AddToQry, LoadInfo into 101
// positions, newest first, with the count of all matches) next to the very same statement run
// through the bare SQLite C API, in the same run on the same file. Also the time to allocate
// 10,000 image numbers. Goal: ratio at most 1.5, exact lookups under 5 ms.
//
//   find [--archive=<file>] [benchmark options]
// The archive is made afresh in a temporary folder, or once in <file> and used again by later runs.

#include "database/data_access.h"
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

constexpr int kDocuments = 300000;
constexpr int kEntries = 1000000;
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

// A bijection of [0, 2^21) that scatters consecutive numbers.
unsigned scatter(unsigned k) { return (k * 1103515245u + 12345u) & ((1u << 21) - 1); }

// The archive: documents 1 to 300,000, stored over ten years, oldest first; 3 or 4 entries each
// (1,000,000 in all) with heats repeating across documents, one P/O number per document shared
// with about one other document, 500 vendors and 200 manufacturers.
void makeArchive(const QString& path)
{
    sqlite3* raw = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &raw), raw, "open");
    SqliteHandle db(raw);
    exec(raw, "PRAGMA synchronous = OFF");
    exec(raw, "BEGIN");
    Statement image = prepare(raw, "INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) "
                                   "VALUES (?, ?, ' ', ?, ' ', '4')");
    Statement info = prepare(raw, "INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], "
                                  "[Entry Date], [Image #]) VALUES (?, ?, ?, ?, ?, ?, ?)");
    const QDateTime start(QDate(2010, 1, 1), QTime(8, 0));
    int entries = 0;
    char heat[16], part[16], po[16], vendor[16], mfg[16], folder[32];
    for (int doc = 1; doc <= kDocuments; ++doc) {
        const QDateTime when = start.addSecs(qint64(doc) * 1050);
        const QByteArray date = when.toString("yyyy-MM-dd HH:mm:ss").toUtf8();
        std::snprintf(folder, sizeof folder, "/srv/quorva/%04d_%02d", when.date().year(), when.date().month());
        sqlite3_bind_int(image.get(), 1, doc);
        sqlite3_bind_text(image.get(), 2, folder, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(image.get(), 3, date.constData(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(image.get()), raw, "insert image");
        sqlite3_reset(image.get());

        std::snprintf(po, sizeof po, "PO%06d", unsigned(doc * 7919u) % 150000u);
        std::snprintf(vendor, sizeof vendor, "Vendor %03d", scatter(doc) % kVendors);
        std::snprintf(mfg, sizeof mfg, "Mill %03d", scatter(doc + 7) % 200);
        const int count = doc % 3 == 0 ? 4 : 3;
        for (int j = 0; j < count && entries < kEntries; ++j, ++entries) {
            const unsigned k = scatter(unsigned(entries));
            std::snprintf(heat, sizeof heat, "H%06u", k % 600000u);
            std::snprintf(part, sizeof part, "P%05u%c", (k / 7) % 20000u, 'A' + j);
            const char* values[] = {heat, part, po, vendor, mfg, date.constData()};
            for (int c = 0; c < 6; ++c)
                sqlite3_bind_text(info.get(), c + 1, values[c], -1, SQLITE_TRANSIENT);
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
            sqlite3_bind_text(s, i + 1, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
    }
}

void bare(benchmark::State& state, sqlite3* db, const mdlCommon::Criteria& criteria)
{
    QVariantList values;
    const std::string sql = LoadInfoStatement(criteria, kRecordLimit, values).toStdString();
    std::vector<Entry> rows(kRecordLimit);
    int matches = 0;
    for (auto _ : state) {
        Statement s = prepare(db, sql);
        bind(s.get(), values);
        int n = 0;
        auto text = [&](int c) {
            const unsigned char* t = sqlite3_column_text(s.get(), c);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        while (sqlite3_step(s.get()) == SQLITE_ROW && n < kRecordLimit) {
            Entry& e = rows[n++];
            e.heat = text(0), e.part = text(1), e.po = text(2), e.vend = text(3), e.mfg = text(4);
            e.date = text(5), e.image = sqlite3_column_int(s.get(), 6), e.path = text(7);
            matches = sqlite3_column_int(s.get(), 8);
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(matches);
}

void printPlan(sqlite3* db, const Search& search)
{
    QVariantList values;
    const std::string sql = "EXPLAIN QUERY PLAN " + LoadInfoStatement(search.criteria, kRecordLimit, values).toStdString();
    Statement s = prepare(db, sql);
    bind(s.get(), values);   // the plan of a LIKE depends on the pattern bound
    std::printf("  %s:", search.label);
    while (sqlite3_step(s.get()) == SQLITE_ROW)
        std::printf(" [%s]", reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 3)));
    std::printf("\n");
}

class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                ms[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

void add(const std::string& name, std::function<void(benchmark::State&)> fn)
{
    benchmark::RegisterBenchmark(name.c_str(), std::move(fn))->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}

} // namespace

int main(int argc, char** argv)
{
    sys::settleTimeZone();   // as the programs do
    QCoreApplication app(argc, argv);
    QString archive;
    for (int i = 1; i < argc; ++i) {
        if (QString(argv[i]).startsWith("--archive=")) {
            archive = QString(argv[i]).mid(10);
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);

    QTemporaryDir dir;
    const bool made = !archive.isEmpty() && QFile::exists(archive);
    g.DatabaseType = "Access";
    g.DatabasePath = archive.isEmpty() ? dir.filePath("Quorva.mdb") : archive;
    g.DataDir = dir.filePath("DATA");
    g.TempDir = dir.filePath("TEMP");
    g.IniFile = dir.filePath("Quorva.ini");
    g.ServerIniFile = g.IniFile;
    QDir().mkpath(g.DataDir);
    QDir().mkpath(g.TempDir);
    SetConnection();
    if (!made) {
        if (!CreateSchema()) {
            std::fprintf(stderr, "the database cannot be created\n");
            return 1;
        }
        dtvOptions.NextName = 1;
        dtvOptions.Version = "4.03.0000";
        AddOptions(false, false);
        std::printf("Making an archive of %d index entries over %d documents...\n", kEntries, kDocuments);
        QElapsedTimer making;
        making.start();
        makeArchive(g.DatabasePath);
        std::printf("  made in %.1f s\n", making.elapsed() / 1000.0);
    }

    sqlite3* raw = nullptr;
    check(sqlite3_open_v2(g.DatabasePath.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), raw, "open");
    SqliteHandle db(raw);

    mdlCommon::Criteria poList = field("Info.P/O #", "PO000123, PO004567,PO012345 ,PO098765,PO100000");
    mdlCommon::Criteria vendorRange = field("Info.Vend Name", "Vendor 042");
    vendorRange.addEntryDate(mdlCommon::DateBound::From, QDate(2014, 1, 1));
    vendorRange.addEntryDate(mdlCommon::DateBound::To, QDate(2014, 12, 31));
    const std::vector<Search> searches{
        {"exact_heat", "exact heat (H123456)", field("Info.Heat #", "H123456")},
        {"heat_prefix", "heat prefix (H123*)", field("Info.Heat #", "H123*")},
        {"po_list", "P/O list of 5 numbers", poList},
        {"vendor_dates", "vendor + a year of entry dates", vendorRange},
    };
    std::printf("Query plans:\n");
    for (const Search& s : searches)
        printPlan(raw, s);

    OpenConnection();
    for (const Search& s : searches) {
        add(std::string(s.name) + "_ours", [&s](benchmark::State& st) { ours(st, s.criteria, true); });
        add(std::string(s.name) + "_bare", [&s, raw](benchmark::State& st) { bare(st, raw, s.criteria); });
    }
    add("exact_heat_ours_connecting", [&](benchmark::State& st) { ours(st, searches[0].criteria, false); });

    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    CloseConnection();

    std::printf("\nAllocating 10,000 image numbers (GetNextImage, one transaction each)...\n");
    QElapsedTimer timer;
    timer.start();
    int allocated = 0;
    for (; allocated < 10000; ++allocated)
        if (!GetNextImage(true))
            break;
    const double allocation = timer.nsecsElapsed() / 1e6;
    CloseConnection();

    auto figure = [&](const std::string& name) {
        const auto it = recorder.ms.find(name);
        return it == recorder.ms.end() ? -1.0 : it->second;
    };
    std::printf("\n%-44s %10s %10s %7s\n", "search, newest 100 (ms per search)", "LoadInfo", "bare C API", "ratio");
    for (const Search& s : searches) {
        const double o = figure(std::string(s.name) + "_ours"), b = figure(std::string(s.name) + "_bare");
        if (o > 0 && b > 0)
            std::printf("%-44s %10.3f %10.3f %7.2f\n", s.label, o, b, o / b);
        else
            std::printf("%-44s %10s\n", s.label, "skipped");
    }
    std::printf("%-44s %10.3f %10s %7s\n", "exact heat, connection opened per search", figure("exact_heat_ours_connecting"),
                "-", "-");
    std::printf("%-44s %10.1f ms (%d numbers, %.3f ms each)\n", "allocate image numbers", allocation, allocated,
                allocated ? allocation / allocated : 0.0);
    std::printf("Goal: ratio at most 1.5 in every row; exact lookups under 5 ms.\n");
    return 0;
}
