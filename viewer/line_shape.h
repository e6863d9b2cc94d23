#pragma once
// The line the viewer shows while a line is dragged: drawn over the page control from one point
// to another (control pixels), letting every mouse event through to the page beneath.

#include <QPoint>
#include <QWidget>

namespace viewer {

class LineShape : public QWidget {
public:
    explicit LineShape(QWidget* parent);

    void setEnds(QPoint from, QPoint to);
    void setFarEnd(QPoint to);
    void setThickness(int pixels);
    QPoint from() const { return m_from; }
    QPoint to() const { return m_to; }
    int thickness() const { return m_thickness; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPoint m_from, m_to;
    int m_thickness = 1;
};

} // namespace viewer
