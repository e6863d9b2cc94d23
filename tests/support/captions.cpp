#include "tests/support/captions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTextDocument>

namespace {

// What a caption needs and where it is drawn, in pixels.
struct Fit {
    QSize needed;
    QRect room;
    bool fits() const { return needed.width() <= room.width() && needed.height() <= room.height(); }
};

// A label's text is drawn inside its contents less its margin and indent (as QLabel lays it out).
Fit LabelFit(const QLabel* l)
{
    QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    int indent = l->indent();
    if (indent < 0 && l->frameWidth() > 0)
        indent = l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - l->margin();
    if (indent > 0) {
        const Qt::Alignment align = l->alignment();
        if (align & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (align & Qt::AlignRight)
            room.setRight(room.right() - indent);
        if (align & Qt::AlignTop)
            room.setTop(room.top() + indent);
        if (align & Qt::AlignBottom)
            room.setBottom(room.bottom() - indent);
    }
    const bool rich = l->textFormat() == Qt::RichText ||
                      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    if (rich) {
        QTextDocument doc;
        doc.setDocumentMargin(0);
        doc.setDefaultFont(l->font());
        doc.setHtml(l->text());
        if (l->wordWrap())
            doc.setTextWidth(room.width());
        const int width = l->wordWrap() ? int(std::ceil(doc.idealWidth())) : int(std::ceil(doc.size().width()));
        return {QSize(width, int(std::ceil(doc.size().height()))), room};
    }
    int flags = int(l->alignment());
    if (l->wordWrap())
        flags |= Qt::TextWordWrap;
    if (l->buddy())
        flags |= Qt::TextShowMnemonic;
    return {l->fontMetrics().boundingRect(room, flags, l->text()).size(), room};
}

QSize TextSize(const QWidget* w, const QString& text)
{
    return w->fontMetrics().size(Qt::TextShowMnemonic, text);
}

// A push button wants its caption clear of its frame by the style's button margin; check boxes
// and option buttons draw theirs in the style's contents area beside the indicator.
Fit ButtonFit(const QAbstractButton* b)
{
    QSize needed = TextSize(b, b->text());
    if (!b->icon().isNull())
        needed.rwidth() += b->iconSize().width() + 4;
    const QStyle* style = b->style();
    if (qobject_cast<const QPushButton*>(b)) {
        const int frame = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        return {needed + QSize(margin + frame, frame), b->rect()};
    }
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    const bool check = qobject_cast<const QCheckBox*>(b) != nullptr;
    return {needed, style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, b)};
}

// A frame's title stands in its top edge, inside the frame.
Fit FrameFit(const QGroupBox* box)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = box->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box->isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
    const QSize text = TextSize(box, box->title());
    // the title begins where the style puts it and must end before the frame's right edge
    return {text, QRect(label.left(), label.top(), std::max(0, box->width() - label.left() - 1), text.height())};
}

} // namespace

QStringList ControlsOutside(const QWidget* window)
{
    QStringList outside;
    const auto controls = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* c : controls) {
        if (c->isWindow() || !c->isVisibleTo(window) || window->rect().contains(c->geometry()))
            continue;
        const QRect g = c->geometry();
        outside << QString("%1.%2 %3,%4 %5x%6 beyond %7x%8")
                       .arg(window->objectName(), c->objectName())
                       .arg(g.x())
                       .arg(g.y())
                       .arg(g.width())
                       .arg(g.height())
                       .arg(window->width())
                       .arg(window->height());
    }
    return outside;
}

QStringList TabStops(const QWidget* window)
{
    QStringList stops;
    for (const QWidget* c = window->nextInFocusChain(); c != window; c = c->nextInFocusChain())
        if (c->focusPolicy() & Qt::TabFocus)
            stops << c->objectName();
    return stops;
}

QStringList ClippedCaptions(const QWidget* window)
{
    QStringList clipped;
    const auto controls = window->findChildren<QWidget*>();
    for (const QWidget* c : controls) {
        if (!c->isVisibleTo(window) || c->isWindow())
            continue;
        QString text;
        Fit fit;
        if (const auto* l = qobject_cast<const QLabel*>(c)) {
            text = l->text();
            if (text.isEmpty())
                continue;
            fit = LabelFit(l);
        } else if (const auto* b = qobject_cast<const QAbstractButton*>(c);
                   b && (qobject_cast<const QPushButton*>(b) || qobject_cast<const QCheckBox*>(b) ||
                         qobject_cast<const QRadioButton*>(b))) {
            text = b->text();
            if (text.isEmpty())
                continue;
            fit = ButtonFit(b);
        } else if (const auto* box = qobject_cast<const QGroupBox*>(c)) {
            text = box->title();
            if (text.isEmpty())
                continue;
            fit = FrameFit(box);
        } else {
            continue;
        }
        if (!fit.fits())
            clipped << QString("%1.%2 \"%3\" needs %4 x %5 px, has %6 x %7")
                           .arg(window->objectName(), c->objectName(), text)
                           .arg(fit.needed.width())
                           .arg(fit.needed.height())
                           .arg(fit.room.width())
                           .arg(fit.room.height());
    }
    return clipped;
}
