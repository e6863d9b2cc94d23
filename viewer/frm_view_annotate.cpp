// The drawing tools: their modes, and the marks they burn into the page shown (lines, rectangles,
// picture and text stamps). A mark goes into the page image at once and reaches the document only
// when it is saved. Pages are bi-level: the marks are drawn without antialiasing on a grey working
// copy that is turned back into black and white (img::PageCanvas).
//
// A stamp is built as a block of the dragged rectangle's size, white where the stamp has no ink,
// and then either replaces the page inside the rectangle or, as an overlay, adds its black to the
// page's black.

#include "viewer/frm_view.h"
#include "common/form_routines.h"
#include "common/error_frame.h"
#include "common/image_attributes.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "platform/image/image_view.h"
#include "platform/image/page_canvas.h"
#include "viewer/view_parts.h"
#include "common/form_registry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

using mdlCommon::kTwipsPerPixel;

namespace {

int Round(double v) { return mdlCommon::ToInt32(mdlCommon::RoundHalfEven(v)); }

// A painter on the page that draws hard edges.
QPainter* Painter(img::PageCanvas& canvas)
{
    QPainter* p = canvas.painter();
    if (!p)
        throw RunError(91, "No page is shown");
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setRenderHint(QPainter::TextAntialiasing, false);
    return p;
}

// The stamp font with its cell (ascent + descent) `cellHeight` pixels high; at 0 or less the font
// keeps its default size.
QFont StampFont(int cellHeight)
{
    QFont f(g.StampFontName);
    f.setWeight(g.StampFontBold ? QFont::ExtraBold : QFont::Normal);
    f.setItalic(g.StampFontItalic);
    f.setStyleStrategy(QFont::NoAntialias);
    if (cellHeight > 0) {
        f.setPixelSize(1000);
        const QFontMetricsF probe(f);
        const double cell = probe.ascent() + probe.descent();
        f.setPixelSize(std::max(1, int(std::lround(cellHeight * 1000.0 / (cell > 0 ? cell : 1000.0)))));
    }
    return f;
}

// Burns a grey block (black ink on white) into the page with its top left corner at `at`: it
// replaces the page under it, or with `overlay` adds its black to what is there.
void Burn(img::ImageDocument& page, const QImage& block, QPoint at, bool overlay)
{
    img::PageCanvas canvas(page);
    QPainter* p = Painter(canvas);
    if (!overlay) {
        p->drawImage(at, block);
        return;
    }
    QImage alpha = block.convertToFormat(QImage::Format_Grayscale8);
    alpha.invertPixels();
    QImage ink(block.size(), QImage::Format_ARGB32_Premultiplied);
    ink.fill(Qt::black);
    ink.setAlphaChannel(alpha);
    p->drawImage(at, ink);
}

QImage WhiteBlock(int width, int height)
{
    QImage block(width, height, QImage::Format_Grayscale8);
    if (block.isNull())
        throw RunError(7, "Out of memory");
    block.fill(255);
    return block;
}

} // namespace

void frmView::openToolDialog(const QString& name)
{
    g.CallingForm = this;
    mdlCommon::ShowModalByName(name, this);
}

void frmView::RectangleCommand()
{
    mdlCommon::Procedure p("RectangleCommand", {objectName()});
    p.run([&] {
        if (g.RectangleWidth == 0) {
            openToolDialog("frmVTRec");
            if (g.RectangleWidth == 0)
                return;
        }
        DrawMode = "Rect";
        setTool("Rect", true, "Click and drag to create rectangle.");
    });
}

void frmView::LineCommand()
{
    mdlCommon::Procedure p("LineCommand", {objectName()});
    p.run([&] {
        if (g.LineWidth == 0) {
            openToolDialog("frmVTLin");
            if (g.LineWidth == 0) {
                LineX1 = 0;
                LineY1 = 0;
                return;
            }
        }
        DrawMode = "Line";
        setTool("Line", false, "Click and drag to draw line.");
        LineX1 = 0;
        LineY1 = 0;
    });
}

// A stamp of the kind chosen needs its own setting (text, or picture file); without it after the
// dialog the magnifier takes over.
void frmView::StampCommand()
{
    mdlCommon::Procedure p("StampCommand", {objectName()});
    p.run([&] {
        if (g.StampTextLines.isEmpty() && g.StampType != "Image")
            openToolDialog("frmVTStm");
        if (g.StampImageFile.isEmpty() && g.StampType == "Image")
            openToolDialog("frmVTStm");
        DrawMode = "Stamp";
        const bool text = !g.StampTextLines.isEmpty() && g.StampType != "Image";
        const bool picture = !g.StampImageFile.isEmpty() && g.StampType == "Image";
        if (text)
            setTool("Text", true, "Click and drag to define area to stamp.");
        if (picture)
            setTool("Stamp", true, "Click and drag to define area to stamp.");
        if (!text && !picture)
            setMagnifyTool();
    });
}

void frmView::showMarks()
{
    const bool whole = imcMain->isWholePage();
    const QRectF view = imcMain->viewRect();
    imcMain->setImage(imcPage.image());
    if (!whole)
        imcMain->setViewRect(view);
}

void frmView::DrawLine(float X1, float Y1, float X2, float Y2)
{
    mdlCommon::Procedure p("DrawLine", {objectName()});
    p.run([&] {
        {
            img::PageCanvas canvas(imcPage);
            QPainter* painter = Painter(canvas);
            painter->setPen(QPen(Qt::black, std::max<int>(0, g.LineWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->drawLine(QPoint(Round(X1), Round(Y1)), QPoint(Round(X2), Round(Y2)));
        }
        showMarks();
        SaveOn();
    });
}

void frmView::DrawRect(float Left, float Top, float Right, float Bottom)
{
    mdlCommon::Procedure p("DrawRect", {objectName()});
    p.run([&] {
        {
            const QColor colour = g.RectangleBlack ? Qt::black : Qt::white;
            img::PageCanvas canvas(imcPage);
            QPainter* painter = Painter(canvas);
            painter->setPen(QPen(colour, std::max<int>(0, g.RectangleWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPoint topLeft(Round(Left), Round(Top)), bottomRight(Round(Right), Round(Bottom));
            if (g.RectangleFill) {
                painter->setBrush(colour);
                painter->drawRect(QRect(topLeft, bottomRight));
            } else {
                // the outline alone: the inside stays as it was
                painter->setBrush(Qt::NoBrush);
                const QPoint corners[] = {topLeft, {bottomRight.x(), topLeft.y()}, bottomRight,
                                          {topLeft.x(), bottomRight.y()}, topLeft};
                painter->drawPolyline(corners, 5);
            }
        }
        showMarks();
        SaveOn();
    });
}

// The picture keeps its proportions and fits the rectangle in one direction; where the rectangle
// reaches past it the stamp is white. A picture that cannot be loaded (SetPicture tells the user)
// or a stamp of no size leaves the page as it was.
void frmView::StampImage(float Left, float Top, float Right, float Bottom)
{
    mdlCommon::Procedure p("StampImage", {objectName()});
    p.run([&] {
        img::ImageDocument stamp;
        mdlCommon::SetPicture(stamp, g.StampImageFile, 0);
        if (!stamp.hasImage() || stamp.width() <= 0 || stamp.height() <= 0)
            return;
        const double width = Right - Left, height = Bottom - Top;
        const double f = std::min(width / stamp.width(), height / stamp.height());
        const int scaledWidth = Round(f * stamp.width()), scaledHeight = Round(f * stamp.height());
        const int blockWidth = Round(width), blockHeight = Round(height);
        if (scaledWidth <= 0 || scaledHeight <= 0 || blockWidth <= 0 || blockHeight <= 0)
            return;
        viewer::Check(stamp.scale(scaledWidth, scaledHeight));
        if (stamp.imageColors() > 2)
            viewer::Check(stamp.reduceToBiLevel());
        QImage block = WhiteBlock(blockWidth, blockHeight);
        {
            QPainter painter(&block);
            painter.drawImage(QPoint(0, 0), stamp.image().convertToFormat(QImage::Format_Grayscale8));
        }
        Burn(imcPage, block, QPoint(Round(Left), Round(Top)), g.StampOvl);
        showMarks();
        SaveOn();
    });
}

// The lines of the text ("|" between them) one below the other from the top of the rectangle, at
// the largest size (3 x StampFontSize pixels a line; the area's height while no size is set) or
// shrunk in proportion until they fit.
void frmView::StampText(float Left, float Top, float Right, float Bottom)
{
    mdlCommon::Procedure p("StampText", {objectName()});
    p.run([&] {
        const int W = Round(Right - Left), H = Round(Bottom - Top);
        if (W <= 0 || H <= 0)
            return;
        // No size chosen yet (a new installation): the lines are as large as the area allows.
        const qint32 L0 = g.StampFontSize > 0 ? mdlCommon::ToInt32(3.0 * g.StampFontSize) : H;
        const QStringList lines = g.StampTextLines.split('|');
        const qint32 n = qint32(lines.size());

        // measured with the stamp's own font at its largest size
        const QFontMetricsF measure(StampFont(L0));
        double Wm = 1, Hm = 1;
        for (const QString& line : lines) {
            Wm = std::max(Wm, std::ceil(measure.horizontalAdvance(line)));
            Hm = std::max(Hm, std::ceil(measure.ascent() + measure.descent()));
        }
        const qint32 Wn = mdlCommon::ToInt32(mdlCommon::RoundHalfEven(double(mdlCommon::ToInt32(double(L0) * Wm)) / Hm));
        const qint32 Hn = mdlCommon::ToInt32(double(n) * L0);
        const double fv = Bottom - Top >= Hn ? 1.0 : (Bottom - Top) / Hn;
        const double fh = Right - Left >= Wn ? 1.0 : (Right - Left) / Wn;
        const qint32 L = Round(L0 * std::min(fh, fv));

        QImage block = WhiteBlock(W, H);
        {
            QPainter painter(&block);
            painter.setRenderHint(QPainter::TextAntialiasing, false);
            const QFont font = StampFont(L);
            painter.setFont(font);
            painter.setPen(Qt::black);
            const QFontMetricsF metrics(font);
            const double x = g.StampCenter ? Round((Right - Left) / 2) : 0;
            for (qint32 k = 0; k < n; ++k) {
                const double advance = metrics.horizontalAdvance(lines[k]);
                const double left = g.StampCenter ? x - advance / 2 : x;
                painter.drawText(QPointF(std::round(left), double(k) * L + metrics.ascent()), lines[k]);
            }
        }
        Burn(imcPage, block, QPoint(Round(Left), Round(Top)), g.StampOvl);
        showMarks();
        SaveOn();
    });
}

// The page control shows the page with its proportions kept and no scroll bars: a page point is
// placed where the control draws it.
qint32 frmView::ImageToScreenX(float X) const
{
    return qint32(mdlCommon::RoundHalfEven(imcMain->mapFromImage(QPointF(X, 0)).x() * kTwipsPerPixel));
}

qint32 frmView::ImageToScreenY(float Y) const
{
    return qint32(mdlCommon::RoundHalfEven(imcMain->mapFromImage(QPointF(0, Y)).y() * kTwipsPerPixel));
}
