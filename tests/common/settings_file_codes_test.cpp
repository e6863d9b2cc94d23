// The settings files' text codes and line ends: UTF-8 with its mark, Windows-1252 without one,
// UTF-16 of either byte order, LF or CR LF, kept as the file has them through reads and writes.

#include "common/process_state.h"
#include "common/settings_file.h"
#include "tests/common/settings_file_share.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace mdlCommon;

// A file that starts with the UTF-8 byte-order mark is UTF-8 text, read and written back so; a file
// whose lines end with LF alone keeps them. Both access paths.
TEST(SettingsFile, AFileKeepsItsCodeAndItsLineEnds)
{
    SharedInstallation inst;
    const QString city = QString::fromUtf8("Düsseldorf");
    const QString other = QString::fromUtf8("Łódź €");   // not all of it in Windows-1252
    for (const bool network : {false, true}) {
        const QString name = network ? networkName(inst, "order.cmd") : inst.path("order.cmd");
        const std::string what = name.toStdString();
        const QString path = inst.writeFile("order.cmd", "\xEF\xBB\xBF[Command]\r\nHeat=" + city.toUtf8() + "\r\nJob=ADD\r\n");
        EXPECT_EQ(GetIni(name, "Command", "Heat"), city) << what;
        EXPECT_EQ(ReadSettingsText(name), "[Command]\r\nHeat=" + city + "\r\nJob=ADD\r\n") << what;
        EXPECT_TRUE(PutIni(name, "Return", "Path", other)) << what;
        const QByteArray after = Installation::readFile(path);
        EXPECT_TRUE(after.startsWith("\xEF\xBB\xBF[Command]\r\nHeat=" + city.toUtf8() + "\r\n")) << what;
        EXPECT_TRUE(after.contains("Path=" + other.toUtf8() + "\r\n")) << what;
        EXPECT_EQ(GetIni(name, "Return", "Path"), other) << what;

        // without the mark: Windows-1252 as ever
        inst.writeFile("order.cmd", "[Command]\r\nHeat=D\xFCsseldorf\r\n");
        EXPECT_EQ(GetIni(name, "Command", "Heat"), city) << what;
        EXPECT_TRUE(PutIni(name, "Return", "Path", "x"));
        EXPECT_TRUE(Installation::readFile(path).startsWith("[Command]\r\nHeat=D\xFCsseldorf\r\n")) << what;

        // LF line ends stay LF
        inst.writeFile("order.cmd", "[Command]\nJob=PATH\nImgNum=5\n");
        EXPECT_TRUE(PutIni(name, "Return", "Path", "/srv/a.tif")) << what;
        const QByteArray lf = Installation::readFile(path);
        EXPECT_FALSE(lf.contains('\r')) << what << "\n" << lf.toStdString();
        EXPECT_TRUE(lf.contains("\nPath=/srv/a.tif\n")) << what;
        EXPECT_EQ(GetIni(name, "Return", "Path"), "/srv/a.tif") << what;
    }
}

// A write that says the file holds the value leaves a file that holds it and that the readers still
// take: a value the file's code cannot hold, and a file that a write would take past the size the
// readers take. Both access paths.
TEST(SettingsFile, AWriteThatSaysItWroteLeavesAFileThatHoldsTheValue)
{
    SharedInstallation inst;
    const QByteArray start = "[Info]\r\nA=1\r\nPad=";
    const QByteArray atTheLimit = start + QByteArray(int(kSettingsFileLimit) - start.size() - 2, 'p') + "\r\n";
    const struct {
        QByteArray content;
        QString value;
    } cases[] = {
        {"[Info]\r\nA=1\r\n", QString::fromUtf8("Łódź")},   // no byte-order mark: Windows-1252
        {atTheLimit, "1"},
    };
    for (const bool network : {false, true})
        for (const auto& c : cases) {
            const QString name = network ? networkName(inst, "job.ini") : inst.path("job.ini");
            inst.writeFile("job.ini", c.content);
            const std::string what = name.toStdString() + " " + std::to_string(c.content.size());
            ScriptedPrompter boxes;
            boxes.allowDefaults();
            const bool said = PutIni(name, "Info", "B", c.value);
            EXPECT_EQ(said, GetIni(name, "Info", "B") == c.value) << what;
            EXPECT_EQ(GetIni(name, "Info", "A"), "1") << what;
            resetProcessState();
        }
}

// A file with the UTF-8 mark that also holds bytes that are no UTF-8 (a line another program
// added in Windows-1252): a write of one key leaves every other line's bytes as they were.
TEST(SettingsFile, AWriteLeavesTheOtherLinesBytesAsTheyWere)
{
    SharedInstallation inst;
    for (const bool network : {false, true}) {
        const QString name = network ? networkName(inst, "order.cmd") : inst.path("order.cmd");
        const QString path = inst.writeFile("order.cmd", "\xEF\xBB\xBF[Command]\r\nNote=caf\xE9 cr\xE8me\r\nJob=ADD\r\n");
        EXPECT_TRUE(PutIni(name, "Return", "Path", "/srv/a.tif"));
        EXPECT_TRUE(Installation::readFile(path).startsWith("\xEF\xBB\xBF[Command]\r\nNote=caf\xE9 cr\xE8me\r\nJob=ADD\r\n"))
            << name.toStdString() << "\n" << Installation::readFile(path).toHex(' ').toStdString();
    }
}

// A file that starts with a UTF-16 byte-order mark (as Windows editors save "Unicode") is UTF-16
// text of that byte order: read so, and written back so with its mark and its own line ends, the
// other lines' bytes as they were; a value beyond Windows-1252 (one outside the 16-bit plane too)
// is written and read back. Both access paths.
TEST(SettingsFile, AUtf16FileIsReadAndWrittenInItsOwnCodeAndOrder)
{
    SharedInstallation inst;
    const QString city = QString::fromUtf8("Łódź");
    const QString other = QString::fromUtf8("Κατερίνη € \U0001D11E");
    const struct {
        const char* what;
        QStringConverter::Encoding code;
        QString end;
    } cases[] = {
        {"UTF-16 LE, CR LF", QStringConverter::Utf16LE, "\r\n"},
        {"UTF-16 BE, CR LF", QStringConverter::Utf16BE, "\r\n"},
        {"UTF-16 BE, LF", QStringConverter::Utf16BE, "\n"},
        {"UTF-16 LE, CR", QStringConverter::Utf16LE, "\r"},
    };
    for (const bool network : {false, true})
        for (const auto& c : cases) {
            const QString name = network ? networkName(inst, "order.cmd") : inst.path("order.cmd");
            SCOPED_TRACE(std::string(c.what) + " " + name.toStdString());
            QStringEncoder encode(c.code, QStringConverter::Flag::WriteBom);
            const QString text = "[Command]" + c.end + "Heat=" + city + c.end + "Job=ADD" + c.end;
            const QByteArray before = encode(text);
            ASSERT_TRUE(before.startsWith(c.code == QStringConverter::Utf16LE ? "\xFF\xFE" : "\xFE\xFF"));
            const QString path = inst.writeFile("order.cmd", before);

            EXPECT_EQ(GetIni(name, "Command", "Heat"), city);
            EXPECT_EQ(GetIni(name, "Command", "Job"), "ADD");
            EXPECT_EQ(ReadSettingsText(name), text);

            EXPECT_TRUE(PutIni(name, "Return", "Path", other));
            const QByteArray after = Installation::readFile(path);
            EXPECT_TRUE(after.startsWith(before)) << after.toHex(' ').toStdString();
            QStringDecoder decode(c.code, QStringConverter::Flag::Stateless);
            const QString written = decode(after.sliced(2));
            EXPECT_FALSE(decode.hasError()) << after.toHex(' ').toStdString();
            EXPECT_TRUE(written.contains(c.end + "Path=" + other + c.end)) << written.toStdString();
            if (c.end != "\r\n")
                EXPECT_FALSE(written.contains("\r\n")) << written.toStdString();
            EXPECT_EQ(GetIni(name, "Return", "Path"), other);
            EXPECT_EQ(GetIni(name, "Command", "Heat"), city);

            // the same value again leaves the bytes as they are
            EXPECT_TRUE(PutIni(name, "Return", "Path", other));
            EXPECT_EQ(Installation::readFile(path), after);
            resetProcessState();
        }
}

// A UTF-16 file that holds its mark alone (an empty "Unicode" file) takes a key in UTF-16 too.
TEST(SettingsFile, AnEmptyUtf16FileIsWrittenInUtf16)
{
    SharedInstallation inst;
    const QString value = QString::fromUtf8("Łódź");
    for (const auto code : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        QStringEncoder encode(code, QStringConverter::Flag::WriteBom);
        const QString path = inst.writeFile("order.cmd", encode(QString()));
        EXPECT_TRUE(PutIni(path, "Return", "Path", value));
        EXPECT_EQ(Installation::readFile(path), QStringEncoder(code, QStringConverter::Flag::WriteBom)(
                                                    "[Return]\r\nPath=" + value + "\r\n"));
        EXPECT_EQ(GetIni(path, "Return", "Path"), value);
        resetProcessState();
        EXPECT_EQ(GetIni(path, "Return", "Path"), value);
    }
}

// Bytes after a UTF-16 mark that are no UTF-16 (a surrogate without its partner) are Windows-1252
// text, the mark's bytes included, for every reader; a write keeps them.
TEST(SettingsFile, BytesThatAreNoUtf16AfterItsMarkAreWindows1252)
{
    SharedInstallation inst;
    const QByteArray file = QByteArray("\xFF\xFE\x00\xDC", 4) + "\r\n[Info]\r\nA=\xE9x\r\n";
    const QString text = QString::fromUtf8("ÿþ") + QChar(0) + QString::fromUtf8("Ü\r\n[Info]\r\nA=éx\r\n");
    for (const bool network : {false, true}) {
        const QString name = network ? networkName(inst, "order.cmd") : inst.path("order.cmd");
        SCOPED_TRACE(name.toStdString());
        const QString path = inst.writeFile("order.cmd", file);
        EXPECT_EQ(ReadSettingsText(name), text);
        EXPECT_EQ(GetIni(name, "Info", "A"), QString::fromUtf8("éx"));
        EXPECT_TRUE(PutIni(name, "Info", "B", "1"));
        const QByteArray after = Installation::readFile(path);
        EXPECT_TRUE(after.startsWith(file.first(14)) && after.contains("\r\nA=\xE9x\r\n")) << after.toHex(' ').toStdString();
        EXPECT_EQ(GetIni(name, "Info", "B"), "1");
        resetProcessState();
    }
}

// A byte-order mark inside the text is a character of it: a line that starts with one is no
// header. Only the one mark that may follow the file's own is passed over.
TEST(SettingsFile, AMarkInsideTheTextIsACharacter)
{
    SharedInstallation inst;
    const QString mark(QChar(0xFEFF));
    const QString inner = "[S]\r\nA=1\r\n" + mark + "[T]\r\nB=2\r\n";
    const struct {
        const char* what;
        QByteArray file;
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBF" + inner.toUtf8(), "S", "B", "2"},
        {"UTF-8, a line of the section", "\xEF\xBB\xBF" + inner.toUtf8(), "T", "B", ""},
        {"UTF-16", QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(inner), "S", "B", "2"},
        {"UTF-16, a line of the section", QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(inner),
         "T", "B", ""},
        {"UTF-8, two marks", "\xEF\xBB\xBF\xEF\xBB\xBF[S]\r\nA=1\r\n", "S", "A", "1"},
        {"UTF-16, two marks", QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(mark + "[S]\r\nA=1\r\n"),
         "S", "A", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = inst.writeFile("order.cmd", c.file);
        EXPECT_EQ(GetIni(path, c.section, c.key), c.value);
        // a write leaves the reading of the other keys as it was, from memory and from the disk
        EXPECT_TRUE(PutIni(path, c.section, "New", "v"));
        EXPECT_EQ(GetIni(path, c.section, c.key), c.value);
        EXPECT_EQ(GetIni(path, c.section, "New"), "v");
        resetProcessState();
        EXPECT_EQ(GetIni(path, c.section, c.key), c.value);
    }
}

// A write by the profile rules changes the key's line alone (or adds it, or its section): every other
// byte stays as it was, odd line ends, a last line without one, Windows-1252 letters and repeated
// sections and keys included; the file reads back the value, from memory and from the disk.
