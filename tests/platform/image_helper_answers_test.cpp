// The program trusts nothing the drawing helper answers: a helper that lies about a page or ends in
// the middle of an answer (a file that took it over, a fault) refuses the page, and the program
// never reads past what it holds. The helper here is a stand-in that answers as it is told.
#include "platform/image/render_client.h"
#include "platform/image/render_protocol.h"
#include "tests/platform/image_samples.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace img::detail;

namespace {

// A stand-in helper: reads one request on its one socket (standard input), does `act` (Python, with os imported), sends `answer`,
// then ends, or waits for the program to end it.
QString standIn(const QTemporaryDir& dir, const QByteArray& act, const QByteArray& answer, bool ends)
{
    const QString path = dir.filePath("helper");
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("#!/usr/bin/python3\nimport os, sys\nos.read(0, " + QByteArray::number(int(sizeof(RenderRequest))) + ")\n" + act
              + "\nos.write(0, bytes.fromhex('" + answer.toHex() + "'))\n" + (ends ? "sys.exit(0)\n" : "os.read(0, 1)\n"));
    out.close();
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QByteArray replyOf(const RenderReply& reply) { return QByteArray(reinterpret_cast<const char*>(&reply), sizeof reply); }

} // namespace

TEST(ImageRenderHelper, AHelperThatLiesAboutAPageCannotMakeTheProgramReadPastIt)
{
    if (!QFile::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3 for the stand-in helper";
    RenderReply page;
    page.kind = 'I';
    page.width = 1728;
    page.height = 2200;
    page.bytesPerLine = 216;
    page.format = QImage::Format_Mono;
    RenderReply wide = page;
    wide.width = 1'000'000;
    wide.height = 140;
    wide.bytesPerLine = 216;
    const struct {
        const char* name;
        QByteArray act;
        QByteArray answer;
        bool ends = false;
    } lies[] = {
        // The page block is the program's memory shared with the helper: a helper that cuts it
        // short would have the program read where nothing is (SIGBUS).
        {"the page block cut to nothing", "try:\n    os.ftruncate(3, 0)\nexcept OSError:\n    pass", replyOf(page)},
        {"the page block cut short of the page", "try:\n    os.ftruncate(3, 4096)\nexcept OSError:\n    pass", replyOf(page)},
        {"a row longer than the page says", "", replyOf(wide)},
        {"half an answer, then the end", "", replyOf(page).left(int(sizeof page) / 2), true},
    };
    QTemporaryDir dir;
    const QString document = dir.filePath("TR000001.TIF");
    samples::writeFile(document, "II*\0");
    for (const auto& lie : lies) {
        SCOPED_TRACE(lie.name);
        const QString helper = standIn(dir, lie.act, lie.answer, lie.ends);
        // A page that came whole (the block as the program made it) or none, with why.
        auto drawn = [&] {
            RenderClient client(helper, document);
            QString refused, failed;
            const QImage image = client.draw(0, 200, 200, 1, &refused, &failed);
            ::_exit(image.isNull() == failed.isEmpty() ? 1 : 0);
        };
        // In a process of its own: a read past the block ends that process, not the tests.
        EXPECT_EXIT(drawn(), testing::ExitedWithCode(0), "");
    }
}
