// Searches of the index entries on PostgreSQL, and image-number allocation on both engines.
//
// Searches: the path the Find window takes (LoadInfo: criteria, newest 100 first, the count of all
// matches) next to the very same statement prepared once and run through libpq's own bind and
// execute, on one archive, in the same process and the same run. Allocation: GetNextImage next
// to the bare transaction written against libpq and the SQLite C API (lock the counter, read it
// with the highest stored number, write it back, commit), on connections set up as the layer's.
// Goals: searches within 1.5x of libpq, a heat prefix under 20 ms at 1,000,000 entries,
// allocation within 1.3x of the bare transaction.
//
//   find_pg [--entries=N] [--server="libpq connection string"] [--fresh] [--searches-only]
// The server defaults to $QUORVA_TEST_PG (tools/services). The archive of N entries (default
// 1,000,000) is made once in the database quorva_bench_<N> and used again by later runs.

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

#include <ctime>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace mdlDataAccess;

namespace {

constexpr int kRecordLimit = 100;
constexpr int kAllocations = 400;   // per round; rounds alternate ours and the bare form
constexpr int kRounds = 5;

struct PgFinish {
    void operator()(PGconn* c) const noexcept { PQfinish(c); }
};
using Connection = std::unique_ptr<PGconn, PgFinish>;
struct PgClear {
    void operator()(PGresult* r) const noexcept { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, PgClear>;

Result run(PGconn* c, PGresult* r, const char* what)
{
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && s != PGRES_COPY_IN) {
        std::fprintf(stderr, "%s: %s\n", what, PQerrorMessage(c));
        std::exit(1);
    }
    return Result(r);
}

Connection connect(const QString& conninfo)
{
    Connection c(PQconnectdb(conninfo.toUtf8().constData()));
    if (PQstatus(c.get()) != CONNECTION_OK) {
        std::fprintf(stderr, "connect: %s\n", PQerrorMessage(c.get()));
        std::exit(1);
    }
    return c;
}

// "?" outside literals and quoted names as $1, $2 ...
std::string numbered(const QString& sql)
{
    std::string out;
    int next = 0;
    char quote = 0;
    for (const char c : sql.toStdString()) {
        if (quote) {
            quote = c == quote ? 0 : quote;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$';
            out += std::to_string(++next);
        } else {
            out += c;
        }
    }
    return out;
}

unsigned scatter(unsigned k) { return (k * 1103515245u + 12345u) & ((1u << 22) - 1); }

// Sends rows in COPY text form.
class Copy {
public:
    Copy(PGconn* c, const char* statement) : m_c(c) { run(c, PQexec(c, statement), statement); }
    void row(const std::string& line)
    {
        m_buffer += line;
        m_buffer += '\n';
        if (m_buffer.size() > (1 << 20))
            flush();
    }
    void end()
    {
        flush();
        PQputCopyEnd(m_c, nullptr);
        run(m_c, PQgetResult(m_c), "copy");
    }

private:
    void flush()
    {
        PQputCopyData(m_c, m_buffer.data(), int(m_buffer.size()));
        m_buffer.clear();
    }
    PGconn* m_c;
    std::string m_buffer;
};

// An archive of `entries` index entries over about 0.3 as many documents, stored over ten years
// oldest first, heats repeating across documents, a P/O number shared by about two documents,
// 500 vendors and 200 manufacturers.
void makeArchive(PGconn* c, int entries)
{
    const int documents = std::max(1, int(entries * 0.3));
    const QDateTime start(QDate(2010, 1, 1), QTime(8, 0));
    const qint64 step = qint64(10) * 365 * 86400 / documents;
    // The search columns hold the case-folded texts, as the layer writes them (SearchFold).
    Copy images(c, "COPY \"Images\" (\"Image #\", \"Path\", \"Volume ID\", \"Entry Date\", \"Size\", \"Type\", "
                   "\"Path Folded\") FROM STDIN");
    for (int doc = 1; doc <= documents; ++doc) {
        const QDateTime when = start.addSecs(doc * step);
        const std::string path = "/srv/quorva/" + when.toString("yyyy_MM").toStdString();
        images.row(std::to_string(doc) + "\t" + path + "\t \t" + when.toString("yyyy-MM-dd HH:mm:ss").toStdString() +
                   "\t \t4\t" + SearchFold(QString::fromStdString(path)).toStdString());
    }
    images.end();
    Copy info(c, "COPY \"Info\" (\"Heat #\", \"Part #\", \"P/O #\", \"Vend Name\", \"Mfg Name\", \"Entry Date\", "
                 "\"Image #\", \"Heat # Folded\", \"Part # Folded\", \"P/O # Folded\", \"Vend Name Folded\", "
                 "\"Mfg Name Folded\") FROM STDIN");
    char line[256];
    int made = 0;
    for (int doc = 1; doc <= documents && made < entries; ++doc) {
        const QByteArray date = start.addSecs(doc * step).toString("yyyy-MM-dd HH:mm:ss").toUtf8();
        const int count = doc % 3 == 0 ? 4 : 3;
        for (int j = 0; j < count && made < entries; ++j, ++made) {
            const unsigned k = scatter(unsigned(made));
            const QString heat = QString::asprintf("H%06u", k % 600000u);
            const QString part = QString::asprintf("P%05u%c", (k / 7) % 20000u, 'A' + j);
            const QString po = QString::asprintf("PO%06u", unsigned(doc * 7919u) % 150000u);
            const QString vend = QString::asprintf("Vendor %03u", scatter(doc) % 500);
            const QString mfg = QString::asprintf("Mill %03u", scatter(doc + 7) % 200);
            std::snprintf(line, sizeof line, "%s\t%s\t%s\t%s\t%s\t%s\t%d\t%s\t%s\t%s\t%s\t%s", qPrintable(heat),
                          qPrintable(part), qPrintable(po), qPrintable(vend), qPrintable(mfg), date.constData(), doc,
                          qPrintable(SearchFold(heat)), qPrintable(SearchFold(part)), qPrintable(SearchFold(po)),
                          qPrintable(SearchFold(vend)), qPrintable(SearchFold(mfg)));
            info.row(line);
        }
    }
    info.end();
    run(c, PQexec(c, "ANALYZE"), "analyze");
}

mdlCommon::Criteria field(const char* column, const char* values)
{
    mdlCommon::Criteria c;
    QString col = column, v = values;
    mdlCommon::AddToQry(c, col, v, false);
    return c;
}

struct Search {
    const char* label;
    mdlCommon::Criteria criteria;
};

struct Entry {
    std::string heat, part, po, vend, mfg, date, path;
    int image = 0;
};

// One search through the layer, as the Find window runs it.
struct OurSearch {
    const mdlCommon::Criteria& criteria;
    QList<InfoRec> rows = QList<InfoRec>(kRecordLimit + 1);
    qint32 matches = 0;
    void operator()() { LoadInfo(criteria, rows, matches, true); }
};

// The same statement prepared once on the reference connection, its rows copied out.
struct BareSearch {
    PGconn* c;
    std::string name;
    std::vector<QByteArray> data;
    std::vector<const char*> values;
    std::vector<Entry> rows = std::vector<Entry>(kRecordLimit);
    int matches = 0;

    BareSearch(PGconn* connection, const Search& search, int serial) : c(connection), name("bench" + std::to_string(serial))
    {
        QVariantList list;
        const std::string sql = numbered(LoadInfoStatement(search.criteria, kRecordLimit, list));
        run(c, PQprepare(c, name.c_str(), sql.c_str(), 0, nullptr), "prepare");
        for (const QVariant& v : list)
            data.push_back(v.toString().toUtf8());
        for (const QByteArray& d : data)
            values.push_back(d.constData());
    }
    void operator()()
    {
        Result r = run(c, PQexecPrepared(c, name.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0), "search");
        const int n = std::min(PQntuples(r.get()), kRecordLimit);
        for (int i = 0; i < n; ++i) {
            Entry& e = rows[size_t(i)];
            auto text = [&](int f) { return std::string(PQgetvalue(r.get(), i, f), size_t(PQgetlength(r.get(), i, f))); };
            e.heat = text(0), e.part = text(1), e.po = text(2), e.vend = text(3), e.mfg = text(4);
            e.date = text(5), e.image = std::atoi(PQgetvalue(r.get(), i, 6)), e.path = text(7);
            matches = std::atoi(PQgetvalue(r.get(), i, 8));
        }
    }
};

// Milliseconds per call of each side: batches of the two alternate, so that a change in the
// machine's load falls on both alike; the median batch of each side counts.
std::pair<double, double> paired(const std::function<void()>& ours, const std::function<void()>& bare)
{
    ours();   // prepared and cached on both sides before timing
    bare();
    QElapsedTimer t;
    t.start();
    ours();
    const int batch = std::clamp(int(20e6 / std::max<qint64>(t.nsecsElapsed(), 1)), 1, 1000);   // about 20 ms
    std::vector<double> mine, theirs;
    for (int round = 0; round < 15; ++round) {
        for (const bool first : {true, false}) {
            t.restart();
            for (int i = 0; i < batch; ++i)
                (first ? ours : bare)();
            (first ? mine : theirs).push_back(t.nsecsElapsed() / 1e6 / batch);
        }
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    return {median(mine), median(theirs)};
}

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Allocation {
    double ours = -1, bare = -1;         // ms per number, the better of the rounds
    double oursCpu = -1, bareCpu = -1;   // this process's CPU ms per number, in those rounds
};

// Alternating rounds of `ours` and `bare`.
Allocation allocation(const std::function<void()>& oursOne, const std::function<void()>& bareOne)
{
    Allocation a;
    a.ours = a.bare = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        for (const bool mine : {true, false}) {
            QElapsedTimer t;
            t.start();
            const double cpu = cpuMs();
            for (int i = 0; i < kAllocations; ++i)
                (mine ? oursOne : bareOne)();
            const double ms = t.nsecsElapsed() / 1e6 / kAllocations, used = (cpuMs() - cpu) / kAllocations;
            double& best = mine ? a.ours : a.bare;
            if (ms < best) {
                best = ms;
                (mine ? a.oursCpu : a.bareCpu) = used;
            }
        }
    }
    return a;
}

void allocateOurs()
{
    if (!GetNextImage(true)) {
        std::fprintf(stderr, "GetNextImage failed\n");
        std::exit(1);
    }
}

// The bare transaction on PostgreSQL: BEGIN, the counter read under a row lock with the highest
// stored number, the counter written, COMMIT (GetNextImage takes one round trip).
std::function<void()> bareOnPostgres(PGconn* c)
{
    run(c, PQprepare(c, "counter",
                     "SELECT \"NextName\", (SELECT max(\"Image #\") FROM \"Images\") FROM \"Options\" FOR UPDATE", 0,
                     nullptr), "prepare");
    run(c, PQprepare(c, "advance", "UPDATE \"Options\" SET \"NextName\" = $1 WHERE \"OptionsID\" = 1", 0, nullptr),
        "prepare");
    return [c] {
        run(c, PQexec(c, "BEGIN"), "begin");
        Result r = run(c, PQexecPrepared(c, "counter", 0, nullptr, nullptr, nullptr, 0), "read");
        const int next = std::max(std::atoi(PQgetvalue(r.get(), 0, 0)), std::atoi(PQgetvalue(r.get(), 0, 1)) + 1);
        const std::string value = std::to_string(next + 1);
        const char* values[] = {value.c_str()};
        run(c, PQexecPrepared(c, "advance", 1, values, nullptr, nullptr, 0), "write");
        run(c, PQexec(c, "COMMIT"), "commit");
    };
}

struct SqliteClose {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
struct StatementFinalize {
    void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

// The same transaction through the SQLite C API, on a connection set up as the layer sets its own.
struct BareSqlite {
    std::unique_ptr<sqlite3, SqliteClose> db;
    Statement begin, read, write, commit;

    explicit BareSqlite(const QString& path)
    {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        db.reset(raw);
        sqlite3_busy_timeout(raw, 30000);
        sqlite3_exec(raw, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
        begin = prepare("BEGIN IMMEDIATE");
        read = prepare("SELECT [NextName], (SELECT max([Image #]) FROM [Images]) FROM [Options]");
        write = prepare("UPDATE [Options] SET [NextName] = ? WHERE [OptionsID] = 1");
        commit = prepare("COMMIT");
    }
    Statement prepare(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db.get(), sql, -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db.get()));
            std::exit(1);
        }
        return Statement(s);
    }
    static void step(sqlite3_stmt* s)
    {
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    void one()
    {
        step(begin.get());
        sqlite3_step(read.get());
        const int next = std::max(sqlite3_column_int(read.get(), 0), sqlite3_column_int(read.get(), 1) + 1);
        sqlite3_reset(read.get());
        sqlite3_bind_int(write.get(), 1, next + 1);
        step(write.get());
        step(commit.get());
    }
};

void printLoad()
{
    QFile f("/proc/loadavg");
    const QByteArray load = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("unknown");
    std::printf("Machine load at start (/proc/loadavg): %s\n", load.constData());
}

} // namespace

int main(int argc, char** argv)
{
    sys::settleTimeZone();
    QCoreApplication app(argc, argv);
    int entries = 1000000;
    bool fresh = false, searchesOnly = false;
    QString server = qEnvironmentVariable("QUORVA_TEST_PG");
    std::vector<char*> rest{argv[0]};   // options not understood
    for (int i = 1; i < argc; ++i) {
        const QString a = argv[i];
        if (a.startsWith("--entries="))
            entries = a.mid(10).toInt();
        else if (a.startsWith("--server="))
            server = a.mid(9);
        else if (a == "--fresh")
            fresh = true;
        else if (a == "--searches-only")
            searchesOnly = true;
        else
            rest.push_back(argv[i]);
    }
    if (rest.size() > 1) {
        std::fprintf(stderr, "unknown option %s\n", rest[1]);
        return 2;
    }
    if (server.isEmpty()) {
        std::fprintf(stderr, "No server: set QUORVA_TEST_PG (tools/services) or give --server=...\n");
        return 1;
    }
    printLoad();

    QTemporaryDir dir;
    g.DataDir = dir.filePath("DATA");
    g.TempDir = dir.filePath("TEMP");
    g.IniFile = dir.filePath("Quorva.ini");
    g.ServerIniFile = g.IniFile;
    QDir().mkpath(g.DataDir);
    QDir().mkpath(g.TempDir);

    // The archive, made once per size.
    const QString database = "quorva_bench_" + QString::number(entries);
    const QString conninfo = server + " dbname=" + database;
    {
        Connection admin = connect(server + " dbname=postgres");
        Result there = run(admin.get(), PQexec(admin.get(), ("SELECT 1 FROM pg_database WHERE datname = '" + database +
                                                             "'").toUtf8().constData()), "look");
        const bool exists = PQntuples(there.get()) > 0;
        if (exists && fresh)
            run(admin.get(), PQexec(admin.get(), ("DROP DATABASE " + database).toUtf8().constData()), "drop");
        if (!exists || fresh) {
            run(admin.get(), PQexec(admin.get(), ("CREATE DATABASE " + database).toUtf8().constData()), "create");
            g.DatabaseType = "SQL";
            g.OverrideConnection = conninfo;
            SetConnection();
            if (!CreateSchema())
                return 1;
            dtvOptions.NextName = 1;
            dtvOptions.Version = "4.03.0000";
            AddOptions(false, false);
            std::printf("Making an archive of %d index entries...\n", entries);
            QElapsedTimer making;
            making.start();
            Connection c = connect(conninfo);
            makeArchive(c.get(), entries);
            std::printf("  made in %.1f s\n", making.elapsed() / 1000.0);
        }
    }
    g.DatabaseType = "SQL";
    g.OverrideConnection = conninfo;
    SetConnection();
    // The reference connection has the session settings of the layer's own.
    Connection reference = connect(conninfo + " options='-c lock_timeout=30000 -c DateStyle=ISO'");

    mdlCommon::Criteria poList = field("Info.P/O #", "PO000123, PO004567,PO012345 ,PO098765,PO100000");
    mdlCommon::Criteria vendorRange = field("Info.Vend Name", "Vendor 042");
    vendorRange.addEntryDate(mdlCommon::DateBound::From, QDate(2014, 1, 1));
    vendorRange.addEntryDate(mdlCommon::DateBound::To, QDate(2014, 12, 31));
    const std::vector<Search> searches{
        {"exact heat (H123456)", field("Info.Heat #", "H123456")},
        {"heat prefix (H123*)", field("Info.Heat #", "H123*")},
        {"P/O list of 5 numbers", poList},
        {"vendor + a year of entry dates", vendorRange},
    };

    OpenConnection();
    struct Row {
        const Search* search;
        std::pair<double, double> ms;
        int matches;
    };
    std::vector<Row> results;
    int serial = 0;
    for (const Search& s : searches) {
        std::printf("Searching: %s...\n", s.label);
        OurSearch mine{s.criteria};
        BareSearch theirs(reference.get(), s, ++serial);
        results.push_back({&s, paired(std::ref(mine), std::ref(theirs)), mine.matches});
        if (mine.matches != theirs.matches)
            std::printf("  the two sides found %d and %d entries\n", mine.matches, theirs.matches);
    }
    CloseConnection();

    Allocation pg, lite;
    if (!searchesOnly) {
        std::printf("\nAllocating image numbers, PostgreSQL...\n");
        pg = allocation(allocateOurs, bareOnPostgres(reference.get()));
        CloseConnection();

        std::printf("Allocating image numbers, SQLite...\n");
        g.DatabaseType = "Access";
        g.DatabasePath = dir.filePath("Quorva.mdb");
        g.ConnectionTimeout = 30;
        SetConnection();
        if (!CreateSchema())
            return 1;
        dtvOptions.NextName = 1;
        dtvOptions.Version = "4.03.0000";
        AddOptions(false, false);
        BareSqlite sqlite(g.DatabasePath);
        lite = allocation(allocateOurs, [&sqlite] { sqlite.one(); });
    }
    EndConnection();

    std::printf("\n%d entries on PostgreSQL %d\n", entries, PQserverVersion(reference.get()));
    std::printf("%-44s %10s %10s %7s %8s\n", "search, newest 100 (ms per search)", "LoadInfo", "libpq", "ratio", "matches");
    for (const Row& r : results)
        std::printf("%-44s %10.3f %10.3f %7.2f %8d\n", r.search->label, r.ms.first, r.ms.second,
                    r.ms.first / r.ms.second, r.matches);
    std::printf("%-44s %10s %10s %7s   %s\n", "allocate one number (ms)", "GetNext", "bare", "ratio",
                "client CPU ms: ours / bare");
    for (const auto& [label, a] : {std::pair{"  PostgreSQL", pg}, std::pair{"  SQLite", lite}})
        std::printf("%-44s %10.3f %10.3f %7.2f   %.3f / %.3f\n", label, a.ours, a.bare, a.ours / a.bare, a.oursCpu,
                    a.bareCpu);
    std::printf("Goals: searches at most 1.5, heat prefix under 20 ms at 1,000,000 entries; allocation at most 1.3.\n");
    return 0;
}
