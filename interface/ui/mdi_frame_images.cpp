// The pictures of the frame's toolbar buttons, drawn at 16 x 16.
#include "interface/ui/mdi_frame.h"

#include <QPainter>
#include <QPixmap>
#include <functional>

namespace iface {
namespace {

// Paints the toolbar pictures in code, so no image files are needed. ToolBarImages hands each
// drawing routine to drawn, which runs it on a transparent, antialiased pixmap and wraps the
// result as an icon. Pixmaps need the GUI application object to exist first.
QIcon drawn(const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return QIcon(pixmap);
}

// The left head mirrors the right one about x = 8: 5 becomes 11 and 12 becomes 4.
void arrow(QPainter& p, bool right)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 160));
    const QPolygonF head = right ? QPolygonF({QPointF(5, 3), QPointF(12, 8), QPointF(5, 13)})
                                 : QPolygonF({QPointF(11, 3), QPointF(4, 8), QPointF(11, 13)});
    p.drawPolygon(head);
}

} // namespace

// The keys must match those in kButtons, by which the frame looks the pictures up.
QHash<QString, QIcon> ToolBarImages()
{
    return {
        {"Rectangle", drawn([](QPainter& p) {
             p.setPen(QPen(Qt::black, 1.5));
             p.drawRect(QRectF(2.5, 4.5, 11, 8));
         })},
        {"Stamp", drawn([](QPainter& p) {
             p.setPen(QPen(QColor(160, 0, 0), 1.2));
             p.setBrush(QColor(220, 60, 60));
             p.drawRect(QRectF(6, 2, 4, 7));
             p.drawRect(QRectF(2.5, 9.5, 11, 4));
         })},
        {"Line", drawn([](QPainter& p) {
             p.setPen(QPen(Qt::black, 1.8));
             p.drawLine(QPointF(2, 13), QPointF(14, 3));
         })},
        {"View", drawn([](QPainter& p) {
             p.setPen(QPen(Qt::black, 1.5));
             p.drawEllipse(QPointF(6.5, 6.5), 4, 4);
             p.setPen(QPen(Qt::black, 2.5));
             // The handle starts about 4.2 from the lens centre, just outside its radius of 4.
             p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
         })},
        {"Previous", drawn([](QPainter& p) { arrow(p, false); })},
        {"Next", drawn([](QPainter& p) { arrow(p, true); })},
    };
}

} // namespace iface
