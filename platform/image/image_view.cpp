/*
 * Draws a page, or a rectangle of it, centred and in proportion, and translates between widget and
 * page pixels. Painting and mouse events share one geometry: viewRect() gives the part shown,
 * scaleFactor() its enlargement and target() its place in the widget. Changes of page, view or
 * widget size end in invalidate(), which drops the scaled picture so that the next paint makes it
 * anew.
 */
#include "platform/image/image_view.h"
#include "platform/image/page_scaling.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

#include <algorithm>
#include <cmath>

namespace img {

ImageView::ImageView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    // Qt no longer clears the background with this set, so paintEvent() has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageView::setImage(const QImage& page)
{
    m_image = page;
    showWholePage();
}

void ImageView::showWholePage()
{
    m_whole = true;
    m_view = QRectF(m_image.rect());
    invalidate();
}

void ImageView::setViewRect(const QRectF& area)
{
    const QRectF clipped = area.normalized().intersected(QRectF(m_image.rect()));
    // A part smaller than one page pixel either way is ignored and the present view stays.
    if (clipped.width() < 1 || clipped.height() < 1)
        return;
    m_whole = clipped == QRectF(m_image.rect());
    m_view = clipped;
    invalidate();
}

QRectF ImageView::viewRect() const { return m_whole ? QRectF(m_image.rect()) : m_view; }

void ImageView::zoom(double factor)
{
    if (factor <= 0 || m_image.isNull())
        return;
    const QRectF v = viewRect();
    const QSizeF size(std::max(1.0, v.width() / factor), std::max(1.0, v.height() / factor));
    QRectF next(QPointF(), size);
    next.moveCenter(v.center());
    const QRectF page(m_image.rect());
    // Both sides must reach the page's size. On a 1000 x 1400 page, factor 2 shows 500 x 700 about
    // the centre, and 0.5 after that returns to the whole page.
    if (next.width() >= page.width() && next.height() >= page.height()) {
        showWholePage();
        return;
    }
    // Keep the part inside the page by moving it rather than cutting it.
    next.moveLeft(std::clamp(next.left(), 0.0, std::max(0.0, page.width() - next.width())));
    // The inner maximum keeps the upper bound from falling below 0, which std::clamp does not
    // allow. It applies when the part is taller than the page; setViewRect() then cuts it.
    next.moveTop(std::clamp(next.top(), 0.0, std::max(0.0, page.height() - next.height())));
    setViewRect(next);
}

double ImageView::scaleFactor() const
{
    const QRectF v = viewRect();
    if (v.isEmpty() || width() <= 0 || height() <= 0)
        return 1.0;
    // The smaller ratio makes both sides fit: a 1000 x 1000 page in a 400 x 500 widget gets 0.4
    // and is drawn 400 x 400, with 50 pixels free above and below. The 1.0 for empty sizes spares
    // mapToImage() a division by zero.
    return std::min(width() / v.width(), height() / v.height());
}

QRectF ImageView::target() const
{
    const QRectF v = viewRect();
    const double s = scaleFactor();
    const QSizeF size(v.width() * s, v.height() * s);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

// Points in the margin are not clipped: in a 400 x 500 widget showing a 1000 x 1000 page, (0, 0)
// becomes (0, -125).
QPointF ImageView::mapToImage(const QPointF& widgetPoint) const
{
    const QRectF t = target();
    const double s = scaleFactor();
    return viewRect().topLeft() + (widgetPoint - t.topLeft()) / s;
}

QPointF ImageView::mapFromImage(const QPointF& imagePoint) const
{
    return target().topLeft() + (imagePoint - viewRect().topLeft()) * scaleFactor();
}

void ImageView::invalidate()
{
    // paintEvent() compares only size and view, so without this a new page of equal size would
    // still show the old picture.
    m_scaled = QImage();
    update();
}

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    if (m_image.isNull())
        return;
    const QRectF t = target();
    const QRectF v = viewRect();
    const QSize size(std::max(1, int(std::round(t.width()))), std::max(1, int(std::round(t.height()))));
    // Scaling a whole page smoothly is the costly part of a paint: done once per view and size.
    if (m_scaled.isNull() || m_scaled.size() != size || m_scaledFor != v) {
        // The part is widened to whole pixels: a view from 10.5 to 20.5 copies 10 to 21.
        const QImage part = m_whole ? m_image : m_image.copy(v.toAlignedRect());
        m_scaled = scaledForScreen(part, size);
        m_scaledFor = v;
    }
    p.drawImage(t.topLeft(), m_scaled);
}

void ImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    invalidate();
}

void ImageView::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = mapToImage(event->position());
    if (m_bandEnabled && event->button() == Qt::LeftButton) {
        if (!m_band)
            m_band = new QRubberBand(QRubberBand::Rectangle, this);
        m_bandOrigin = event->position().toPoint();
        m_band->setGeometry(QRect(m_bandOrigin, QSize()));
        m_band->show();
        m_banding = true;
    }
    Q_EMIT mousePressed(event->button(), event->modifiers(), at);
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    // Normalized because a drag up or to the left would give a negative size.
    if (m_banding && m_band)
        m_band->setGeometry(QRect(m_bandOrigin, event->position().toPoint()).normalized());
    Q_EMIT mouseMoved(event->buttons(), event->modifiers(), mapToImage(event->position()));
}

void ImageView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = mapToImage(event->position());
    // Tests the running drag and not m_bandEnabled, so a drag still ends properly if the band is
    // switched off meanwhile. A click without movement also emits selected(), with an area of next
    // to no size, and before mouseReleased().
    if (m_banding && event->button() == Qt::LeftButton) {
        m_banding = false;
        if (m_band)
            m_band->hide();
        const QPointF from = mapToImage(m_bandOrigin);
        Q_EMIT selected(QRectF(from, at).normalized());
    }
    Q_EMIT mouseReleased(event->button(), event->modifiers(), at);
}

} // namespace img
