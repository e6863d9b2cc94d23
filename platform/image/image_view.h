#pragma once
// The widget that shows a page: the whole page fitted into the widget, or a part of it (the view
// rectangle, in page pixels) enlarged to fill the widget; both keep the page's proportions. Mouse
// events come out in page pixels; with the rubber band on, a drag outlines an area and its release
// reports it. The windows that show documents (the viewer's imcMain) are built on it.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class QRubberBand;

namespace img {

class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    // Shows this page as a whole page.
    void setImage(const QImage& page);
    const QImage& image() const { return m_image; }

    // The whole page, fitted (the display mode "whole page"; not magnified).
    void showWholePage();
    bool isWholePage() const { return m_whole; }
    // Shows that part of the page (clipped to it) as large as the widget allows.
    void setViewRect(const QRectF& area);
    // The part of the page shown: the whole page while it is fitted.
    QRectF viewRect() const;
    // Enlarges (factor > 1) or reduces the part shown about its centre; never beyond the whole page.
    void zoom(double factor);

    QPointF mapToImage(const QPointF& widgetPoint) const;
    QPointF mapFromImage(const QPointF& imagePoint) const;

    void setRubberBandEnabled(bool on) { m_bandEnabled = on; }
    bool rubberBandEnabled() const { return m_bandEnabled; }

    QSize sizeHint() const override { return {400, 500}; }

Q_SIGNALS:
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF imagePoint);
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPointF imagePoint);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF imagePoint);
    // The rubber band was released: left, top, right and bottom in page pixels.
    void selected(QRectF area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double scaleFactor() const;   // widget pixels per page pixel
    QRectF target() const;        // where the view rectangle is drawn in the widget
    void invalidate();

    QImage m_image;
    QRectF m_view;
    bool m_whole = true;
    bool m_bandEnabled = true;
    QRubberBand* m_band = nullptr;
    QPoint m_bandOrigin;
    bool m_banding = false;
    QImage m_scaled;             // the part shown at the size it is drawn
    QRectF m_scaledFor;
};

} // namespace img
