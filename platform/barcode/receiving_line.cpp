// The receiving-line clients: the empty one and the outside program.
#include "platform/barcode/receiving_line.h"
#include "platform/sys/cp1252.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <limits>

namespace barcode {
namespace {

// Applied to the start and to the answer separately, so one call can block for about two minutes
// before it gives up.
constexpr int kProgramTimeoutMs = 60000;

class EmptyClient : public ReceivingLineClient {
public:
    // Succeeds with blank details, so a lookup without a client is no error. PO, Rcp, Ln and Tag
    // keep their values.
    bool Lookup() override
    {
        Heat.clear();
        Part.clear();
        Vendor.clear();
        Mfg.clear();
        return true;
    }
    bool LinkImage() override
    {
        LastError = "No receiving-line client is set up ([Data] KZRClient): the line was not linked.";
        return false;
    }
};

// Runs the program once per call, with the verb as first argument and the line's fields after it.
// A lookup reads name=value lines from standard output, while a link needs only the exit code.
class ProgramClient : public ReceivingLineClient {
public:
    explicit ProgramClient(QString program) : m_program(std::move(program)) {}

    bool Lookup() override
    {
        QString output;
        if (!run({"lookup", PO, QString::number(Rcp), QString::number(Ln), QString::number(Tag)}, output))
            return false;
        // The fields change only when the whole answer was understood.
        struct {
            // Starts from the current keys, so an answer that omits PO, Rcp, Ln or Tag leaves them
            // alone, whereas an omitted Heat, Part, Vendor or Mfg becomes empty.
            QString PO;
            qint16 Rcp, Ln, Tag;
            QString Heat, Part, Vendor, Mfg;
        } next{PO, Rcp, Ln, Tag, {}, {}, {}, {}};
        for (QString line : output.split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            const qsizetype eq = line.indexOf('=');
            // Skips lines without an equals sign and lines with nothing before it.
            if (eq <= 0)
                continue;
            const QString name = line.left(eq).trimmed().toLower();
            // Only the name is trimmed, and only the first equals sign splits: "Heat = A=1" gives
            // the name "heat" and the value " A=1" with its leading blank. If a name is repeated,
            // the last one counts.
            const QString value = line.mid(eq + 1);
            if (name == "po")
                next.PO = value;
            else if (name == "heat")
                next.Heat = value;
            else if (name == "part")
                next.Part = value;
            else if (name == "vendor")
                next.Vendor = value;
            else if (name == "mfg")
                next.Mfg = value;
            else if (name == "rcp" || name == "ln" || name == "tag") {
                bool ok = false;
                const int n = value.trimmed().toInt(&ok);
                // 40000 parses as an int but does not fit a qint16, so the range is tested before
                // the cast below.
                if (!ok || n < std::numeric_limits<qint16>::min() || n > std::numeric_limits<qint16>::max()) {
                    LastError = QString("The receiving-line client gave %1=%2, which is not a number from -32768 "
                                        "to 32767.").arg(line.left(eq).trimmed(), value);
                    return false;
                }
                (name == "rcp" ? next.Rcp : name == "ln" ? next.Ln : next.Tag) = qint16(n);
            }
        }
        PO = next.PO;
        Rcp = next.Rcp;
        Ln = next.Ln;
        Tag = next.Tag;
        Heat = next.Heat;
        Part = next.Part;
        Vendor = next.Vendor;
        Mfg = next.Mfg;
        return true;
    }

    bool LinkImage() override
    {
        QString output;
        return run({"link", PO, QString::number(Rcp), QString::number(Ln), QString::number(Tag),
                    QString::number(ImageNumber)},
                   output);
    }

private:
    // Runs the program with the arguments; false with LastError when it could not be run or
    // reported a failure.
    bool run(const QStringList& arguments, QString& output)
    {
        // Keeps the message of an earlier failure from outliving a run that succeeds.
        LastError.clear();
        // makeReceivingLineClient passes an empty program when it finds none, so the failure shows
        // at the first lookup or link, not at creation.
        if (m_program.isEmpty()) {
            LastError = QString("The receiving-line client program \"%1\" was found neither in the program folder "
                                "nor on the path.").arg(ClientName);
            return false;
        }
        QProcess process;
        process.setProgram(m_program);
        process.setArguments(arguments);
        // A program that reads its input gets end of file at once instead of waiting for it until
        // the timeout.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start();
        if (!process.waitForStarted(kProgramTimeoutMs)) {
            LastError = QString("The receiving-line client \"%1\" could not be started: %2")
                            .arg(ClientName, process.errorString());
            return false;
        }
        if (!process.waitForFinished(kProgramTimeoutMs)) {
            process.kill();
            // Waits for the killed process to end before the QProcess object is destroyed.
            process.waitForFinished();
            LastError = QString("The receiving-line client \"%1\" did not answer.").arg(ClientName);
            return false;
        }
        // Decoded before the exit code is tested, because on failure the same output serves as the
        // error message. Standard error comes next, then a general text with the exit code.
        output = cp1252::decode(process.readAllStandardOutput());
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            QString message = output.trimmed();
            if (message.isEmpty())
                message = cp1252::decode(process.readAllStandardError()).trimmed();
            if (message.isEmpty())
                message = QString("The receiving-line client \"%1\" failed (exit code %2).")
                              .arg(ClientName)
                              .arg(process.exitCode());
            LastError = message;
            return false;
        }
        return true;
    }

    QString m_program;
};

} // namespace

std::unique_ptr<ReceivingLineClient> makeReceivingLineClient(const QString& name, const QString& programFolder)
{
    std::unique_ptr<ReceivingLineClient> client;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        client = std::make_unique<EmptyClient>();
    } else {
        // Only a program name: a path in the setting would choose a program outside both places.
        QString program;
        // A name with a slash or backslash skips both searches and leaves the program empty, so
        // the client is still made but its calls fail with LastError.
        if (!trimmed.contains('/') && !trimmed.contains('\\')) {
            // The program folder is searched first and wins over a program of the same name on the
            // path.
            if (!programFolder.isEmpty())
                program = QStandardPaths::findExecutable(trimmed, {programFolder});
            if (program.isEmpty())
                program = QStandardPaths::findExecutable(trimmed);
        }
        client = std::make_unique<ProgramClient>(program);
    }
    // Set here because the constructors do not take it; run() quotes it in its messages.
    client->ClientName = name;
    return client;
}

} // namespace barcode
