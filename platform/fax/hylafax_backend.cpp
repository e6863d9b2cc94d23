#include "platform/fax/hylafax_backend.h"
#include "platform/door/no_foreign_links.h"

#include "platform/fax/fax_ticket.h"
#include "platform/fax/spool_backend.h"
#include "platform/door/door_folder.h"
#include "platform/door/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace fax {
namespace {

constexpr int kTimeLimitMs = 30000;
// faxstat takes its job format from the .hylarc of its home folder: it is run with the register
// folder as its home, whose .hylarc asks for these fields (the status last: it may hold "|").
constexpr char kJobFormat[] = "JobFmt: \"%j|%a|%e|%P|%t|%r|%s\"\n";
constexpr int kJobFields = 7;
// A job removed before it was done reaches the server's done queue a moment later.
constexpr int kAbortedTries = 20;
constexpr int kAbortedWaitMs = 150;
// Pages longer than a letter page (11 inches, with room for rounding) go as legal pages.
constexpr double kLetterInches = 11.1;

// "3:5" (pages sent : pages in all) or "2/3" (tries done / tries allowed): the two numbers.
std::pair<int, int> pairOf(const QString& text)
{
    const QStringList parts = text.split(QRegularExpression("[:/]"));
    return {parts.value(0).trimmed().toInt(), parts.value(1).trimmed().toInt()};
}

// A job id of the server: digits only, so that it never reads as an option or a path.
bool isJobId(const QString& id)
{
    static const QRegularExpression digits("^\\d{1,12}$");
    return digits.match(id).hasMatch();
}

// What the server's one-letter job state means.
QString stateText(const QString& state)
{
    static const std::pair<const char*, const char*> states[] = {
        {"T", "Suspended"}, {"P", "Waiting for its time to send"}, {"S", "Sleeping until its next try"},
        {"B", "Blocked by another call to the same number"}, {"W", "Waiting for a free modem"},
        {"R", "Being sent"}, {"D", "Sent"}, {"F", "Failed"}};
    for (const auto& [letter, text] : states)
        if (state == letter)
            return text;
    return "Unknown state " + state;
}

// An address the server can mail to: no blanks, no brackets or quotes, at most one "@" with
// something on both sides, not an option.
bool isMailAddress(const QString& address)
{
    static const QRegularExpression plain("^[^\\s<>()\",;:\\\\@-][^\\s<>()\",;:\\\\@]*(@[^\\s<>()\",;:\\\\@]+)?$");
    return plain.match(address).hasMatch();
}

// The account the programs run under, which the server mails at its own host.
QString loginName()
{
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

HylafaxBackend::HylafaxBackend(const QString& server, const QString& registerFolder, const QString& programFolder,
                               const QString& notifyAddress)
    : m_server(server), m_register(registerFolder), m_programs(programFolder), m_notify(notifyAddress.trimmed())
{
}

QString HylafaxBackend::program(const QString& name) const
{
    if (!m_programs.isEmpty())
        return QDir(m_programs).filePath(name);
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? name : found;
}

HylafaxBackend::Run HylafaxBackend::run(const QString& name, const QStringList& arguments, const QString& home) const
{
    Run r;
    QProcess process;
    if (!home.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        process.setProcessEnvironment(env);
    }
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program(name), arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(kTimeLimitMs))
        return r;
    r.started = true;
    if (!process.waitForFinished(kTimeLimitMs)) {
        process.kill();
        process.waitForFinished(1000);
        r.output = name + " did not finish in time";
        return r;
    }
    r.output = QString::fromLocal8Bit(process.readAll());
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return r;
}

QStringList HylafaxBackend::detectDevices()
{
    m_detected = true;
    m_devices.clear();
    m_modemStatus.clear();
    m_noDevice.clear();
    const Run r = run("faxstat", {"-h", m_server});
    if (!r.started) {
        m_noDevice = "The HylaFAX server " + m_server + " cannot be asked: faxstat cannot be started.";
        return m_devices;
    }
    // faxstat ends with 0 also when it cannot reach the server; a server that answers names its
    // scheduler first
    if (r.exitCode != 0 || !r.output.contains("HylaFAX scheduler")) {
        const QString said = r.output.trimmed().section('\n', 0, 0);
        m_noDevice = "The HylaFAX server " + m_server + " does not answer" + (said.isEmpty() ? "." : ": " + said);
        return m_devices;
    }
    // "Modem ttyS0 (+1.555.0100): Running and idle"
    static const QRegularExpression modem("^Modem\\s+(\\S+)[^:]*:\\s*(.*)$");
    for (const QString& line : r.output.split('\n')) {
        const QRegularExpressionMatch m = modem.match(line.trimmed());
        if (m.hasMatch()) {
            m_devices << m.captured(1);
            m_modemStatus << m.captured(2);
        }
    }
    if (m_devices.isEmpty())
        m_noDevice = "The HylaFAX server " + m_server + " offers no modem.";
    return m_devices;
}

QString HylafaxBackend::deviceStatus(int device)
{
    devices();
    return m_modemStatus.value(device);
}

QStringList HylafaxBackend::sendArguments(const Submission& job) const
{
    const SendValues& v = job.values;
    QString name = v.toName;
    name.remove('@');
    QStringList args{"-n", "-h", m_server};
    // The pages are drawn at their own resolution and length: fine pages go in fine mode, and the
    // server is told the page size rather than falling back to its own default (A4).
    args << (job.linesPerInch >= 150 ? "-m" : "-l");
    args << "-s" << (job.pageInches > kLetterInches ? "us-leg" : "na-let");
    // The sender's identity is also where the server mails its notices: a name alone would
    // become "<name>@<host>", so the address goes with it.
    const QString address = isMailAddress(m_notify) ? m_notify : loginName();
    QString sender = v.fromName;
    sender.remove(QRegularExpression("[<>()\",;:\\\\@\\x00-\\x1f]"));
    sender = sender.simplified();
    if (isMailAddress(address))
        args << "-f" << (sender.isEmpty() ? address : sender + " <" + address + ">");
    const std::pair<const char*, QString> texts[] = {
        {"-x", v.toCompany}, {"-r", v.subject}, {"-c", v.message}, {"-S", v.stationId}};
    for (const auto& [option, value] : texts)
        if (!value.isEmpty())
            args << option << value;
    if (v.retries > 0)
        args << "-t" << QString::number(v.retries + 1);
    if (v.retryInterval > 0)
        args << "-I" << QString("%1min").arg(v.retryInterval);
    // sendfax takes the options of a destination before it: -d comes last
    args << "-d" << (name.isEmpty() ? v.toFaxNumber : name + "@" + v.toFaxNumber);
    if (!job.coverFile.isEmpty())
        args << job.coverFile;
    if (!job.jobFile.isEmpty())
        args << job.jobFile;
    return args;
}

Result HylafaxBackend::submit(const Submission& job)
{
    if (!isDialString(job.values.toFaxNumber))
        return Result::failure("Not a fax number: " + job.values.toFaxNumber);
    if (job.jobFile.isEmpty() && job.coverFile.isEmpty())
        return Result::failure("Nothing to send");
    const Run r = run("sendfax", sendArguments(job));
    if (!r.started)
        return Result::failure("sendfax cannot be started");
    // "request id is 17 (group id 17) for host localhost (2 files)"
    static const QRegularExpression request("request id is (\\d+)", QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = request.match(r.output);
    if (r.exitCode != 0 || !m.hasMatch())
        return Result::failure("sendfax: " + r.output.trimmed());
    const QString id = m.captured(1);
    if (!isJobId(id))
        return Result::failure("sendfax: " + r.output.trimmed());
    // The register keeps what the server does not: the values and the job file.
    FaxItem item;
    item.id = id;
    item.values = job.values;
    item.submitted = QDateTime::currentDateTime();
    item.pages = job.pages + (job.coverFile.isEmpty() ? 0 : 1);
    if (sys::DoorFolder::make(m_register).ok()) {
        const QDir reg(m_register);
        sys::removeFile(reg.filePath(id + ".fmf"));
        if (!job.jobFile.isEmpty())
            sys::copyNoForeignLinks(job.jobFile, reg.filePath(id + ".fmf"));
        detail::writeTicket(reg.filePath(id + ".json"), item);
    }
    return Result::success(id);
}

QList<FaxItem> HylafaxBackend::items(Queue q)
{
    QList<FaxItem> list;
    const bool done = q == Queue::Sent || q == Queue::Failed;
    if (!sys::DoorFolder::make(m_register).ok())
        return list;
    const QString rc = QDir(m_register).filePath(".hylarc");
    if (sys::readNoForeignLinks(rc, nullptr, 4096) != kJobFormat)
        sys::replaceFile(rc, kJobFormat);
    const Run r = run("faxstat", {"-h", m_server, done ? "-d" : "-s"}, m_register);
    if (!r.started || r.exitCode != 0)
        return list;
    const QDir reg(m_register);
    for (const QString& line : r.output.split('\n')) {
        const QStringList f = line.trimmed().split('|');
        if (f.size() < kJobFields || !isJobId(f[0].trimmed()))
            continue;
        const QString state = f[1].trimmed();
        Queue in = Queue::Pending;
        if (done)
            in = state == "D" ? Queue::Sent : Queue::Failed;
        else if (state == "R")
            in = Queue::Sending;
        if (in != q)
            continue;
        const QString id = f[0].trimmed();
        FaxItem item = detail::readTicket(reg.filePath(id + ".json")).value_or(FaxItem{});
        item.id = id;
        item.queue = q;
        if (item.values.toFaxNumber.isEmpty())
            item.values.toFaxNumber = f[2].trimmed();
        // The server counts the pages only once it has prepared the job for a modem; until then
        // the register knows them.
        const auto [sent, total] = pairOf(f[3]);
        item.pagesSent = sent;
        if (total > 0)
            item.pages = total;
        item.tries = pairOf(f[4]).first;
        item.resolution = f[5].trimmed();
        // The server's words for the job's last failure, or else what its state means.
        item.status = f.mid(kJobFields - 1).join('|').trimmed();
        if (item.status.isEmpty())
            item.status = stateText(state);
        if (QFileInfo::exists(reg.filePath(id + ".fmf")))
            item.jobFile = reg.filePath(id + ".fmf");
        list << item;
    }
    return list;
}

Result HylafaxBackend::remove(const FaxItem& item)
{
    if (!isJobId(item.id))
        return Result::failure("No fax job " + item.id);
    const Run r = run("faxrm", {"-h", m_server, item.id});
    if (!r.started || r.exitCode != 0)
        return Result::failure("faxrm: " + r.output.trimmed());
    // A job removed before it was done goes on to the server's done queue as an aborted fax: it
    // is removed from there too, so that a deleted fax is gone.
    if (item.queue == Queue::Pending || item.queue == Queue::Sending) {
        for (int i = 0; i < kAbortedTries; ++i) {
            const Run again = run("faxrm", {"-h", m_server, item.id});
            if (!again.started || again.output.contains("doneq") || again.output.contains("does not exist"))
                break;
            QThread::msleep(kAbortedWaitMs);
        }
    }
    const QDir reg(m_register);
    sys::removeFile(reg.filePath(item.id + ".json"));
    sys::removeFile(reg.filePath(item.id + ".fmf"));
    return Result::success(item.id);
}

QStringList Backend::devices()
{
    if (!m_detected)
        detectDevices();
    return m_devices;
}

std::unique_ptr<Backend> openBackend(const BackendConfig& config)
{
    if (config.server.trimmed().isEmpty())
        return std::make_unique<SpoolBackend>(config.spoolFolder);
    return std::make_unique<HylafaxBackend>(config.server.trimmed(), QDir(config.spoolFolder).filePath("hylafax"),
                                            config.programFolder, config.notifyAddress);
}

} // namespace fax
