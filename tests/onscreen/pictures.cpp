/*
 * Judges window pictures by counting pixels and keeps them as numbered PNG files. The checks
 * return an empty string when the picture passes and a readable fault otherwise, so a caller tests
 * for emptiness and can print the rest. Each analysis first converts to Format_RGB32, which lets
 * rows be read as QRgb whatever format came in. The checks and the comparison share no state; only
 * the folder object carries some, its running picture number.
 */
#include "tests/onscreen/pictures.h"

#include <QColor>
#include <QDir>
#include <QRegularExpression>
#include <cstdlib>
#include <QHash>
#include <vector>

QString InsideFaults(const QImage& inside)
{
    if (inside.isNull() || inside.width() < 4 || inside.height() < 4)
        return "no picture (" + QString::number(inside.width()) + "x" + QString::number(inside.height()) + ")";
    const QImage image = inside.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, qint64> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[row[x]];
    }
    QRgb dominant = 0;
    qint64 most = 0;
    // On a tie the colour met first wins, and QHash order is unspecified, so either of two equally
    // common colours may be named.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), dominant = it.key();
    const qint64 all = qint64(image.width()) * image.height();
    const QString colour = QColor(dominant).name();
    // A text or a line drawn on the background stands out from it in lightness.
    qint64 ink = 0;
    // Distance is in grey levels from 0 to 255: on white (255), only colours of grey 175 or darker
    // count as ink.
    const int background = qGray(dominant);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (std::abs(qGray(it.key()) - background) >= 80)
            ink += it.value();
    // Integer arithmetic avoids rounding: of 10000 pixels, 9900 in one colour is already a fault.
    // This test comes before the ink test, so sparse text on such a picture is still reported as
    // one colour.
    if (most * 100 >= all * 99)
        return "one colour (" + colour + " on " + QString::number(most * 100 / all) + "% of it)";
    if (ink < 20)
        return "nothing stands out from its background (" + colour + "): no text or line drawn";
    return {};
}

QString PageFaults(const QImage& viewer)
{
    const QImage image = viewer.convertToFormat(QImage::Format_RGB32);
    qint64 paper = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            paper += (row[x] & 0xffffff) == 0xffffff;
    }
    const qint64 all = qint64(image.width()) * image.height();
    // A null picture has no pixels, so it falls through and is reported as 0% white.
    if (all > 0 && paper * 4 >= all)
        return {};
    return "without its page (" + QString::number(all > 0 ? paper * 100 / all : 0) + "% paper white)";
}

QRect ChangedPart(const QImage& before, const QImage& after)
{
    if (before.size() != after.size() || before.isNull())
        return after.rect();
    const QImage a = before.convertToFormat(QImage::Format_RGB32), b = after.convertToFormat(QImage::Format_RGB32);
    constexpr int block = 8;
    // Rounds up so a partial block at the edge is counted: a width of 20 gives 3 columns.
    const int columns = (a.width() + block - 1) / block, rows = (a.height() + block - 1) / block;
    std::vector<char> changed(size_t(columns) * rows, 0);
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (pa[x] != pb[x])
                changed[size_t(y / block) * columns + x / block] = 1;
    }
    // The largest 4-connected part of the changed blocks.
    std::vector<int> part(changed.size(), 0);
    QRect best;
    qint64 bestSize = 0;
    int parts = 0;
    for (size_t start = 0; start < changed.size(); ++start) {
        if (!changed[start] || part[start])
            continue;
        ++parts;
        std::vector<size_t> stack{start};
        // Blocks are marked when pushed, not when popped, so none enters the stack twice.
        part[start] = parts;
        QRect box;
        qint64 size = 0;
        while (!stack.empty()) {
            const size_t at = stack.back();
            stack.pop_back();
            const int cx = int(at % columns), cy = int(at / columns);
            box |= QRect(cx * block, cy * block, block, block);
            ++size;
            const int next[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= columns || n[1] >= rows)
                    continue;
                const size_t i = size_t(n[1]) * columns + n[0];
                if (changed[i] && !part[i]) {
                    part[i] = parts;
                    stack.push_back(i);
                }
            }
        }
        // Size counts changed blocks, not the area of the box; on a tie the part found first,
        // scanning row by row, stays.
        if (size > bestSize)
            bestSize = size, best = box;
    }
    // Edge blocks can reach past the picture, so the box is clipped: with width 20 the third
    // column ends at 24.
    return best & a.rect();
}

PictureFolder::PictureFolder(const QString& folder) : m_folder(folder)
{
    QDir dir(folder);
    dir.mkpath(".");
    for (const QString& old : dir.entryList({"*.png"}, QDir::Files))
        dir.remove(old);
}

QString PictureFolder::keep(const QString& name, const QImage& picture)
{
    QString file = name;
    // Each run of other characters becomes one hyphen, so "Save as" taken first gives
    // "01-Save-as.png".
    file.replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
    const QString path = QDir(m_folder).filePath(QString("%1-%2.png").arg(++m_taken, 2, 10, QChar('0')).arg(file));
    picture.save(path);
    return path;
}
