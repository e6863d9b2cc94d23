/*
 * Draws text pages whose words depend only on the seed, and judges any image by one rule: grey
 * below 128 is dark. textPage is greyTextPage reduced to two colours, so both share layout and
 * resolution. samePixels and darkPixels convert to 8-bit grey first, which lets images of
 * different formats and colour tables be compared. The rest handles whole files, finds child
 * processes through /proc and runs outside programs.
 */
#include "tests/platform/image_samples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace samples {

QImage greyTextPage(int dpi, int seed, QSizeF inches, double turnDegrees)
{
    QImage page(int(inches.width() * dpi), int(inches.height() * dpi), QImage::Format_Grayscale8);
    page.fill(255);
    QPainter p(&page);
    // The origin goes to the middle of the page for the turn and then back, so text and bar turn
    // about the centre.
    p.translate(page.width() / 2.0, page.height() / 2.0);
    p.rotate(turnDegrees);
    p.translate(-page.width() / 2.0, -page.height() / 2.0);
    QFont font("DejaVu Sans");
    // 200 dpi gives 30 pixels and a line height of 45; below 40 dpi the floor of 6 applies.
    font.setPixelSize(std::max(6, dpi * 11 / 72));
    p.setFont(font);
    p.setPen(Qt::black);
    QRandomGenerator rng{quint32(seed)};
    static const char* words[] = {"heat", "lot", "steel", "certificate", "order", "tensile", "yield", "grade",
                                  "mill", "test", "report", "chemistry", "carbon", "batch", "quantity"};
    const int lineHeight = font.pixelSize() * 3 / 2;
    // Baselines keep an inch from top and bottom, so a page two inches high or less gets no text,
    // only the bar.
    for (int y = dpi; y < page.height() - dpi; y += lineHeight) {
        QString line;
        while (line.size() < 70)
            line += QString(words[rng.bounded(int(std::size(words)))]) + " " + QString::number(rng.bounded(1000)) + " ";
        p.drawText(dpi, y, line);
    }
    p.fillRect(QRectF(dpi, dpi / 2.0, page.width() - 2.0 * dpi, dpi / 40.0 + 1), Qt::black);
    p.end();
    page.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    page.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    return page;
}

QImage textPage(int dpi, int seed, QSizeF inches, double turnDegrees)
{
    const QImage grey = greyTextPage(dpi, seed, inches, turnDegrees);
    QImage mono = grey.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    mono.setDotsPerMeterX(grey.dotsPerMeterX());
    mono.setDotsPerMeterY(grey.dotsPerMeterY());
    return mono;
}

bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    const QImage ga = a.convertToFormat(QImage::Format_Grayscale8), gb = b.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < ga.height(); ++y) {
        const uchar* ra = ga.constScanLine(y);
        const uchar* rb = gb.constScanLine(y);
        for (int x = 0; x < ga.width(); ++x)
            if ((ra[x] < 128) != (rb[x] < 128))
                return false;
    }
    return true;
}

qint64 darkPixels(const QImage& image, QRect area)
{
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    // An area wholly outside the image intersects to an empty rectangle, whose bottom lies above
    // its top, so the count is 0.
    const QRect r = area.isEmpty() ? g.rect() : area.intersected(g.rect());
    qint64 n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar* row = g.constScanLine(y);
        for (int x = r.left(); x <= r.right(); ++x)
            n += row[x] < 128;
    }
    return n;
}

QList<pid_t> drawingHelpersOf(pid_t parent)
{
    QList<pid_t> found;
    for (const QFileInfo& entry : QDir("/proc").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.fileName().toInt(&number);
        if (!number)
            continue;
        const QByteArray stat = readFile(entry.filePath() + "/stat");
        // The name may itself hold brackets or spaces, so its end is the last bracket. A process
        // that ended since the listing reads as empty and is skipped here.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || stat.mid(stat.indexOf('(') + 1, close - stat.indexOf('(') - 1) != "quorva-render")
            continue;
        // After "12 (quorva-render) S 77" the fields are "S" and "77": the state, then the parent.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == parent)
            found.append(pid);
    }
    return found;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed assertion returns from this function only; the calling test runs on, marked as
    // failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForStarted(10000)) {
        run.output = program + " could not be started";
        return run;
    }
    process.waitForFinished(60000);
    // A program that crashed has no exit code of its own and gives -1, as one that never started
    // does.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

} // namespace samples
