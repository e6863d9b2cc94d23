#include "platform/fax/hylafax_backend.h"
#include "platform/fax/fax_ticket.h"
#include "platform/fax/spool_backend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace fax {
namespace {

constexpr int kTimeLimitMs = 30000;
// faxstat takes its job format from the .hylarc of its home folder: it is run with the register
// folder as its home, whose .hylarc asks for these fields.
constexpr char kJobFormat[] = "JobFmt: \"%j|%a|%e|%P|%t|%s\"\n";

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

} // namespace

HylafaxBackend::HylafaxBackend(const QString& server, const QString& registerFolder, const QString& programFolder)
    : m_server(server), m_register(registerFolder), m_programs(programFolder)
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
    const Run r = run("faxstat", {"-h", m_server});
    if (!r.started || r.exitCode != 0)
        return m_devices;
    // "Modem ttyS0 (+1.555.0100): Running and idle"
    static const QRegularExpression modem("^Modem\\s+(\\S+)[^:]*:\\s*(.*)$");
    for (const QString& line : r.output.split('\n')) {
        const QRegularExpressionMatch m = modem.match(line.trimmed());
        if (m.hasMatch()) {
            m_devices << m.captured(1);
            m_modemStatus << m.captured(2);
        }
    }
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
    const std::pair<const char*, QString> texts[] = {
        {"-x", v.toCompany}, {"-f", v.fromName}, {"-r", v.subject}, {"-c", v.message}, {"-S", v.stationId}};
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
    if (QDir().mkpath(m_register)) {
        const QDir reg(m_register);
        QFile::remove(reg.filePath(id + ".fmf"));
        if (!job.jobFile.isEmpty())
            QFile::copy(job.jobFile, reg.filePath(id + ".fmf"));
        detail::writeTicket(reg.filePath(id + ".json"), item);
    }
    return Result::success(id);
}

QList<FaxItem> HylafaxBackend::items(Queue q)
{
    QList<FaxItem> list;
    const bool done = q == Queue::Sent || q == Queue::Failed;
    if (!QDir().mkpath(m_register))
        return list;
    const QString rc = QDir(m_register).filePath(".hylarc");
    if (QFile f(rc); !f.exists() && f.open(QIODevice::WriteOnly))
        f.write(kJobFormat);
    const Run r = run("faxstat", {"-h", m_server, done ? "-d" : "-s"}, m_register);
    if (!r.started || r.exitCode != 0)
        return list;
    const QDir reg(m_register);
    for (const QString& line : r.output.split('\n')) {
        const QStringList f = line.trimmed().split('|');
        if (f.size() < 6 || !isJobId(f[0].trimmed()))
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
        std::tie(item.pagesSent, item.pages) = pairOf(f[3]);
        item.tries = pairOf(f[4]).first;
        item.status = f.mid(5).join('|').trimmed();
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
    // A job removed before it was done goes on to the server's done queue as a failed fax: its
    // register entry goes only with it.
    if (item.queue == Queue::Sent || item.queue == Queue::Failed) {
        const QDir reg(m_register);
        QFile::remove(reg.filePath(item.id + ".json"));
        QFile::remove(reg.filePath(item.id + ".fmf"));
    }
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
                                            config.programFolder);
}

} // namespace fax
