// The Find window's search measured as the user meets it: the criteria typed into the window's
// boxes, Find pressed, until the found entries are read and the first one is shown (offscreen).
// Beside it, in the same run on the same file, the very statement that search runs, through the
// bare SQLite C API on an open connection, its rows read into plain strings. Archives of 100,000
// and 1,000,000 index entries show how both grow. With QUORVA_TEST_PG set (tools/services), the
// statement is also timed through libpq on one open connection (a session of its own, not the
// one that loaded the archive), on the same archive made on the server; its goal is set against
// libpq's time plus the window's own work beside the search (the SQLite window's time less the
// bare SQLite client's). The window, the layer alone and the bare client take turns, run by run.
//
//   find_window [--sizes=100000,1000000] [--runs=25]
// Goal: ratio at most 1.5 at 1,000,000 entries, and under 50 ms from Find to the shown entry.

#include "tests/support/no_frame.h"
#include "database/data_access.h"
#include "database/search_indexes.h"
#include "find/frm_find.h"
#include "common/child_frame.h"
#include "common/criteria.h"
#include "common/process_state.h"
#include "platform/sys/host.h"
#include "platform/ui/answering_prompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace mdlDataAccess;

namespace {

struct SqliteClose {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteClose>;
struct StatementFinalize {
    void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;
struct PgFinish {
    void operator()(PGconn* c) const noexcept { PQfinish(c); }
};
using PgHandle = std::unique_ptr<PGconn, PgFinish>;
struct PgClear {
    void operator()(PGresult* r) const noexcept { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgClear>;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(std::string(what) + ": " + sqlite3_errmsg(db));
}

Statement prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &s, nullptr), db, sql.c_str());
    return Statement(s);
}

// One entry of the archive: entry `i` of `n`, documents of three or four entries, stored one
// after the other over ten years; heats repeat across documents, a P/O number is shared by about
// two documents, 500 vendors and 200 mills.
struct Generated {
    char heat[16], part[16], po[16], vendor[16], mfg[16], date[24], folder[32];
    int image;
};

unsigned scatter(unsigned k) { return (k * 1103515245u + 12345u) & ((1u << 21) - 1); }

void generate(int i, int n, Generated& e)
{
    const int documents = n * 3 / 10;
    e.image = 1 + int(qint64(i) * documents / n);
    const QDateTime when = QDateTime(QDate(2010, 1, 1), QTime(8, 0)).addSecs(qint64(e.image) * (315360000 / documents));
    std::snprintf(e.date, sizeof e.date, "%s", when.toString("yyyy-MM-dd HH:mm:ss").toUtf8().constData());
    std::snprintf(e.folder, sizeof e.folder, "/srv/quorva/%04d_%02d", when.date().year(), when.date().month());
    const unsigned k = scatter(unsigned(i));
    std::snprintf(e.heat, sizeof e.heat, "H%06u", k % 600000u);
    std::snprintf(e.part, sizeof e.part, "P%05u%c", (k / 7) % 20000u, char('A' + i % 4));
    std::snprintf(e.po, sizeof e.po, "PO%06u", unsigned(e.image * 7919u) % unsigned(documents / 2));
    std::snprintf(e.vendor, sizeof e.vendor, "Vendor %03u", scatter(unsigned(e.image)) % 500u);
    std::snprintf(e.mfg, sizeof e.mfg, "Mill %03u", scatter(unsigned(e.image) + 7) % 200u);
}

// The folded twin of a value, as the layer writes it beside the value (the searches compare it).
std::string folded(const char* text) { return SearchFold(QString::fromUtf8(text)).toStdString(); }

void sqliteArchive(sqlite3* db, int n)
{
    check(sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr), db, "begin");
    Statement image = prepare(db, "INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type], "
                                  "[Path Folded]) VALUES (?, ?, ' ', ?, ' ', '4', ?)");
    Statement info = prepare(db, "INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], "
                                 "[Entry Date], [Image #], [Heat # Folded], [Part # Folded], [P/O # Folded], "
                                 "[Vend Name Folded], [Mfg Name Folded]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Generated e{};
    int lastImage = 0;
    for (int i = 0; i < n; ++i) {
        generate(i, n, e);
        if (e.image != lastImage) {
            lastImage = e.image;
            sqlite3_bind_int(image.get(), 1, e.image);
            sqlite3_bind_text(image.get(), 2, e.folder, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(image.get(), 3, e.date, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(image.get(), 4, folded(e.folder).c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(image.get()), db, "insert image");
            sqlite3_reset(image.get());
        }
        const char* values[] = {e.heat, e.part, e.po, e.vendor, e.mfg, e.date};
        for (int c = 0; c < 6; ++c)
            sqlite3_bind_text(info.get(), c + 1, values[c], -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(info.get(), 7, e.image);
        for (int c = 0; c < 5; ++c)
            sqlite3_bind_text(info.get(), c + 8, folded(values[c]).c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(info.get()), db, "insert entry");
        sqlite3_reset(info.get());
    }
    image.reset();
    info.reset();
    check(sqlite3_exec(db, "COMMIT; ANALYZE", nullptr, nullptr, nullptr), db, "commit");
}

// The same archive on the server, sent as COPY data.
void pgArchive(PGconn* c, int n)
{
    auto run = [c](const char* sql) {
        PgResult r(PQexec(c, sql));
        const auto st = PQresultStatus(r.get());
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_COPY_IN)
            fail(std::string(sql) + ": " + PQerrorMessage(c));
    };
    auto copy = [c, &run](const char* sql, const std::string& data) {
        run(sql);
        if (PQputCopyData(c, data.data(), int(data.size())) != 1 || PQputCopyEnd(c, nullptr) != 1)
            fail(PQerrorMessage(c));
        PgResult r(PQgetResult(c));
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            fail(PQerrorMessage(c));
    };
    std::string images, entries;
    Generated e{};
    int lastImage = 0;
    for (int i = 0; i < n; ++i) {
        generate(i, n, e);
        if (e.image != lastImage) {
            lastImage = e.image;
            images += std::to_string(e.image) + "\t" + e.folder + "\t \t" + e.date + "\t \t4\t" + folded(e.folder) + "\n";
        }
        entries += std::string(e.heat) + "\t" + e.part + "\t" + e.po + "\t" + e.vendor + "\t" + e.mfg + "\t" + e.date +
                   "\t" + std::to_string(e.image);
        for (const char* v : {e.heat, e.part, e.po, e.vendor, e.mfg})
            entries += "\t" + folded(v);
        entries += "\n";
    }
    copy("COPY \"Images\" (\"Image #\", \"Path\", \"Volume ID\", \"Entry Date\", \"Size\", \"Type\", \"Path Folded\") "
         "FROM STDIN",
         images);
    copy("COPY \"Info\" (\"Heat #\", \"Part #\", \"P/O #\", \"Vend Name\", \"Mfg Name\", \"Entry Date\", \"Image #\", "
         "\"Heat # Folded\", \"Part # Folded\", \"P/O # Folded\", \"Vend Name Folded\", \"Mfg Name Folded\") FROM STDIN",
         entries);
    run("ANALYZE");
}

// A settings file of the size an installation has (a few kilobytes over a dozen sections), so
// that whatever the window reads from it per search is paid as it is at a workstation.
void writeSettings(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        fail("the settings file cannot be written");
    QByteArray text;
    for (const char* section : {"Paths", "Scanner", "Barcodes", "Viewer", "Print", "Fax", "Mail", "Export", "Batch",
                                "Interface", "Jobs", "Trace"}) {
        text += QByteArray("[") + section + "]\r\n";
        for (int k = 0; k < 12; ++k)
            text += QByteArray(section) + "Setting" + QByteArray::number(k) + "=" + QByteArray(24, 'x') + "\r\n";
    }
    text += "[Info]\r\nAssumeWild=False\r\nFindRecords=100\r\n";
    f.write(text);
}

// What a row is read into on the bare side.
struct Entry {
    std::string heat, part, po, vend, mfg, date, path;
    int image = 0;
};

struct Search {
    const char* label;
    QList<std::pair<QLineEdit* const frmFind::*, QString>> boxes;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double timed(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

// The medians of `runs` rounds of `ways`, each way run once in every round (after one run of
// each to warm), so that a change of the machine's load in the course of a row falls on every
// way alike rather than on the one that happened to run then. A way answers the milliseconds
// of the part of its run that counts.
std::vector<double> interleaved(int runs, const std::vector<std::function<double()>>& ways)
{
    for (const auto& w : ways)
        w();
    std::vector<std::vector<double>> ms(ways.size());
    for (int i = 0; i < runs; ++i)
        for (size_t k = 0; k < ways.size(); ++k)
            ms[k].push_back(ways[k]());
    std::vector<double> medians;
    for (const auto& m : ms)
        medians.push_back(median(m));
    return medians;
}

// The bare SQLite side: the statement prepared once and kept, as our drivers keep theirs; then
// reset, bind, step, copy the columns.
using KeptStatements = std::map<std::string, Statement>;   // one connection's, finalized before it closes

void sqliteBare(sqlite3* db, KeptStatements& kept, const std::string& sql, const QVariantList& values,
                std::vector<Entry>& rows)
{
    auto it = kept.find(sql);
    if (it == kept.end())
        it = kept.emplace(sql, prepare(db, sql)).first;
    Statement& s = it->second;
    sqlite3_reset(s.get());
    sqlite3_clear_bindings(s.get());
    for (int i = 0; i < values.size(); ++i) {
        if (values[i].typeId() == QMetaType::Int)
            sqlite3_bind_int(s.get(), i + 1, values[i].toInt());
        else
            sqlite3_bind_text(s.get(), i + 1, values[i].toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
    }
    auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(s.get(), c);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    size_t n = 0;
    while (n < rows.size() && sqlite3_step(s.get()) == SQLITE_ROW) {
        Entry& e = rows[n++];
        e.heat = text(0), e.part = text(1), e.po = text(2), e.vend = text(3), e.mfg = text(4);
        e.date = text(5), e.image = sqlite3_column_int(s.get(), 6), e.path = text(7);
    }
}

// "$1, $2 ..." in place of the "?" of a statement (none stand inside quotes in these).
std::string numbered(const QString& sql)
{
    std::string out;
    int n = 0;
    for (const QChar ch : sql) {
        if (ch == '?')
            out += "$" + std::to_string(++n);
        else
            out += QString(ch).toStdString();
    }
    return out;
}

// The bare libpq side on one open connection: the statement prepared once under a name, as our
// driver keeps it, then run with its values as text parameters. `sql` has "?" placeholders.
void pgBare(PGconn* c, std::map<std::string, std::string>& names, const std::string& sql, const QVariantList& values,
            std::vector<Entry>& rows)
{
    auto it = names.find(sql);
    if (it == names.end()) {
        const std::string name = "bare" + std::to_string(names.size());
        PgResult prepared(PQprepare(c, name.c_str(), numbered(QString::fromStdString(sql)).c_str(), 0, nullptr));
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
            fail(std::string("libpq: ") + PQerrorMessage(c));
        it = names.emplace(sql, name).first;
    }
    std::vector<std::string> texts;
    std::vector<const char*> params;
    for (const QVariant& v : values)
        texts.push_back(v.toString().toStdString());
    for (const std::string& t : texts)
        params.push_back(t.c_str());
    PgResult r(PQexecPrepared(c, it->second.c_str(), int(params.size()), params.data(), nullptr, nullptr, 0));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        fail(std::string("libpq: ") + PQerrorMessage(c));
    const int n = std::min(PQntuples(r.get()), int(rows.size()));
    for (int i = 0; i < n; ++i) {
        Entry& e = rows[i];
        e.heat = PQgetvalue(r.get(), i, 0), e.part = PQgetvalue(r.get(), i, 1), e.po = PQgetvalue(r.get(), i, 2);
        e.vend = PQgetvalue(r.get(), i, 3), e.mfg = PQgetvalue(r.get(), i, 4), e.date = PQgetvalue(r.get(), i, 5);
        e.image = std::atoi(PQgetvalue(r.get(), i, 6)), e.path = PQgetvalue(r.get(), i, 7);
    }
}

struct Row {
    std::string label;
    double ours = 0, painted = 0, layer = 0, sqlite = 0, pgOurs = -1, pgPainted = -1, pgLayer = -1, pg = -1;
    int found = 0;
};

// Runs the four searches through a Find window on the database the process state names, and
// the bare reference beside each: `bare` runs the statement with its values once. The window,
// the layer and the bare client take turns, run by run.
std::vector<Row> measure(const std::vector<Search>& searches, int runs,
                         const std::function<void(const std::string&, const QVariantList&)>& bare)
{
    NoFrame frame;
    auto* f = new frmFind(frame);
    f->show();
    std::vector<Row> rows;
    for (const Search& s : searches) {
        for (QLineEdit* box : {f->txtHeat, f->txtPart, f->txtPO, f->txtVend, f->txtMfg, f->txtImgNum, f->txtPath,
                               f->txtFrom, f->txtTo})
            box->clear();
        for (const auto& [box, text] : s.boxes)
            (f->*box)->setText(text);
        f->cmdFind_Click();
        Row r;
        r.label = s.label;
        r.found = f->LastRow() + 1;
        r.label += " [" + f->lblResults->text().toStdString() + "]";
        const mdlCommon::Criteria criteria = g.FindCriteria;
        QVariantList values;
        const std::string sql = LoadInfoStatement(criteria, f->RecordLimit(), values).toStdString();
        QList<InfoRec> found(f->RecordLimit() + 1);
        qint32 count = 0;
        const std::vector<double> ms = interleaved(runs, {
            // Up to the found entries read and the first one in its boxes; painting is left out.
            [f] { return timed([f] { f->cmdFind_Click(); }); },
            [f] {
                return timed([f] {
                    f->cmdFind_Click();
                    QCoreApplication::processEvents();
                });
            },
            // The database layer's part with its connection left open, to tell the cost of
            // opening one per search (as the window asks) from the rest.
            [&] {
                OpenConnection();
                const double ms = timed([&] { LoadInfo(criteria, found, count, true); });
                CloseConnection();
                return ms;
            },
            [&] { return timed([&] { bare(sql, values); }); },
        });
        r.ours = ms[0], r.painted = ms[1], r.layer = ms[2], r.sqlite = ms[3];
        rows.push_back(r);
    }
    delete f;
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    sys::settleTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes{100000, 1000000};
    int runs = 25;
    for (int i = 1; i < argc; ++i) {
        const QString a = argv[i];
        if (a.startsWith("--sizes=")) {
            sizes.clear();
            for (const QString& s : a.mid(8).split(','))
                sizes.push_back(s.toInt());
        } else if (a.startsWith("--runs=")) {
            runs = std::max(1, a.mid(7).toInt());
        }
    }
    QFile load("/proc/loadavg");
    load.open(QIODevice::ReadOnly);
    std::printf("Load at start (/proc/loadavg): %s", load.readAll().constData());
    ui::AnsweringPrompter unattended;   // no search here asks, but nothing may wait on a box
    ui::Prompter* previous = ui::setPrompter(&unattended);

    const std::vector<Search> searches{
        {"exact heat (H123456)", {{&frmFind::txtHeat, "H123456"}}},
        {"heat prefix (H123*)", {{&frmFind::txtHeat, "H123*"}}},
        {"P/O list of 5", {{&frmFind::txtPO, "PO000123, PO004567,PO012345 ,PO009876,PO010000"}}},
        {"vendor + a year", {{&frmFind::txtVend, "Vendor 042"}, {&frmFind::txtFrom, "1/1/2014"}, {&frmFind::txtTo, "12/31/2014"}}},
    };
    const QString pgServer = qEnvironmentVariable("QUORVA_TEST_PG");

    for (int n : sizes) {
        QTemporaryDir dir;
        resetProcessState();
        g.DatabaseType = "Access";
        g.DatabasePath = dir.filePath("Quorva.mdb");
        g.IniFile = dir.filePath("Quorva.ini");
        writeSettings(g.IniFile);
        g.TempDir = dir.path();
        g.FrameHeightAllowance = 600;
        SetConnection();
        if (!CreateSchema())
            fail("the database cannot be created");
        CloseConnection();
        std::printf("\n%d index entries: making the SQLite archive...\n", n);
        QElapsedTimer making;
        making.start();
        sqlite3* raw = nullptr;
        check(sqlite3_open_v2(g.DatabasePath.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), raw, "open");
        SqliteHandle db(raw);
        sqliteArchive(raw, n);
        std::printf("  made in %.1f s\n", making.elapsed() / 1000.0);
        std::vector<Entry> read(100);
        KeptStatements kept;
        std::vector<Row> rows = measure(searches, runs, [&](const std::string& sql, const QVariantList& values) {
            sqliteBare(raw, kept, sql, values, read);
        });

        if (!pgServer.isEmpty()) {
            const std::string name = "quorva_bench_" + std::to_string(QCoreApplication::applicationPid());
            PgHandle admin(PQconnectdb((pgServer + " dbname=postgres").toUtf8().constData()));
            if (PQstatus(admin.get()) != CONNECTION_OK)
                fail(PQerrorMessage(admin.get()));
            PgResult(PQexec(admin.get(), ("CREATE DATABASE " + name).c_str()));
            resetProcessState();
            g.DatabaseType = "SQL";
            g.OverrideConnection = pgServer + " dbname=" + QString::fromStdString(name);
            g.IniFile = dir.filePath("Quorva.ini");
            g.TempDir = dir.path();
            g.FrameHeightAllowance = 600;
            SetConnection();
            if (!CreateSchema())
                fail("the server database cannot be created");
            CloseConnection();
            std::printf("  making the same archive on PostgreSQL...\n");
            const QByteArray where = (pgServer + " dbname=" + QString::fromStdString(name)).toUtf8();
            auto connect = [&where] {
                PgHandle c(PQconnectdb(where.constData()));
                if (PQstatus(c.get()) != CONNECTION_OK)
                    fail(PQerrorMessage(c.get()));
                return c;
            };
            pgArchive(connect().get(), n);
            // The bare client searches on a session of its own, as the window does: the server
            // process that loaded the archive keeps the memory the load took, and a search there
            // would skip the allocations a search on a new session makes.
            PgHandle c = connect();
            std::map<std::string, std::string> prepared;
            const std::vector<Row> pgRows = measure(searches, runs, [&](const std::string& sql, const QVariantList& values) {
                pgBare(c.get(), prepared, sql, values, read);
            });
            for (size_t i = 0; i < rows.size() && i < pgRows.size(); ++i) {
                rows[i].pgOurs = pgRows[i].ours;
                rows[i].pgPainted = pgRows[i].painted;
                rows[i].pgLayer = pgRows[i].layer;
                rows[i].pg = pgRows[i].sqlite;
            }
            c.reset();
            CloseConnection();
            ResetDataAccess();
            PgResult(PQexec(admin.get(), ("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").c_str()));
        }
        ResetDataAccess();

        std::printf("\n%d entries, median of %d (ms, Find pressed to the first entry shown)\n", n, runs);
        std::printf("window: Find pressed until the entries are read and the first is in its boxes; painted: and\n"
                    "drawn; kept: LoadInfo alone on a connection kept open; ratio: window / bare client\n");
        std::printf("%-46s %7s %7s %7s %7s %6s", "search [results line]", "window", "painted", "kept", "sqlite3", "ratio");
        if (!pgServer.isEmpty())
            std::printf(" | %7s %7s %7s %7s %6s %8s", "window", "painted", "kept", "libpq", "ratio", "ratio+own");
        std::printf("\n");
        for (const Row& r : rows) {
            std::printf("%-46s %7.3f %7.3f %7.3f %7.3f %6.2f", r.label.c_str(), r.ours, r.painted, r.layer, r.sqlite,
                        r.sqlite > 0 ? r.ours / r.sqlite : 0);
            if (r.pg > 0)   // ratio+own: against libpq plus the window's own work, as SQLite shows it
                std::printf(" | %7.3f %7.3f %7.3f %7.3f %6.2f %8.2f", r.pgOurs, r.pgPainted, r.pgLayer, r.pg, r.pgOurs / r.pg,
                            r.pgOurs / (r.pg + std::max(0.0, r.ours - r.sqlite)));
            std::printf("\n");
        }
    }
    std::printf("\nGoal: ratio at most 1.5 at 1,000,000 entries (on PostgreSQL ratio+own); under 50 ms from Find to the\n"
                "shown entry.\n");
    ui::setPrompter(previous);
    return 0;
}
