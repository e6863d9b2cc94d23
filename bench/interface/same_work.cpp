// The second reference of the interface benchmark: the least a Qt Core program must do to answer
// the same command file as rorizu, written plainly with the system's calls and SQLite's own
// interface. It reads the command file and each settings file once, says "Error" in the job
// status before anything else, saves the command, runs the job's statements on the database
// (same file, same journal, same pragmas), makes the work copy of a PATH document, writes the
// reply into the command file and the final status. Every settings file, the saved command and
// the command file are replaced whole (a flushed temporary sibling renamed over the file), the
// shared ones under a lock on a sibling lock file, as rorizu does.
//
//   interface_same_work <command file>     (a copy beside the installation's Quorva.ini)
#include <QCoreApplication>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

std::string readAll(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot read " + path);
    std::string text;
    char buffer[16384];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    ::close(fd);
    return text;
}

// The value of key= in the text (sections are not told apart: the keys used here are unique).
std::string valueOf(const std::string& text, const std::string& key)
{
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos)
        return {};
    at += key.size() + 2;
    return text.substr(at, text.find_first_of("\r\n", at) - at);
}

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// The text with section [section] holding key=value, added at the end when absent.
std::string withValue(std::string text, const std::string& section, const std::string& key, const std::string& value)
{
    const std::string header = "[" + section + "]\r\n";
    size_t at = text.find(header);
    if (at == std::string::npos)
        return text + header + key + "=" + value + "\r\n";
    at += header.size();
    const size_t line = text.find(key + "=", at);
    if (line != std::string::npos && text.find('[', at) > line)
        return text.replace(line, text.find("\r\n", line) - line, key + "=" + value);
    return text.insert(at, key + "=" + value + "\r\n");
}

// Replaces the file whole: a temporary sibling written and flushed, then renamed over it.
void replaceFile(const std::string& path, const std::string& text)
{
    const std::string temp = folderOf(path) + ".same~" + std::to_string(getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()) || ::fsync(fd) != 0)
        fail("cannot write " + temp);
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0)
        fail("cannot replace " + path);
}

// The same under a lock held on a sibling lock file, which goes when the file is written.
void replaceShared(const std::string& path, const std::string& section, const std::string& key, const std::string& value)
{
    const std::string lockPath = folderOf(path) + ".same~lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    struct flock l {};
    l.l_type = F_WRLCK;
    if (lock < 0 || ::fcntl(lock, F_OFD_SETLKW, &l) != 0)
        fail("cannot lock " + path);
    replaceFile(path, withValue(readAll(path), section, key, value));
    ::unlink(lockPath.c_str());
    ::close(lock);
}

void run(sqlite3* db, const char* sql, std::initializer_list<std::string> values = {})
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db));
    int i = 0;
    for (const std::string& v : values)
        sqlite3_bind_text(statement, ++i, v.c_str(), int(v.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
            (void)sqlite3_column_text(statement, c);
    if (rc != SQLITE_DONE)
        fail(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        fail("usage: interface_same_work <command file>");
    const std::string command = argv[1];
    const std::string commandText = readAll(command);
    const std::string job = valueOf(commandText, "Job"), number = valueOf(commandText, "ImgNum");
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        fail("cannot find the program's folder");
    const std::string root = folderOf(self), ini = root + "Quorva.ini";
    const std::string local = readAll(ini);
    const std::string server = readAll(valueOf(local, "ServerIni"));

    replaceShared(ini, "Interface", "Job", "Error");
    replaceFile(root + "rorizu.INP", "\"XY\"ZY\"J" + job + "\"I" + number + "\r\n");

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(valueOf(server, "DataBase").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail("cannot open the database");
    sqlite3_busy_timeout(db, 30000);
    run(db, "PRAGMA mmap_size=268435456");
    run(db, "PRAGMA temp_store=memory");
    run(db, "SELECT * FROM [Options]");
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    run(db, "SELECT * FROM [QuorvaUsers] WHERE [MachineName] = ?", {host});
    std::string reply = "ExitStatus=OK";
    if (job == "PATH") {
        run(db, "SELECT * FROM [Images] WHERE [Image #] = ?", {number});
        const std::string name = "TR" + std::string(6 - std::min<size_t>(6, number.size()), '0') + number + ".TIF";
        const std::string document = valueOf(local, "DataDir") + name, copy = valueOf(local, "TempDir") + "/" + name;
        const int in = ::open(document.c_str(), O_RDONLY | O_CLOEXEC);
        ::unlink(copy.c_str());
        const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (in < 0 || out < 0)
            fail("cannot copy " + document);
        while (::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0) > 0) {
        }
        ::close(in);
        ::close(out);
        reply = "Path=" + document;
    } else if (job == "ADD") {
        run(db, "BEGIN IMMEDIATE");
        run(db, "SELECT [Image #] FROM [Images] WHERE [Image #] = ?", {number});
        run(db, "INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #], "
                "[Heat # Folded], [Part # Folded], [P/O # Folded], [Vend Name Folded], [Mfg Name Folded]) "
                "VALUES (?, ?, ' ', ' ', ' ', '2014-05-01 08:00:00', ?, ?, ?, ' ', ' ', ' ')",
            {valueOf(commandText, "Heat"), valueOf(commandText, "Part"), number, valueOf(commandText, "Heat"),
             valueOf(commandText, "Part")});
        run(db, "COMMIT");
    } else if (job == "REMOVE") {
        run(db, "DELETE FROM [Info] WHERE [Part #] = ? AND [Heat #] = ? AND [P/O #] = ' ' AND [Mfg Name] = ' ' AND [Image #] = ?",
            {valueOf(commandText, "Part"), valueOf(commandText, "Heat"), number});
    } else if (job == "DELETE") {
        run(db, "SELECT * FROM [Images] WHERE [Image #] = ?", {number});
        run(db, "BEGIN IMMEDIATE");
        run(db, "DELETE FROM [Images] WHERE [Image #] = ?", {number});
        run(db, "DELETE FROM [Info] WHERE [Image #] = ?", {number});
        run(db, "COMMIT");
    }
    sqlite3_close(db);

    replaceShared(ini, "Interface", "Job", "OK");
    replaceShared(command, "Return", reply.substr(0, reply.find('=')), reply.substr(reply.find('=') + 1));
    return 0;
}
