#include "main/frm_about.h"
#include "common/form_registry.h"
#include "common/version.h"
#include "platform/sys/packages.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QStyle>

namespace {

// The widget is made as a child of the parent, so Qt deletes it with the box and no destructor is
// needed here.
template <class T>
T* named(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(name);
    return w;
}

// Places and sizes are given in twips, 15 to a pixel.
void placeTwips(QWidget* w, int left, int top, int width, int height)
{
    // Integer division drops the remainder: a height of 555 twips gives 37 pixels, and a column of
    // 2437 gives 162.
    w->setGeometry(left / 15, top / 15, width / 15, height / 15);
}

const char* kCopyright = "Copyright \u00a9 2026 the Quorva developers. All rights reserved.";

} // namespace

// The list order is the row order. An empty package name marks a part of this program, shown with
// the program's own version; any other name is looked up among the installed packages.
QList<frmAbout::Component> frmAbout::Components()
{
    return {
        {"quorva", ""},
        {"rorizu", ""},
        {"qvaipf", ""},
        {"ZBar (barcodes)", "libzbar0"},
        {"libcurl (mail)", "libcurl4"},
        {"Qt", "libqt6core6"},
        {"libtiff (TIF files)", "libtiff6"},
        {"qpdf (PDF files)", "libqpdf29"},
        {"Poppler (PDF pages)", "libpoppler-qt6-3"},
        {"Leptonica (page work)", "liblept5"},
        {"SANE (scanners)", "libsane1"},
        {"SQLite (database)", "libsqlite3-0"},
    };
}

frmAbout* frmAbout::instance()
{
    // The box deletes itself on closing, and QPointer then turns null, so the next call makes a
    // new box instead of returning a dangling pointer.
    static QPointer<frmAbout> box;
    if (!box)
        box = new frmAbout;
    return box;
}

frmAbout::frmAbout(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Picture1(named<QLabel>(this, "Picture1")), lblHead(named<QLabel>(this, "lblHead")),
      grdVersion(named<QTableWidget>(this, "grdVersion")), lblCopyright(named<QLabel>(this, "lblCopyright"))
{
    setObjectName("frmAbout");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("About Quorva");
    setWindowIcon(QApplication::windowIcon());
    setGeometry(2805 / 15, 3240 / 15, 4785 / 15, 5925 / 15);
    // Fixes the box at 319 by 395 pixels. The fit methods must call setFixedSize again to make it
    // larger.
    setFixedSize(size());
    placeTwips(Picture1, 120, 120, 615, 555);
    Picture1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
    placeTwips(lblHead, 960, 120, 1335, 375);
    lblHead->setText("Quorva");
    QFont head("MS Sans Serif");
    head.setPointSizeF(13.5);
    lblHead->setFont(head);
    placeTwips(grdVersion, 840, 2160, 3720, 2730);
    grdVersion->setColumnCount(2);
    placeTwips(lblCopyright, 840, 5460, 3615, 375);
    lblCopyright->setWordWrap(true);
    // Must stay last: the fit methods measure against the geometry set above.
    Form_Load();
}

void frmAbout::Form_Load()
{
    // clear() also removes the header texts, so they are set again below.
    grdVersion->clear();
    grdVersion->setColumnCount(2);
    grdVersion->setHorizontalHeaderLabels({"File", "Version"});
    grdVersion->verticalHeader()->hide();
    grdVersion->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdVersion->setColumnWidth(0, 2437 / 15);
    grdVersion->setColumnWidth(1, 1200 / 15);
    grdVersion->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdVersion->verticalHeader()->setDefaultSectionSize(grdVersion->fontMetrics().height() + 4);
    QStringList packages;
    const QList<Component> components = Components();
    for (const Component& c : components)
        if (!c.package.isEmpty())
            packages << c.package;
    const QHash<QString, QString> found = sys::installedPackageVersions(packages);
    grdVersion->setRowCount(int(components.size()));
    for (int row = 0; row < components.size(); ++row) {
        const Component& c = components[row];
        QString version = c.package.isEmpty() ? mdlCommon::ProgramVersionText() : found.value(c.package, "Unknown");
        // Pads two-part versions only: "8.7" becomes "8.7.0000", while "3.45.1" and "Unknown" stay
        // as they are.
        if (version.split('.').size() == 2)
            version += ".0000";
        grdVersion->setItem(row, 0, new QTableWidgetItem(c.name));
        auto* v = new QTableWidgetItem(version);
        v->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grdVersion->setItem(row, 1, v);
    }
    fitColumns();
    lblCopyright->setText(kCopyright);
    fitCopyright();
}

// Each column is as wide as its widest text (the designed width at least); where the grid cannot
// hold both, it and the box grow, so that no name or version is cut.
void frmAbout::fitColumns()
{
    QHeaderView* header = grdVersion->horizontalHeader();
    // A stretched last column would report the leftover grid width instead of the width of its
    // text, so stretching is off while measuring.
    header->setStretchLastSection(false);
    grdVersion->resizeColumnsToContents();
    grdVersion->setColumnWidth(0, std::max(grdVersion->columnWidth(0), 2437 / 15));
    const int frame = 2 * grdVersion->frameWidth();
    const int rowsHeight = grdVersion->rowCount() * grdVersion->verticalHeader()->defaultSectionSize()
                           + header->sizeHint().height();
    // A vertical scroll bar takes width from the columns, so it is counted when the header and
    // rows are taller than the inside of the grid.
    const int scrollBar = rowsHeight > grdVersion->height() - frame
                              ? grdVersion->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grdVersion)
                              : 0;
    const int needed = grdVersion->columnWidth(0) + grdVersion->columnWidth(1) + frame + scrollBar;
    if (needed > grdVersion->width()) {
        // With columns of 170 and 100, a frame of 2 and no scroll bar, 272 is needed: the 248
        // pixel grid grows by 24 and the box from 319 to 343, which keeps the right margin.
        const int more = needed - grdVersion->width();
        grdVersion->resize(needed, grdVersion->height());
        setFixedSize(width() + more, height());
    }
    // the version column takes the rest of the grid's width
    header->setStretchLastSection(true);
}

// The copyright text wraps to as many lines as the font needs: the label keeps its bottom edge
// and grows upwards into the space below the grid, and the box grows only when that is not enough.
void frmAbout::fitCopyright()
{
    const int needed = lblCopyright->heightForWidth(lblCopyright->width());
    if (needed <= lblCopyright->height())
        return;
    // QRect::bottom() is the last row inside the label, hence the 1: top 364 and height 25 give
    // 389, leaving a margin of 6 in the box.
    const int bottom = lblCopyright->geometry().bottom() + 1;
    const int margin = height() - bottom;
    // The label stops 4 below the grid's last row, at 329. A needed height of 45 gives top 344 and
    // the box stays at 395; 75 would give 314, so top becomes 329 and the box grows to 410.
    const int top = std::max(grdVersion->geometry().bottom() + 4, bottom - needed);
    lblCopyright->setGeometry(lblCopyright->x(), top, lblCopyright->width(), needed);
    if (top + needed + margin > height())
        setFixedSize(width(), top + needed + margin);
}

void frmAbout::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void frmAbout::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    raise();
    activateWindow();
    grdVersion->setFocus(Qt::ActiveWindowFocusReason);
}

void frmAbout::changeEvent(QEvent* e)
{
    // The box stays in front of the program's other windows until it is closed.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        raise();
    QWidget::changeEvent(e);
}

namespace mdlQuorva {

void RegisterForms()
{
    mdlCommon::RegisterForm("frmAbout", [] { return frmAbout::instance(); });
}

} // namespace mdlQuorva
