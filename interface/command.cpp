// Decoding of the interface command: the command string or command file, the saved command and
// the command values.

#include "interface/command.h"
#include "common/cp1252.h"
#include "common/error_frame.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/program_defaults.h"
#include "common/settings_file.h"
#include "interface/interface_state.h"
#include "platform/door/door_folder.h"
#include "platform/door/no_foreign_links.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <optional>

namespace mdlInterface {
namespace {

QString& commandLineText()
{
    static QString text;
    static const bool resets = [] {
        addProcessStateReset([] { commandLineText().clear(); });
        return true;
    }();
    (void)resets;
    return text;
}

// The first line of the saved command; "" when the file is missing or empty.
QString readSavedCommand()
{
    const QString path = sys::nativePath(SavedCommandPath());
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return {};
    QString why;
    const std::optional<QByteArray> bytes = sys::readNoForeignLinks(path, &why, qint64(1) << 20);
    if (!bytes)
        throw RunError(rt::PermissionDenied, "Can't read " + SavedCommandPath() + ": " + why);
    QByteArray line = bytes->left(bytes->indexOf('\n') + 1);
    if (!bytes->contains('\n'))
        line = *bytes;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return CleanCommandText(cp1252::decode(line));
}

void writeSavedCommand(const QString& command)
{
    QString error;
    if (!sys::replaceFile(sys::nativePath(SavedCommandPath()), cp1252::encode(command) + "\r\n", &error, sys::NewFile::Private))
        throw RunError(rt::PathFileAccess, error);
}

// Copies of W: the numeric value rounded half to even, at least 1. A value outside the 16-bit
// range throws RunError 6 (overflow): it is never held to a count that would still print.
qint16 copiesOf(const QString& text)
{
    return std::max<qint16>(mdlCommon::ToInt16(text), 1);
}

// The command string of a command file's text, starting with X "Y" (no saved command merged) and
// Z "Y".
QString commandOfText(const QString& text)
{
    QString built = "\"XY\"ZY";
    for (QString line : mdlCommon::SettingsLines(text)) {
        line = CleanCommandText(line);
        const qsizetype eq = line.indexOf('=');
        // an item line holds "=" after its first and before its last character
        if (eq < 1 || eq >= line.size() - 1)
            continue;
        QString value = line.mid(eq + 1);
        AddCommand(line.left(eq), value, built);
    }
    return built;
}

// The command file a command line names: the line without its trace switch, when that is no
// command string (a command string begins with an item: a double quote and a letter). None for a
// command string, and for a line with nothing but the switch (the saved command runs again).
std::optional<QString> commandFilePath(const QString& commandLine)
{
    QString rest = commandLine;
    if (const qsizetype at = rest.indexOf(QLatin1String("/d=")); at >= 0) {
        const qsizetype end = rest.indexOf(' ', at);
        rest.remove(at, end < 0 ? rest.size() - at : end - at);
    }
    rest = rest.trimmed();
    if (rest.isEmpty() || (rest.size() > 1 && rest.at(0) == '"' && rest.at(1).isLetter() && rest.at(1).unicode() < 128))
        return std::nullopt;
    return rest;
}

bool needsImageList(const QString& job) { return job == "FAX" || job == "PRINT" || job == "EMAIL" || job == "VIEW"; }

} // namespace

const QList<CommandLetter>& CommandLetters()
{
    static const QList<CommandLetter> letters = {
        {'A', "EmailToAddress"}, {'B', "EmailFromAddress"}, {'C', "ToCompany"}, {'D', "Order"},
        {'E', "PartDesc"},       {'F', "ToFaxNo"},          {'G', "Tag"},       {'H', "Heat"},
        {'I', "ImgNum"},         {'J', "Job"},              {'K', "UserMessage"}, {'L', "LineNum"},
        {'M', "Mfg"},            {'N', "Invoice"},          {'O', "PO"},        {'P', "Part"},
        {'Q', "Quantity"},       {'R', "FromName"},         {'S', "Message"},   {'T', "ToName"},
        {'U', "CustPO"},         {'V', "Vend"},             {'W', "Copies"},    {'X', ""},
        {'Y', "Pages"},          {'Z', "Respond"},
    };
    return letters;
}

void SetCommandLine(const QString& commandLine) { commandLineText() = commandLine; }
const QString& CommandLine() { return commandLineText(); }

QString SavedCommandPath() { return g.AppPath + g.App.EXEName + ".INP"; }

QString CleanCommandText(QString text)
{
    for (QChar& c : text)
        if (c == '\r' || c == '\n' || c == QChar(0))
            c = ' ';
    return text;
}

QString NormalisedCommand(const QString& command)
{
    QString out;
    QString seen;
    qsizetype at = command.indexOf('"');
    while (at >= 0 && at + 1 < command.size()) {
        const qsizetype next = command.indexOf('"', at + 1);
        const QString item = command.mid(at, next < 0 ? -1 : next - at);
        if (item.size() < 2) {   // a double quote with no letter before the next one
            at = next;
            continue;
        }
        const QChar letter = item.at(1).toUpper();
        if (!seen.contains(letter)) {
            seen += letter;
            out += item;
        }
        at = next;
    }
    return out;
}

bool AddCommand(const QString& name, QString& value, QString& command)
{
    bool grew = false;
    mdlCommon::Procedure p("AddCommand", {name, value});
    p.run([&] {
        const qsizetype before = command.size();
        const QString upper = name.toUpper();
        for (const CommandLetter& l : CommandLetters())
            if (!l.keyword.isEmpty() && l.keyword.toUpper() == upper)
                mdlCommon::PutArg(command, QString(l.letter), value);
        grew = command.size() > before;
    });
    return grew;
}

bool BuildCommand(QString& command)
{
    mdlCommon::Procedure p("BuildCommand", {command});
    return p.run([&] {
        const QString path = command;
        p.step("Reading command file " + path);
        QString text;
        try {
            text = mdlCommon::ReadSettingsText(path, "command file");
        } catch (const RunError& e) {
            // No job runs: the order system learns why from the status.
            g.StatusMessage = "Error - " + e.description;
            throw;
        }
        gi.CommandFile = path;
        command = commandOfText(text);
    });
}

QString JobOfCommandFile(const QString& commandLine)
{
    const std::optional<QString> path = commandFilePath(CleanCommandText(commandLine));
    if (!path)
        return {};
    try {
        return mdlCommon::GetArg(commandOfText(mdlCommon::ReadSettingsText(*path)), "J").toUpper();
    } catch (const RunError&) {
        return {};
    }
}

bool JobOpensWindows(const QString& job)
{
    return job == "PRINT" || job == "FAX" || job == "EMAIL" || job == "VIEW" || job == "RESCN" || job == "SCAN";
}

bool GetCommand(bool searchAlways)
{
    using mdlCommon::GetArg;
    bool decoded = false;
    mdlCommon::Procedure p("GetCommand", {searchAlways});
    p.run([&] {
        const bool searchAllowed = searchAlways || !mdlCommon::IsTrue(mdlCommon::GetIni(g.IniFile, "Info", "DontCheckMissing"));

        p.step("Reading the command");
        QString command = CleanCommandText(CommandLine());
        // A command file that is not there, is no regular file or cannot be read runs nothing: its
        // path is no command, and the saved command is neither merged nor rewritten.
        if (const std::optional<QString> file = commandFilePath(command)) {
            command = *file;
            if (!BuildCommand(command))
                return;
        }

        p.step("Merging the saved command " + SavedCommandPath());
        // The saved command is replaced whole; a command with X "Y" merges none of it, and leaves
        // none behind when its own cannot be saved.
        const bool merged = GetArg(command, "X") != "Y";
        if (merged)
            command += readSavedCommand();
        try {
            writeSavedCommand(NormalisedCommand(command));
        } catch (const RunError&) {
            if (!merged)
                sys::removeFile(sys::nativePath(SavedCommandPath()));
            throw;
        }

        p.step("Reading the command values");
        gi.CmdJob = GetArg(command, "J").toUpper();
        gi.CmdMessage = GetArg(command, "S");
        gi.CmdFromName = GetArg(command, "R");
        mdlCommon::ReadMessageString(command);
        gi.CmdToFaxNo = GetArg(command, "F");
        gi.CmdToName = GetArg(command, "T");
        gi.CmdMfg = GetArg(command, "M");
        gi.CmdVend = GetArg(command, "V");
        gi.CmdPO = GetArg(command, "O");
        SetCurImageNum(GetArg(command, "I"));
        gi.CmdEmailFromAddress = GetArg(command, "B");
        gi.CmdEmailToAddress = GetArg(command, "A");
        g.Copies = copiesOf(GetArg(command, "W"));
        gi.CmdRespond = GetArg(command, "Z") == "Y";

        if (needsImageList(gi.CmdJob)) {
            if (searchAllowed && ImageNumberValue(gi.CurImageNum) < 1) {
                p.step("Searching for the record's documents");
                FindImages();
                SetCurImageNum(gi.JobImageList.value(0));
            } else {
                gi.JobImageList = {gi.CurImageNum};
                gi.ImagesSearched = false;
            }
        }

        p.step("Reading the defaults");
        mdlCommon::GetDefaultsFromQuorvaINI();
        gi.LastMessage = mdlCommon::GetIni(g.IniFile, "Interface", "LastMessage");
        gi.CmdPages = GetArg(command, "Y");
        if (gi.CmdPages.isEmpty())
            gi.CmdPages = g.DefaultPages.isEmpty() ? QString("All") : g.DefaultPages;
        decoded = true;
    });
    return decoded;
}

} // namespace mdlInterface
