/*
 * Measures whether the texts and controls of a window fit the space they are drawn in, and returns
 * a readable line for each one that does not, so an empty list means nothing was found. Captions
 * go through a helper for their kind of control, which pairs the size needed with the room the
 * style leaves. Grid texts, window titles, control positions, menu letters and the tab order have
 * checks of their own. ClippedOnEveryTab joins the caption, grid and position checks and repeats
 * them with the pages of the tab controls brought to the front. Sizes come from the widget's
 * current font, style and geometry, so the window must have its final size before it is measured.
 */
#include "tests/support/captions.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyleOptionTitleBar>
#include <QTableWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTextDocument>

namespace {

// What a caption needs and where it is drawn, in pixels.
struct Fit {
    QSize needed;
    // Only the size counts for the fit; a text exactly as large as its room still fits.
    QRect room;
    bool fits() const { return needed.width() <= room.width() && needed.height() <= room.height(); }
};

// A label's text is drawn inside its contents less its margin and indent (as QLabel lays it out).
Fit LabelFit(const QLabel* l)
{
    QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    int indent = l->indent();
    // A negative indent asks for the default, which on a framed label is half the width of an "x"
    // less the margin. Without a frame it stays negative and the next step adds nothing.
    if (indent < 0 && l->frameWidth() > 0)
        indent = l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - l->margin();
    if (indent > 0) {
        // The indent takes room only on the side the text is aligned to: with a room 100 wide,
        // left alignment and an indent of 5, 95 remain. Centred text loses nothing.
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
    // Auto text is judged by the same Qt guess the label uses, since markup measured as plain text
    // would count its tags.
    const bool rich = l->textFormat() == Qt::RichText ||
                      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    if (rich) {
        QTextDocument doc;
        // The document's own default margin would otherwise be added to the size, though the room
        // above has already been reduced by the label's margin.
        doc.setDocumentMargin(0);
        doc.setDefaultFont(l->font());
        doc.setHtml(l->text());
        // The width must be set before measuring, as the height depends on where the lines break.
        // After wrapping, idealWidth tells how wide the lines really are, so a single word too
        // long for the room is still noticed.
        if (l->wordWrap())
            doc.setTextWidth(room.width());
        const int width = l->wordWrap() ? int(std::ceil(doc.idealWidth())) : int(std::ceil(doc.size().width()));
        return {QSize(width, int(std::ceil(doc.size().height()))), room};
    }
    int flags = int(l->alignment());
    if (l->wordWrap())
        flags |= Qt::TextWordWrap;
    // With a buddy the "&" marks a shortcut and is not drawn. Without one the label shows it as a
    // character, and it has to be measured.
    if (l->buddy())
        flags |= Qt::TextShowMnemonic;
    // The room is passed in so that wrapped text breaks at its width; text that does not fit gives
    // a larger rectangle, which is what Fit compares.
    return {l->fontMetrics().boundingRect(room, flags, l->text()).size(), room};
}

QSize TextSize(const QWidget* w, const QString& text)
{
    // The mnemonic flag keeps the "&" of a shortcut out of the measured width.
    return w->fontMetrics().size(Qt::TextShowMnemonic, text);
}

// A push button wants its caption clear of its frame by the style's button margin; check boxes
// and option buttons draw theirs in the style's contents area beside the indicator.
Fit ButtonFit(const QAbstractButton* b)
{
    QSize needed = TextSize(b, b->text());
    // An icon stands beside the text, so its width and a gap of 4 pixels are added.
    if (!b->icon().isNull())
        needed.rwidth() += b->iconSize().width() + 4;
    const QStyle* style = b->style();
    if (qobject_cast<const QPushButton*>(b)) {
        // Both sides of the frame count. With a frame of 2 and a button margin of 8, a caption of
        // 50 x 14 needs 62 x 18.
        const int frame = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        return {needed + QSize(margin + frame, frame), b->rect()};
    }
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    // ClippedCaptions passes in push buttons, check boxes and option buttons only, and push
    // buttons have returned above, so what is no check box is an option button.
    const bool check = qobject_cast<const QCheckBox*>(b) != nullptr;
    return {needed, style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, b)};
}

// A frame's title stands in its top edge, inside the frame.
Fit FrameFit(const QGroupBox* box)
{
    // The option is filled in by hand from the box's properties, because the style places the
    // title according to its alignment, check box and flatness.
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
    // The text's own height is used for the room too, so a frame title can fail only by its width.
    // In a box 100 wide with the title starting at 9, 90 pixels are left.
    const QSize text = TextSize(box, box->title());
    // the title begins where the style puts it and must end before the frame's right edge
    return {text, QRect(label.left(), label.top(), std::max(0, box->width() - label.left() - 1), text.height())};
}

} // namespace

QStringList ControlsOutside(const QWidget* window)
{
    // Every named control of the window against the control it lies in: a frame, a tab's page
    // or the window itself cuts off what reaches beyond it. What a scrolled area holds and the
    // parts a compound control makes of itself are not the window's controls.
    QStringList outside;
    const auto controls = window->findChildren<QWidget*>();
    for (const QWidget* c : controls) {
        const QWidget* parent = c->parentWidget();
        // Passes over windows, controls that would not show, unnamed ones, Qt's own parts (named
        // "qt_...") and those lying wholly inside their parent. What is left reaches beyond an
        // edge.
        if (c->isWindow() || !parent || !c->isVisibleTo(window) || c->objectName().isEmpty()
            || c->objectName().startsWith("qt_") || parent->rect().contains(c->geometry()))
            continue;
        // Looks at the ancestors up to the window, not at the parent alone, since a scrolled area
        // or a compound control may hold the widget several levels down.
        bool inner = false;
        for (const QWidget* p = parent; p && p != window && !inner; p = p->parentWidget())
            inner = qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QComboBox*>(p)
                    || qobject_cast<const QAbstractSpinBox*>(p);
        if (inner)
            continue;
        const QRect g = c->geometry();
        outside << QString("%1.%2 %3,%4 %5x%6 beyond %7x%8")
                       .arg(window->objectName(), c->objectName())
                       .arg(g.x())
                       .arg(g.y())
                       .arg(g.width())
                       .arg(g.height())
                       .arg(parent->width())
                       .arg(parent->height());
    }
    return outside;
}

QStringList TabStops(const QWidget* window)
{
    QStringList stops;
    // The focus chain is a ring through the window's widgets, so the walk ends when it is back at
    // the window. Only the focus policy is asked, so hidden and disabled controls are listed too.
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
        // isVisibleTo asks whether the control would show if the window did, so a window not yet
        // shown can be measured. Controls on a tab page that is not in front are left out.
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
            // Other widgets, including kinds of button not named above, have no caption that is
            // measured here.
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

QStringList MnemonicClashes(const QWidget* window, const QMenuBar* bar)
{
    // Keyed by the shortcut, so that each caption needs one lookup. Hidden menus and those without
    // a mnemonic take no key.
    QHash<QKeySequence, QString> menus;
    for (const QAction* a : bar->actions())
        if (a->isVisible() && !QKeySequence::mnemonic(a->text()).isEmpty())
            menus.insert(QKeySequence::mnemonic(a->text()), a->text());
    QList<std::pair<QString, QString>> captions;   // control, caption
    const auto controls = window->findChildren<QWidget*>();
    // Visibility is not asked, so the captions on tab pages behind the current one are compared as
    // well.
    for (const QWidget* c : controls) {
        if (c->isWindow())
            continue;
        if (const auto* b = qobject_cast<const QAbstractButton*>(c))
            captions.append({c->objectName(), b->text()});
        else if (const auto* l = qobject_cast<const QLabel*>(c); l && l->buddy())
            captions.append({c->objectName(), l->text()});
        else if (const auto* box = qobject_cast<const QGroupBox*>(c))
            captions.append({c->objectName(), box->title()});
        else if (const auto* tabs = qobject_cast<const QTabWidget*>(c))
            for (int i = 0; i < tabs->count(); ++i)
                captions.append({c->objectName(), tabs->tabText(i)});
    }
    QStringList clashes;
    for (const auto& [name, caption] : captions) {
        // The mnemonic is empty for a caption without "&". "&Find" gives Alt+F, which clashes with
        // a menu "&File".
        const QKeySequence key = QKeySequence::mnemonic(caption);
        if (!key.isEmpty() && menus.contains(key))
            clashes << QString("%1.%2 \"%3\" takes %4 of the menu \"%5\"")
                           .arg(window->objectName(), name, caption, key.toString(), menus.value(key));
    }
    return clashes;
}

QStringList ClippedTitle(const QWidget* window)
{
    // Inside a workspace the title bar belongs to the sub-window around the widget, so that one is
    // measured; otherwise it is the window itself.
    const QWidget* bar = qobject_cast<const QMdiSubWindow*>(window->parentWidget()) ? window->parentWidget() : window;
    // A plain child widget has no title bar, so there is nothing to cut.
    if (!bar->isWindow() && !qobject_cast<const QMdiSubWindow*>(bar))
        return {};
    QStyleOptionTitleBar opt;
    opt.initFrom(bar);
    Qt::WindowFlags flags = bar->windowFlags();
    if (!(flags & Qt::CustomizeWindowHint)) {   // what a desktop shows unless told otherwise
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        // Dialogs and windows of fixed size get no minimize and maximize buttons, which leaves
        // their title more room.
        if (bar->windowType() != Qt::Dialog && bar->minimumSize() != bar->maximumSize())
            flags |= Qt::WindowMinMaxButtonsHint;
    }
    opt.titleBarFlags = flags;
    opt.subControls = QStyle::SC_All;
    opt.rect = QRect(0, 0, bar->width(), bar->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, bar));
    const QRect label = bar->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarLabel, bar);
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    // The title is measured bold and at 10 points or more. The lower limit also covers a font
    // sized in pixels, whose point size is reported as -1.
    font.setPointSizeF(std::max(10.0, font.pointSizeF()));
    const QString title = bar->windowTitle();
    const int needed = QFontMetrics(font).horizontalAdvance(title);
    if (title.isEmpty() || needed <= label.width())
        return {};
    // a window cannot be wider than the workspace it lies in (or the screen)
    const auto* sub = qobject_cast<const QMdiSubWindow*>(bar);
    // A sub-window can grow from its left edge to the right end of the workspace: at 100 in a view
    // of 800 that is 700. Without a workspace or screen the room is 0, and the test below then
    // reports nothing.
    const int room = sub ? (sub->mdiArea() ? sub->mdiArea()->viewport()->width() - std::max(0, sub->x()) : 0)
                         : (bar->screen() ? bar->screen()->availableGeometry().width() : 0);
    // A window already as wide as it can get is not reported, since no width would show the whole
    // title.
    if (bar->frameGeometry().width() >= room)
        return {};
    return {QString("%1 title \"%2\" needs %3 px, has %4").arg(window->objectName(), title).arg(needed).arg(label.width())};
}

QStringList ClippedGridTexts(const QWidget* window)
{
    QStringList clipped;
    const auto grids = window->findChildren<QTableWidget*>();
    for (const QTableWidget* grid : grids) {
        if (!grid->isVisibleTo(window))
            continue;
        const QHeaderView* header = grid->horizontalHeader();
        const int headerMargin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // Left and right margin of a cell: the style's focus margin and one pixel more on each
        // side.
        const int cellMargin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (grid->isColumnHidden(c) || grid->columnWidth(c) == 0)
                continue;
            // a grid that cannot scroll sideways cuts its columns where its view ends
            const int has = grid->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                                ? std::min(grid->columnWidth(c), grid->viewport()->width() - grid->columnViewportPosition(c))
                                : grid->columnWidth(c);
            struct Text {
                QString text;
                QFont font;
                int margin;
            };
            QList<Text> texts;
            // The header joins the list only if it is showing and the column has an item for it;
            // header and cells differ in font and margin, so each text carries its own.
            if (!header->isHidden() && grid->horizontalHeaderItem(c))
                texts.append({grid->horizontalHeaderItem(c)->text(), header->font(), headerMargin});
            for (int r = 0; r < grid->rowCount(); ++r)
                if (const QTableWidgetItem* item = grid->item(r, c))
                    texts.append({item->text(), item->data(Qt::FontRole).isValid() ? item->font() : grid->font(), cellMargin});
            for (const Text& t : texts) {
                const int needed = QFontMetrics(t.font).horizontalAdvance(t.text) + t.margin;
                if (!t.text.isEmpty() && needed > has)
                    clipped << QString("%1.%2 column %3 \"%4\" needs %5 px, has %6")
                                   .arg(window->objectName(), grid->objectName())
                                   .arg(c)
                                   .arg(t.text)
                                   .arg(needed)
                                   .arg(has);
            }
        }
    }
    return clipped;
}

QStringList ClippedOnEveryTab(QWidget* window)
{
    QStringList clipped = ClippedCaptions(window) + ClippedGridTexts(window);
    // Positions are compared only in a window that is showing, while captions and grids are also
    // measured in one that is not.
    if (window->isVisible())
        clipped << ControlsOutside(window);
    const auto tabControls = window->findChildren<QTabWidget*>();
    for (QTabWidget* tabs : tabControls) {
        if (!tabs->isVisibleTo(window))
            continue;
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            // The page in front has been measured above, and a disabled tab cannot be opened by
            // the user.
            if (i == shown || !tabs->isTabEnabled(i))
                continue;
            // The page has to be brought to the front, since the checks pass over controls that
            // are not visible to the window. This also sets off whatever the window does on a
            // change of tab.
            tabs->setCurrentIndex(i);
            clipped << ClippedCaptions(window) << ClippedGridTexts(window);
            if (window->isVisible())
                clipped << ControlsOutside(window);
        }
        // Puts the first page back, so the caller finds the window as it was and the next tab
        // control is measured in the same state.
        tabs->setCurrentIndex(shown);
    }
    // Controls outside the tab pages are measured again with each page, so their lines would
    // otherwise appear several times.
    clipped.removeDuplicates();
    return clipped;
}
