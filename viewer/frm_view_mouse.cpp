// The viewer's work on the page itself: the tools, the magnifier, the mouse on the page, the
// line shown while a line is dragged, and printing.

#include "viewer/frm_view.h"
#include "common/busy_guard.h"
#include "common/form_routines.h"
#include "common/damaged_document.h"
#include "common/error_frame.h"
#include "common/image_attributes.h"
#include "common/numbers.h"
#include "common/printers.h"
#include "common/process_state.h"
#include "platform/image/image_view.h"
#include "platform/ui/printer.h"
#include "viewer/line_shape.h"
#include "viewer/view_parts.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QScreen>

using mdlCommon::kTwipsPerPixel;

namespace viewer {

LineShape::LineShape(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void LineShape::setEnds(QPoint from, QPoint to)
{
    m_from = from;
    m_to = to;
    update();
}

void LineShape::setFarEnd(QPoint to)
{
    m_to = to;
    update();
}

void LineShape::setThickness(int pixels) { m_thickness = std::max(1, pixels); }

void LineShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QPen(Qt::black, m_thickness));
    p.drawLine(m_from, m_to);
}

} // namespace viewer

void frmView::setTool(const QString& icon, bool band, const QString& toolTip)
{
    imcMain->setCursor(ilsMain.value(icon));
    imcMain->setRubberBandEnabled(band);
    imcMain->setToolTip(toolTip);
}

void frmView::setMagnifyTool()
{
    DrawMode.clear();
    setTool("Select", true, viewer::kWholePageTip);
}

void frmView::ViewCommand()
{
    mdlCommon::Procedure p("ViewCommand", {objectName()});
    p.run([&] {
        setMagnifyTool();
        if (!imcMain->isWholePage() && imcMain->viewRect().top() != 0)
            imcMain->setToolTip(viewer::kMagnifiedTip);
    });
}

void frmView::imcMain_Select(float Left, float Top, float Right, float Bottom)
{
    mdlCommon::Procedure p("imcMain_Select", {objectName()});
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    p.run([&] {
        if (!DrawMode.isEmpty() && Left + 1 < Right) {
            if (DrawMode == "Rect")
                DrawRect(Left, Top, Right, Bottom);
            else if (DrawMode == "Stamp") {
                if (g.StampType == "Image")
                    StampImage(Left, Top, Right, Bottom);
                else
                    StampText(Left, Top, Right, Bottom);
            }
            imcMain->update();
            return;
        }
        const float side = std::max(Right - Left, Bottom - Top);
        if (side > 10) {
            const double s = mdlCommon::RoundHalfEven(side);
            imcMain->setViewRect(QRectF(mdlCommon::RoundHalfEven(Left), mdlCommon::RoundHalfEven(Top), s, s));
            imcMain->setToolTip(viewer::kMagnifiedTip);
        }
        imcMain->update();
    });
    // the pointer as it was before the selection
    QGuiApplication::restoreOverrideCursor();
}

void frmView::imcMain_MouseDown(int Button, int Shift, float X, float Y)
{
    mdlCommon::Procedure p("imcMain_MouseDown", {objectName()});
    p.run([&] {
        if (Button == 2) {
            imcMain->showWholePage();
            imcMain->setToolTip(viewer::kWholePageTip);
            return;
        }
        if (DrawMode != "Line")
            return;
        const QPoint at(ImageToScreenX(X) / kTwipsPerPixel, ImageToScreenY(Y) / kTwipsPerPixel);
        lnDraw->setEnds(at, at);
        // the line as thick as it will be burned, at the scale the page is shown
        const QRectF view = imcMain->viewRect();
        const QSize screen = imcMain->screen() ? imcMain->screen()->size() : QSize(1024, 768);
        const double W = imcPage.width(), H = imcPage.height();
        const double a = mdlCommon::RoundHalfEven(W * W / (double(screen.width()) * kTwipsPerPixel * view.width()));
        const double b = mdlCommon::RoundHalfEven(H * H / (double(screen.height()) * kTwipsPerPixel * view.height()));
        lnDraw->setThickness(int(std::max(1.0, g.LineWidth * std::max(a, b))));
        lnDraw->show();
        lnDraw->raise();
        LineX1 = qint32(mdlCommon::RoundHalfEven(X));
        LineY1 = qint32(mdlCommon::RoundHalfEven(Y));
    });
}

void frmView::imcMain_MouseMove(int, int, float X, float Y)
{
    if (DrawMode == "Line" && LineX1 != 0)
        lnDraw->setFarEnd(QPoint(ImageToScreenX(X) / kTwipsPerPixel, ImageToScreenY(Y) / kTwipsPerPixel));
}

void frmView::imcMain_MouseUp(int Button, int, float X, float Y)
{
    if (DrawMode != "Line" || Button == 2)
        return;
    DrawLine(float(LineX1), float(LineY1), X, Y);
    imcMain->update();
    lnDraw->hide();
}

void frmView::mnuPrint_Click()
{
    BusyGuard busy(this);
    if (busy)
        PrintImage();
}

void frmView::PrintImage()
{
    mdlCommon::Procedure p("PrintImage", {objectName()});
    p.run([&] {
        lblPrintMsg->setText("");
        lblPrintMsg->show();
        qint16 fromPage = 0, toPage = 0, copies = 0;
        g.CallingForm = this;
        // A document deleted elsewhere is said before the dialog, one deleted while it shows after
        // it; the dialog offers the pages the stored file has. Pages chosen there that another
        // workstation removed meanwhile are said, and nothing prints: the choice was made on a
        // document that is no longer there. A printer that cannot take the job is said before the
        // dialog too.
        const auto stored = [this] { return documentStillStored() && followStoredFile() != Shown::Unreadable; };
        if (!stored() || !mdlCommon::PrinterForCommand() || !mdlCommon::GetPrinter(this, PageCount, fromPage, toPage, copies)
            || !stored()) {
            lblPrintMsg->hide();
            return;
        }
        if (toPage > PageCount) {
            lblPrintMsg->hide();
            viewer::TellPagesGone(DocFile, fromPage, toPage, PageCount,
                                  "Nothing was printed; choose the pages again", "Print");
            return;
        }
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Nothing goes to the printer before every page of the document was read whole.
        if (const QString why = mdlCommon::WhyNotWhole(ViewFile); !why.isEmpty()) {
            lblPrintMsg->hide();
            ui::ResetPointer();
            mdlCommon::TellNotWhole(DocId, ViewFile, why, "Nothing of it was printed.");
            return;
        }
        img::ImageDocument page;
        QPrinter& printer = ui::currentPrinter();
        for (int copy = 1; copy <= copies; ++copy) {
            for (int n = fromPage; n <= toPage; ++n) {
                lblPrintMsg->setText("Printing Page " + QString::number(n));
                viewer::ShowPageOf(page, ViewFile, n);
                // what is printed is the page as stored: a page wider than high is turned to fit
                if (page.height() < page.width())
                    viewer::Check(page.rotate(9000, Qt::white));
                QCoreApplication::processEvents();
                printer.setDocName(QFileInfo(ViewFile).fileName() + " page " + QString::number(n));
                QPainter painter;
                if (!ui::printsSomewhere(printer) || !painter.begin(&printer))
                    throw RunError(482, "Printer error");
                const double dpi = printer.resolution();
                const QRectF area(dpi / 1440.0, dpi / 1440.0, 11520 * dpi / 1440.0, 15120 * dpi / 1440.0);
                page.render(painter, area);
                if (const QString why = ui::endJob(painter, printer); !why.isEmpty())
                    throw RunError(482, why);
            }
        }
    });
    // the page shown before, as a whole page, whatever happened
    imcMain->showWholePage();
    imcMain->setToolTip(DrawMode.isEmpty() ? QString(viewer::kWholePageTip) : imcMain->toolTip());
    lblPrintMsg->hide();
    ui::ResetPointer();
}
