// The toolbar's images (the image list ilsToolBar, keyed like the buttons) and the program's
// icon, drawn here on a 16 x 16 grid.

#include "main/mdi_main_internal.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {

// Builds icons in code instead of loading image files. Drawings maps a button key to a function
// that paints in 16 x 16 units; Render runs such a function on a transparent pixmap of the wanted
// size, and IconOf combines two renderings into one QIcon. ToolbarImage finds its drawing by key,
// while ProgramIcon hands IconOf a drawing of its own. The small helpers for pages, lenses and
// arrows leave their pen and brush set on the painter, so a drawing sets its own again after
// calling them.
const QColor kInk(0x30, 0x30, 0x30);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kBlue(0x2a, 0x6f, 0xc9);
const QColor kGrey(0xa0, 0xa4, 0xaa);
const QColor kRed(0xc0, 0x30, 0x30);

using Drawing = std::function<void(QPainter&)>;

QPen Ink(qreal width = 1.0) { return QPen(kInk, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin); }

void Page(QPainter& p, const QRectF& r)
{
    p.setPen(Ink());
    p.setBrush(kPaper);
    p.drawRect(r);
}

void Magnifier(QPainter& p, bool plus)
{
    p.setPen(QPen(kInk, 2.0, Qt::SolidLine, Qt::RoundCap));
    // The handle is drawn before the lens. Its inner end lies about 4.2 from the lens centre,
    // inside the radius of 4.8, so the filled lens covers it.
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    p.setPen(Ink(1.5));
    p.setBrush(QColor(0xdd, 0xea, 0xfa));
    p.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);
    if (plus) {
        p.setPen(QPen(kBlue, 1.5));
        p.drawLine(QPointF(4.2, 6.5), QPointF(8.8, 6.5));
        p.drawLine(QPointF(6.5, 4.2), QPointF(6.5, 8.8));
    }
}

// The left arrow mirrors the right one about x = 8: each x becomes 16 - x, so the tip moves from
// 13.5 to 2.5. Change both outlines together.
void Arrow(QPainter& p, bool right)
{
    QPainterPath path;
    if (right) {
        path.moveTo(3, 5.5); path.lineTo(8, 5.5); path.lineTo(8, 2.5); path.lineTo(13.5, 8);
        path.lineTo(8, 13.5); path.lineTo(8, 10.5); path.lineTo(3, 10.5);
    } else {
        path.moveTo(13, 5.5); path.lineTo(8, 5.5); path.lineTo(8, 2.5); path.lineTo(2.5, 8);
        path.lineTo(8, 13.5); path.lineTo(8, 10.5); path.lineTo(13, 10.5);
    }
    // Draws the tail edge back to the starting point, which the lineTo calls leave out.
    path.closeSubpath();
    p.setPen(Ink());
    p.setBrush(kBlue);
    p.drawPath(path);
}

const QHash<QString, Drawing>& Drawings()
{
    // Built on the first call and then shared. The keys must match those of the toolbar buttons
    // exactly, case included.
    static const QHash<QString, Drawing> drawings{
        {"Scan", [](QPainter& p) {
             Page(p, QRectF(4.5, 1.5, 7, 7));
             p.setPen(Ink());
             p.setBrush(kGrey);
             p.drawRect(QRectF(1.5, 8.5, 13, 5));
             p.setPen(QPen(kBlue, 1.5));
             p.drawLine(QPointF(3, 10.75), QPointF(13, 10.75));
         }},
        {"Batch", [](QPainter& p) {
             // Back to front: each sheet lies 2 left of and 2 below the one before, and the blue
             // lines go on the last, front one.
             Page(p, QRectF(6.5, 1.5, 8, 9));
             Page(p, QRectF(4.5, 3.5, 8, 9));
             Page(p, QRectF(2.5, 5.5, 8, 9));
             p.setPen(QPen(kBlue, 1));
             for (int y : {8, 10, 12})
                 p.drawLine(QPointF(4, y + 0.5), QPointF(9, y + 0.5));
         }},
        {"Barcode", [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kInk);
             const int widths[] = {1, 2, 1, 2, 1, 1};
             // Bars are one unit apart and start at x + 1: 2, 4, 7, 9, 12 and 14, the last ending
             // at 15.
             int x = 1;
             for (int w : widths) {
                 p.drawRect(QRectF(x + 1, 2, w, 12));
                 x += w + 1;
             }
         }},
        {"Find", [](QPainter& p) { Magnifier(p, false); }},
        {"List", [](QPainter& p) {
             Page(p, QRectF(2.5, 1.5, 11, 13));
             p.setPen(QPen(kBlue, 1));
             for (int y : {4, 6, 8, 10, 12})
                 p.drawLine(QPointF(4.5, y + 0.5), QPointF(11.5, y + 0.5));
         }},
        {"Fax", [](QPainter& p) {
             Page(p, QRectF(6.5, 1.5, 6, 6));
             p.setPen(Ink());
             p.setBrush(kGrey);
             p.drawRect(QRectF(1.5, 6.5, 13, 8));
             p.setBrush(kInk);
             p.drawRect(QRectF(2.5, 4.5, 2, 9));
             p.setPen(Qt::NoPen);
             p.setBrush(kPaper);
             for (int x : {7, 9, 11})
                 for (int y : {9, 11})
                     p.drawRect(QRectF(x, y, 1, 1));
         }},
        {"Rectangle", [](QPainter& p) {
             p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(2, 3, 12, 10));
         }},
        {"Stamp", [](QPainter& p) {
             p.setPen(Ink());
             p.setBrush(QColor(0x8a, 0x5a, 0x2b));
             p.drawEllipse(QPointF(8, 3.5), 2.5, 2.5);
             p.drawRect(QRectF(6.5, 5.5, 3, 4));
             p.setBrush(kGrey);
             p.drawRect(QRectF(2.5, 9.5, 11, 2));
             p.setPen(Qt::NoPen);
             p.setBrush(kRed);
             p.drawRect(QRectF(2, 13, 12, 2));
         }},
        {"Line", [](QPainter& p) {
             p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
         }},
        {"View", [](QPainter& p) { Magnifier(p, true); }},
        {"Previous", [](QPainter& p) { Arrow(p, false); }},
        {"Next", [](QPainter& p) { Arrow(p, true); }},
    };
    return drawings;
}

// The size is in logical pixels and scale is the device pixel ratio: size 32 at scale 2 gives a 64
// x 64 pixmap and a painter factor of 4.
QPixmap Render(const Drawing& draw, int size, int scale)
{
    QPixmap pixmap(size * scale, size * scale);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale * size / 16.0, scale * size / 16.0);
    draw(p);
    p.end();
    // Set only after painting: a painter opened on a pixmap that already had the ratio would apply
    // it on top of the scaling above.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QIcon IconOf(const Drawing& draw, int size)
{
    QIcon icon;
    icon.addPixmap(Render(draw, size, 1));
    icon.addPixmap(Render(draw, size, 2));
    return icon;
}

} // namespace

namespace mdiMainParts {

QIcon ToolbarImage(const QString& key)
{
    const auto it = Drawings().constFind(key);
    // An unknown key gives a null icon, not an error.
    return it == Drawings().constEnd() ? QIcon() : IconOf(*it, 16);
}

QIcon ProgramIcon()
{
    return IconOf(
        [](QPainter& p) {
            Page(p, QRectF(2.5, 1.5, 10, 13));
            p.setPen(QPen(kBlue, 1));
            for (int y : {4, 6, 8})
                p.drawLine(QPointF(4.5, y + 0.5), QPointF(10.5, y + 0.5));
            p.setPen(QPen(kRed, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(10.5, 11.5), 3, 3);
        },
        32);
}

} // namespace mdiMainParts
