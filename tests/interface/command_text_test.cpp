// The text of a command file as order systems write it: UTF-8 with its byte-order mark, or
// Windows-1252; lines ended by CR LF, by LF alone or by CR alone.

#include "common/settings_file.h"
#include "tests/interface/interface_fixture.h"

#include <QFile>
#include <QStringEncoder>
#include <gtest/gtest.h>

TEST(CommandText, AUtf8FileWithItsMarkAndLfLineEndsIsReadAsWrittenAndKeepsItsForm)
{
    const QString city = QString::fromUtf8("Düsseldorf");
    const QString greek = QString::fromUtf8("Θεσσαλονίκη");
    // UTF-16 of either byte order, with its mark or (for the end of a file) without
    const auto utf16 = [](QStringConverter::Encoding order, const QString& text, bool mark = true) {
        return QStringEncoder(order, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default)(text);
    };
    const auto le = QStringConverter::Utf16LE, be = QStringConverter::Utf16BE;
    const struct {
        const char* what;
        QByteArray file;
        QByteArray start;   // how the file still starts after the reply
        QByteArray reply;   // how it then ends: the reply in the file's code and line ends
        QString heat;
    } cases[] = {
        {"UTF-8 with the mark, CR LF", "\xEF\xBB\xBFJob=ADD\r\nImgNum=5\r\nHeat=" + city.toUtf8() + "\r\nPart=P9\r\n",
         "\xEF\xBB\xBFJob=ADD\r\nImgNum=5\r\n", "\r\n[Return]\r\nExitStatus=OK\r\n", city},
        {"UTF-8 with the mark, LF", "\xEF\xBB\xBFJob=ADD\nImgNum=5\nHeat=" + city.toUtf8() + "\nPart=P9\n",
         "\xEF\xBB\xBFJob=ADD\nImgNum=5\n", "\n[Return]\nExitStatus=OK\n", city},
        {"Windows-1252, LF", "Job=ADD\nImgNum=5\nHeat=D\xFCsseldorf\nPart=P9\n", "Job=ADD\nImgNum=5\n",
         "\n[Return]\nExitStatus=OK\n", city},
        // CR alone, as the classic Mac OS and some order systems' exporters end lines
        {"Windows-1252, CR", "Job=ADD\rImgNum=5\rHeat=D\xFCsseldorf\rPart=P9\r", "Job=ADD\rImgNum=5\r",
         "\r[Return]\rExitStatus=OK\r", city},
        // UTF-16 with its mark, as Windows editors save "Unicode"; letters beyond Windows-1252
        {"UTF-16 LE with the mark, CR LF", utf16(le, "Job=ADD\r\nImgNum=5\r\nHeat=" + greek + "\r\nPart=P9\r\n"),
         utf16(le, "Job=ADD\r\nImgNum=5\r\n"), utf16(le, "\r\n[Return]\r\nExitStatus=OK\r\n", false), greek},
        {"UTF-16 BE with the mark, CR", utf16(be, "Job=ADD\rImgNum=5\rHeat=" + greek + "\rPart=P9\r"),
         utf16(be, "Job=ADD\rImgNum=5\r"), utf16(be, "\r[Return]\rExitStatus=OK\r", false), greek},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        site.addDocument(5, "H1", "P1");
        const QString file = site.inst.writeFile("add.cmd", c.file);
        const ProgramRun run = RunRorizu(site, {file}, {"OK"});
        EXPECT_TRUE(run.boxes.isEmpty()) << run.err.toStdString();
        EXPECT_EQ(site.rows("SELECT [Heat #] FROM [Info] WHERE [Image #] = 5 AND [Part #] = 'P9'"),
                  (QList<QVariantList>{{c.heat}}));
        EXPECT_EQ(mdlCommon::GetIni(file, "Return", "ExitStatus"), "OK");
        const QByteArray after = Installation::readFile(file);
        EXPECT_TRUE(after.startsWith(c.start)) << after.toStdString();
        EXPECT_EQ(after.contains("\r\n"), c.file.contains("\r\n")) << after.toStdString();
        EXPECT_TRUE(after.endsWith(c.reply)) << after.toHex(' ').toStdString();
    }
}
