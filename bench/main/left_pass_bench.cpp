// The pass over the records of killed deletes on a site of many documents, as a whole process (the
// bench started again with --pass: the settings read, the connection opened and every record gone
// through, as an import's pass and the main program's pass after its window do), with records of
// killed deletes of four kinds next to the same site without them, the runs alternating:
//   - committed, the kept file present (their rows gone),
//   - never committed, the file set aside (their rows standing),
//   - killed before the rename: records written, the file still under its name,
//   - committed, the files gone.
// Then a second pass after one with records: what the first left to do. Beside them, in the same
// run, the records' own file work done bare by the bench on the same state of the site: one
// listing of the folder, and the removals and renames back by name relative to its descriptor;
// the floor under what the records can cost. The same for the records' database work: their rows
// read, their documents' Images rows read, and the records deleted, through the SQLite library.
//
//   left_pass [--runs=5] [--documents=200000] [--records=10000]
// The records are split 4:3:1:2 among the kinds. The site is an SQLite installation in a
// temporary folder, its documents (one file each) in one folder.
// Goal: the pass with the records within 2x of the pass without them plus the bare file work; the
// second pass finds nothing to do.

#include "bench/interface/bench_site.h"
#include "bench/work_done.h"
#include "common/process_state.h"
#include "database/connection.h"
#include "database/recovery/left_deletes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace {

struct CloseDb {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

Db openDb(const QString& root)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open(QFile::encodeName(root + "server/Quorva.mdb").constData(), &raw) != SQLITE_OK)
        bench::failSite("the database cannot be opened");
    sqlite3_busy_timeout(raw, 30000);
    return Db(raw);
}

void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        bench::failSite(QString(sql) + ": " + sqlite3_errmsg(db));
}

// A statement run once for each row of values.
class Insert {
public:
    Insert(sqlite3* db, const char* sql) : m_db(db) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~Insert() { sqlite3_finalize(m_statement); }
    void run(const std::vector<QByteArray>& texts, const std::vector<int>& numbers)
    {
        int i = 0;
        for (const int n : numbers)
            sqlite3_bind_int(m_statement, ++i, n);
        for (const QByteArray& t : texts)
            sqlite3_bind_text(m_statement, ++i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(m_statement) != SQLITE_DONE)
            bench::failSite(QString("a row cannot be written: ") + sqlite3_errmsg(m_db));
        sqlite3_reset(m_statement);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

QString documentPath(const QString& data, int image) { return data + QString("TR%1.TIF").arg(image, 6, 10, QChar('0')); }

void writeFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("a document") <= 0)
        bench::failSite(path + " cannot be written");
}

// The site's documents beside document 5: rows and one file each.
void addDocuments(const QString& root, int documents)
{
    const QString data = root + "DATA/";
    const Db db = openDb(root);
    exec(db.get(), "BEGIN IMMEDIATE");
    {
        Insert image(db.get(), "INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) "
                               "VALUES (?, ?, ' ', '2014-05-01 08:00:00', 'G', '4')");
        Insert info(db.get(), "INSERT INTO [Info] ([Image #], [Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date]) "
                              "VALUES (?, ?, 'P', 'PO', 'V', 'M', '2014-05-01 08:00:00')");
        for (int n = 6; n < 6 + documents; ++n) {
            image.run({data.toUtf8()}, {n});
            info.run({"H" + QByteArray::number(n)}, {n});
            writeFile(documentPath(data, n));
        }
    }
    exec(db.get(), "COMMIT");
}

// The records of the four kinds (none for 0), their files as each kind leaves them; the records
// and files of the run before are put right first.
struct Kinds {
    int committedKept, setAside, beforeRename, committedGone;
};

Kinds kindsOf(int records)
{
    return {records * 4 / 10, records * 3 / 10, records / 10, records - records * 4 / 10 - records * 3 / 10 - records / 10};
}

// The numbers of documents without rows, whose deletes were committed.
int goneFrom(int documents) { return documents + 100; }

// The token of the killed delete of the document `image`, and the set-aside path of its file.
QString tokenOf(int image) { return QString("K%1").arg(image, 15, 10, QChar('0')); }
QString asidePath(const QString& data, int image) { return mdlDataAccess::detail::SetAsidePath(documentPath(data, image), tokenOf(image)); }

void writeRecords(const QString& root, int documents, int records)
{
    const QString data = root + "DATA/";
    const Kinds k = kindsOf(records);
    const Db db = openDb(root);
    exec(db.get(), "BEGIN IMMEDIATE");
    exec(db.get(), "DELETE FROM [Set Aside]");
    Insert record(db.get(), "INSERT INTO [Set Aside] ([Image #], [Committed], [Token], [Path], [Aside]) VALUES (?, ?, ?, ?, ?)");
    const int gone = goneFrom(documents);
    const auto add = [&](int image, bool committed, bool asideFile, bool documentAside) {
        const QString token = tokenOf(image);
        const QString path = documentPath(data, image);
        const QString aside = asidePath(data, image);
        if (documentAside && QFile::exists(path) && !QFile::exists(aside))
            QFile::rename(path, aside);
        else if (asideFile && !QFile::exists(aside))
            writeFile(aside);
        if (records)
            record.run({token.toUtf8(), path.toUtf8(), aside.toUtf8()}, {image, committed ? -1 : 0});
    };
    for (int i = 0; i < k.committedKept; ++i)
        add(gone + i, true, records > 0, false);
    for (int i = 0; i < k.setAside; ++i)
        add(10 + i, false, false, records > 0);
    for (int i = 0; i < k.beforeRename; ++i)
        add(10 + k.setAside + i, false, false, false);
    for (int i = 0; i < k.committedGone; ++i)
        add(gone + k.committedKept + i, true, false, false);
    exec(db.get(), "COMMIT");
}

// The records' own file work done bare on the state writeRecords left, in ms: one listing of the
// folder, the kept files of the committed deletes removed and the set-aside files of those never
// committed renamed back, each by name relative to the folder's descriptor.
double bareFileWork(const QString& root, int documents, int records)
{
    const QString data = root + "DATA/";
    const Kinds k = kindsOf(records);
    const int gone = goneFrom(documents);
    const auto nameOf = [](const QString& path) { return QFile::encodeName(path.mid(path.lastIndexOf('/') + 1)); };
    std::vector<QByteArray> removals, asides, names;
    for (int i = 0; i < k.committedKept; ++i)
        removals.push_back(nameOf(asidePath(data, gone + i)));
    for (int i = 0; i < k.setAside; ++i) {
        asides.push_back(nameOf(asidePath(data, 10 + i)));
        names.push_back(nameOf(documentPath(data, 10 + i)));
    }
    QElapsedTimer t;
    t.start();
    const int folder = ::open(QFile::encodeName(data).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = folder < 0 ? nullptr : ::fdopendir(::dup(folder));
    if (!dir)
        bench::failSite(data + " cannot be read");
    size_t listed = 0;
    while (::readdir(dir))
        ++listed;
    ::closedir(dir);
    for (const QByteArray& name : removals)
        if (::unlinkat(folder, name.constData(), 0) != 0)
            bench::failSite(QString("%1 cannot be removed").arg(QString::fromLocal8Bit(name)));
    for (size_t i = 0; i < asides.size(); ++i)
        if (::renameat2(folder, asides[i].constData(), folder, names[i].constData(), RENAME_NOREPLACE) != 0)
            bench::failSite(QString("%1 cannot be renamed").arg(QString::fromLocal8Bit(asides[i])));
    ::close(folder);
    const double ms = t.nsecsElapsed() / 1e6;
    if (listed < size_t(documents))
        bench::failSite(data + " lists fewer names than documents");
    return ms;
}

// The records' own database work done bare on the state writeRecords left, in ms, through the
// SQLite library on a connection of the bench's (opened before the clock starts, with the pass's
// pragmas): all rows of Set Aside read, the Images rows of their documents read by 500 numbers a
// query, and each record deleted by its token and set-aside name in one transaction.
double bareRecordWork(const QString& root)
{
    const Db db = openDb(root);
    for (const QString& pragma : mdlDataAccess::SqlitePragmas())
        exec(db.get(), pragma.toUtf8().constData());
    QElapsedTimer t;
    t.start();
    struct Record {
        QByteArray token, aside;
        int image;
    };
    std::vector<Record> records;
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT [Token], [Image #], [Path], [Aside], [Committed] FROM [Set Aside]", -1, &q, nullptr);
    size_t bytes = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
        const auto text = [&](int column) {
            return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(q, column)), sqlite3_column_bytes(q, column));
        };
        records.push_back({text(0), text(3), sqlite3_column_int(q, 1)});
        bytes += size_t(sqlite3_column_bytes(q, 2)) + size_t(sqlite3_column_int(q, 4) != 0);
    }
    sqlite3_finalize(q);
    constexpr size_t kInQuery = 500;
    QByteArray in = "SELECT [Image #], [Path], [Type] FROM [Images] WHERE [Image #] IN (?";
    for (size_t i = 1; i < kInQuery; ++i)
        in += ", ?";
    in += ")";
    sqlite3_prepare_v2(db.get(), in.constData(), -1, &q, nullptr);
    for (size_t first = 0; first < records.size(); first += kInQuery) {
        sqlite3_clear_bindings(q);   // the last query's places left over are Null
        for (size_t i = first; i < std::min(first + kInQuery, records.size()); ++i)
            sqlite3_bind_int(q, int(i - first) + 1, records[i].image);
        while (sqlite3_step(q) == SQLITE_ROW)
            bytes += size_t(sqlite3_column_int(q, 0) != 0) + size_t(sqlite3_column_bytes(q, 1)) + size_t(sqlite3_column_bytes(q, 2));
        sqlite3_reset(q);
    }
    sqlite3_finalize(q);
    exec(db.get(), "BEGIN IMMEDIATE");
    sqlite3_prepare_v2(db.get(), "DELETE FROM [Set Aside] WHERE [Token] = ? AND [Aside] = ?", -1, &q, nullptr);
    for (const Record& r : records) {
        sqlite3_bind_text(q, 1, r.token.constData(), int(r.token.size()), SQLITE_STATIC);
        sqlite3_bind_text(q, 2, r.aside.constData(), int(r.aside.size()), SQLITE_STATIC);
        if (sqlite3_step(q) != SQLITE_DONE || sqlite3_changes(db.get()) != 1)
            bench::failSite(QString("a record cannot be deleted: ") + sqlite3_errmsg(db.get()));
        sqlite3_reset(q);
    }
    sqlite3_finalize(q);
    exec(db.get(), "COMMIT");
    const double ms = t.nsecsElapsed() / 1e6;
    if (bytes == 0)
        bench::failSite("the records were not read");
    return ms;
}

int recordsLeft(const QString& root)
{
    const Db db = openDb(root);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT COUNT(*) FROM [Set Aside]", -1, &q, nullptr);
    const int n = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : -1;
    sqlite3_finalize(q);
    return n;
}

// The child: one pass over the installation in `root`, as an import runs it.
int pass(const QString& root)
{
    g.AppPath = root;
    g.IniFile = root + "Quorva.ini";
    g.ServerIniFile = root + "server/Quorva.ini";
    g.TempDir = root + "TEMP";
    g.DatabaseType = "Access";
    g.DatabasePath = root + "server/Quorva.mdb";
    mdlDataAccess::SetConnection();
    mdlCommon::ResolveLeftDeletes();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--pass") == 0)
        return pass(QString::fromLocal8Bit(argv[2]));
    if (argc == 5 && std::strcmp(argv[1], "--write") == 0) {   // records into a kept site, by hand
        writeRecords(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
        return 0;
    }
    int runs = 5, documents = 200000, records = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--documents=", 12) == 0)
            documents = std::max(records, std::atoi(argv[i] + 12));
        else if (std::strncmp(argv[i], "--records=", 10) == 0)
            records = std::max(10, std::atoi(argv[i] + 10));
    }
    documents = std::max(documents, records);
    QTemporaryDir dir;
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("QUORVA_BENCH_KEEP"));   // to look at a pass by hand
    const QString root = dir.path() + "/";
    bench::makeInstallation(root);
    addDocuments(root, documents);
    const QString self = QCoreApplication::applicationFilePath();
    const QProcessEnvironment env = bench::siteEnvironment();
    bench::runOnce(self, {"--pass", root}, env);   // the index, and the files in the cache
    std::vector<double> without, with, second, bare, bareRecords;
    int left = -1, settled = 0;
    for (int r = 0; r < runs; ++r) {
        writeRecords(root, documents, 0);
        without.push_back(bench::runOnce(self, {"--pass", root}, env));
        writeRecords(root, documents, records);
        bare.push_back(bareFileWork(root, documents, records));
        bareRecords.push_back(bareRecordWork(root));
        writeRecords(root, documents, records);   // the files as the killed deletes left them again
        with.push_back(bench::runOnce(self, {"--pass", root}, env));
        left = recordsLeft(root);
        settled += records - left;
        second.push_back(bench::runOnce(self, {"--pass", root}, env));
    }
    std::printf("%-64s %10s\n", "row (median of runs, whole processes)", "ms");
    std::printf("%-64s %10.0f\n", QString("pass over %1 documents, no left records").arg(documents).toUtf8().constData(),
                bench::median(without));
    std::printf("%-64s %10.0f\n", QString("the same with %1 left records of four kinds").arg(records).toUtf8().constData(),
                bench::median(with));
    std::printf("%-64s %10.0f\n", "a second pass after it", bench::median(second));
    const Kinds k = kindsOf(records);
    std::printf("%-64s %10.0f\n",
                QString("their files bare: a listing, %1 removals, %2 renames").arg(k.committedKept).arg(k.setAside).toUtf8().constData(),
                bench::median(bare));
    std::printf("%-64s %10.0f\n",
                QString("their records bare: %1 read, their rows read, deleted").arg(records).toUtf8().constData(),
                bench::median(bareRecords));
    std::printf("records left after the first pass: %d\n", left);
    std::printf("goal: the pass with the records within 2x of (the pass without them + their files bare): %.0f ms <= %.0f ms; "
                "none left (%d runs)\n",
                bench::median(with), 2 * (bench::median(without) + bench::median(bare)), runs);
    bench::requireDone("records settled by the first passes", settled, qint64(records) * runs);
    return 0;
}
