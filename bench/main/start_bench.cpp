// The main program's start as its user meets it: quorva started on an X display until its main
// window is mapped, with SANE's network backend configured and its one server slow to answer
// (it takes the connection and closes it after four seconds, as a scanner server that is off the
// network or overloaded does), next to the reference: `scanimage -L` on the same configuration,
// what asking SANE for its scanners costs by itself. The runs alternate, so that a change of the
// machine's load falls on both alike. The installation is a temporary one (QUORVA), initialised
// by a first start that is not counted.
//
//   start [--runs=5] [--display=:N] [--program=<quorva>]
// The program defaults to the quorva of the same build. The display defaults to $QUORVA_TEST_DISPLAY (tools/services), then $DISPLAY. The slow server
// listens on 127.0.0.77 at SANE's port 6566. Needs xdotool and scanimage.
// Goal: the window within 1 s of the start on a quiet machine, however long SANE takes.
//
// Further rows: the start with records of killed deletes that its pass goes through, next to the
// start without them (the same installation, the runs alternating): 100,000 records of committed
// deletes whose files lie set aside in one folder (made again before each run), 10,000 records of
// the four kinds of bench/main/left_pass_bench.cpp in another, and 50 records in
// 50 folders of a share (bindfs) whose server is stopped. Goal: the window within 1 s with them.
// The share's rows need bindfs and /dev/fuse; without them they are left out.

#include "bench/main/left_records.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kServerAddress = "127.0.0.77";
constexpr int kHoldSeconds = 4;

// A SANE network server that takes every connection and says nothing until it closes it.
class SlowServer {
public:
    bool start()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(6566);
        ::inet_pton(AF_INET, kServerAddress, &a.sin_addr);
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_socket, 16) != 0)
            return false;
        m_thread = std::thread([this] {
            while (!m_stop) {
                const int c = ::accept(m_socket, nullptr, nullptr);
                if (c < 0)
                    continue;
                std::thread([c] {
                    std::this_thread::sleep_for(std::chrono::seconds(kHoldSeconds));
                    ::close(c);
                }).detach();
            }
        });
        return true;
    }
    ~SlowServer()
    {
        m_stop = true;
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    int m_socket = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

bool windowShown(const QProcessEnvironment& env)
{
    QProcess search;
    search.setProcessEnvironment(env);
    search.start("xdotool", {"search", "--onlyvisible", "--name", "^Quorva$"});
    return search.waitForFinished(10000) && search.exitCode() == 0;
}

// Milliseconds from the start of quorva to its mapped main window; -1 when it did not come.
double startToWindow(const QString& program, const QProcessEnvironment& env)
{
    QProcess quorva;
    quorva.setProcessEnvironment(env);
    quorva.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    quorva.start(program, {});
    double ms = -1;
    while (clock.elapsed() < 60000 && quorva.state() != QProcess::NotRunning) {
        if (windowShown(env)) {
            ms = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    quorva.terminate();
    if (!quorva.waitForFinished(30000)) {
        quorva.kill();
        quorva.waitForFinished();
    }
    return ms;
}

double scannerList(const QProcessEnvironment& env)
{
    QProcess scanimage;
    scanimage.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    scanimage.start("scanimage", {"-L"});
    scanimage.waitForFinished(120000);
    return double(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The rows of the start with records of killed deletes, in the installation under `root`.
int leftRecordRows(const QString& program, const QProcessEnvironment& env, const QString& root, int runs)
{
    QDirIterator found(root + "/data", {"*.mdb"}, QDir::Files, QDirIterator::Subdirectories);
    if (!found.hasNext()) {
        std::fprintf(stderr, "start: the installation has no database\n");
        return 1;
    }
    const QString database = found.next();
    const QString many = root + "/left/", share = root + "/share/", kinds = root + "/kinds/";
    QDir().mkpath(many);
    QDir().mkpath(kinds);
    using bench::LeftRecords;
    const std::vector<LeftRecords> fourKinds{{kinds, 4000, 1000, LeftRecords::CommittedKept},
                                             {kinds, 3000, 5000, LeftRecords::SetAside},
                                             {kinds, 1000, 8000, LeftRecords::BeforeRename},
                                             {kinds, 2000, 9000, LeftRecords::CommittedGone}};
    QDir().mkpath(root + "/backing");
    QDir().mkpath(share);
    std::vector<bench::LeftRecords> stopped;
    for (int i = 0; i < 50; ++i) {
        QDir().mkpath(root + QString("/backing/f%1").arg(i));
        stopped.push_back({share + QString("f%1/").arg(i), 1, 200000 + i});
    }
    bench::StoppableShare server(root + "/backing", share);
    if (!server.mounted())
        std::fprintf(stderr, "start: no user-space mount here (bindfs and /dev/fuse): the share's rows are left out\n");
    std::vector<double> without, withMany, withKinds, withStopped;
    for (int r = 0; r < runs; ++r) {
        if (!bench::WriteLeftRecords(database, {}))
            return 1;
        without.push_back(startToWindow(program, env));
        if (!bench::WriteLeftRecords(database, {{many, 100000, 1000}}))
            return 1;
        withMany.push_back(startToWindow(program, env));
        if (!bench::WriteLeftRecords(database, fourKinds))
            return 1;
        withKinds.push_back(startToWindow(program, env));
        if (server.mounted()) {
            server.resume();
            if (!bench::WriteLeftRecords(database, stopped))
                return 1;
            server.stop();
            withStopped.push_back(startToWindow(program, env));
            server.resume();
        }
    }
    bench::WriteLeftRecords(database, {});
    std::printf("%-58s %10.0f\n", "quorva: start to its main window, no left records", median(without));
    std::printf("%-58s %10.0f\n", "quorva: the same with 100,000 left records", median(withMany));
    std::printf("%-58s %10.0f\n", "quorva: the same with 10,000 of four kinds (bench left_pass)", median(withKinds));
    if (!withStopped.empty())
        std::printf("%-58s %10.0f\n", "quorva: the same with 50 folders of a stopped share", median(withStopped));
    std::printf("goal: the window within 1000 ms with left records (%d runs)\n", runs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    QString display = qEnvironmentVariable("QUORVA_TEST_DISPLAY", qEnvironmentVariable("DISPLAY"));
    QString program = QCoreApplication::applicationDirPath() + "/../main/quorva";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--display=", 10) == 0)
            display = QString::fromLocal8Bit(argv[i] + 10);
        else if (std::strncmp(argv[i], "--program=", 10) == 0)
            program = QString::fromLocal8Bit(argv[i] + 10);
    }
    if (display.isEmpty()) {
        std::fprintf(stderr, "start: no X display (--display, QUORVA_TEST_DISPLAY or DISPLAY)\n");
        return 1;
    }
    SlowServer server;
    if (!server.start()) {
        std::fprintf(stderr, "start: %s:6566 cannot be listened on\n", kServerAddress);
        return 1;
    }
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("sane");
    QDir(dir.path()).mkpath("data");
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    if (!write("sane/dll.conf", "net\n") || !write("sane/net.conf", QByteArray("connect_timeout = 30\n") + kServerAddress + "\n")
        || !write("answers.txt", "ok\n")) {
        std::fprintf(stderr, "start: the temporary folder cannot be written\n");
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("SANE_CONFIG_DIR", dir.filePath("sane"));
    env.insert("QUORVA", dir.filePath("data"));
    env.insert("QUORVA_ANSWERS", dir.filePath("answers.txt"));

    if (startToWindow(program, env) < 0) {   // the first start makes the settings and the database
        std::fprintf(stderr, "start: quorva showed no window on %s\n", qPrintable(display));
        return 1;
    }
    std::vector<double> ours, reference;
    for (int r = 0; r < runs; ++r) {
        reference.push_back(scannerList(env));
        ours.push_back(startToWindow(program, env));
        if (ours.back() < 0) {
            std::fprintf(stderr, "start: quorva showed no window on %s\n", qPrintable(display));
            return 1;
        }
    }
    std::printf("%-58s %10s\n", "row (median of runs)", "ms");
    std::printf("%-58s %10.0f\n", "quorva: start to its main window", median(ours));
    std::printf("%-58s %10.0f\n", "reference: scanimage -L (SANE's own answer)", median(reference));
    std::printf("goal: the window within 1000 ms of the start on a quiet machine (%d runs, server holding %d s)\n", runs,
                kHoldSeconds);
    return leftRecordRows(program, env, dir.path(), runs);
}
