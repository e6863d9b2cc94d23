/*
 * Adds a band of header text or an authorization stamp to the top of a page image, then squeezes
 * band and page back into the page's old size. For a header, HeaderLines reads the item
 * definitions from the settings file, takes their values from the shared state g and packs them
 * into lines that AddText draws. The stamp text goes through AddText as well, while a stamp
 * picture is loaded and matched to the page's resolution. All of them end in putBandAbove, so a
 * second call puts its band above the first and shrinks the page again. Measuring and drawing both
 * derive the font from the page width and must keep doing so, or lines that were measured to fit
 * would not.
 */
#include "output/burn_in.h"
#include "common/dates.h"
#include "common/error_frame.h"
#include "common/image_attributes.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/image/image_document.h"
#include "platform/image/page_canvas.h"

#include <QDate>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

using namespace mdlCommon;

namespace frmCommon {
namespace {

constexpr int kMargin = 50;        // pixels left of the header text and of the stamp
constexpr int kLinesAtStart = 21;  // the table's first size; it grows when a page needs more
constexpr qint32 kNoObject = 91;   // "Object variable not set"

// The face the header is drawn in; registered from the font file when fontconfig does not know it.
QString headerFamily()
{
    // Chosen once and kept for the life of the process, so a font file is registered at most once.
    static const QString family = [] {
        const QString wanted = "Liberation Sans";
        if (QFontDatabase::families().contains(wanted))
            return wanted;
        for (const char* file : {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                                 "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"}) {
            // A file that cannot be loaded gives -1 and the next path is tried. The family name is
            // asked of the loaded font rather than assumed; when no file loads, the generic name
            // below is used.
            const int id = QFontDatabase::addApplicationFont(file);
            if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                return QFontDatabase::applicationFontFamilies(id).first();
        }
        return QString("Sans Serif");
    }();
    return family;
}

// Puts `band` above the page in `imc1` (the band drawn at x = bandX on white) and scales the
// whole back to the page's size.
void putBandAbove(img::ImageDocument& imc1, const QImage& band, int bandX)
{
    // Size and resolutions are read before the page is replaced. A page of 1728 x 2200 with a band
    // of 100 rows is drawn on 1728 x 2300 and scaled to 2200 rows, so its content keeps its width
    // and shrinks to about 96 percent in height.
    const int width = imc1.width();
    const int height = imc1.height();
    const double xdpi = imc1.xResolution();
    const double ydpi = imc1.yResolution();
    img::ImageDocument imc3;
    if (img::Status s = imc3.newImage(width, band.height() + height, img::ImageKind::BiLevel, xdpi); !s)
        throw ImageRunError(s);
    {
        img::PageCanvas canvas(imc3);
        QPainter* p = canvas.painter();
        if (!p)
            throw RunError(kNoObject, "The page could not be drawn on");
        // The band may be narrower than the page or start at bandX, so the area beside it has to
        // be painted white first. What reaches past the right edge is cut off.
        p->fillRect(QRect(0, 0, width, band.height() + height), Qt::white);
        p->drawImage(QPoint(bandX, 0), band);
        p->drawImage(QPoint(0, band.height()), imc1.image());
        canvas.end();
    }
    if (img::Status s = imc3.scale(width, height); !s)
        throw ImageRunError(s);
    // The new image was created with the horizontal resolution alone; both original values are put
    // back here, since a page may have different ones.
    imc1.setImage(imc3.image(), xdpi, ydpi);
}

void requirePage(const img::ImageDocument& imc1)
{
    if (!imc1.hasImage())
        throw RunError(kNoObject, "There is no page to add to");
}

} // namespace

// The line height grows with the page width, so the header takes the same share of a page at any
// resolution. AddText uses height as the distance between rows, whatever size the letters end up
// with.
HeaderFont MakeHeaderFont(int pageWidth)
{
    qint16 size = 0;
    try {
        // Text that is no 16-bit number is not an error here: like a zero, it ends in the default
        // size of 8.
        size = ToInt16(GetIni(g.IniFile, "Info", "FontSize"));
    } catch (const RunError&) {
        size = 0;
    }
    if (size == 0)
        size = 8;
    HeaderFont hf;
    // A page 1728 pixels wide with size 8 gives 1728 * 8 / 566 = 24.4, so 24 pixels. The lower
    // bound of 1 keeps a tiny page or a negative setting from giving a height of zero or less.
    hf.height = std::max(1, int(RoundHalfEven(double(pageWidth) * size / 566.0)));
    hf.font = QFont(headerFamily());
    hf.font.setStyleStrategy(QFont::NoAntialias);
    hf.font.setPixelSize(hf.height);
    // The height is the whole line, as the header's sizes were designed: letters and their
    // descenders must fit inside it.
    const int line = QFontMetrics(hf.font).height();
    // Shrinks the letters by the ratio they overshoot. If a 24-pixel font needs a line of 28, the
    // size becomes 24 * 24 / 28 = 20.6, cut to 20; hf.height stays 24.
    if (line > hf.height)
        hf.font.setPixelSize(std::max(1, int(double(hf.height) * hf.height / line)));
    return hf;
}

bool CheckTextWidth(const QString& text, const HeaderFont& font, int pageWidth)
{
    // True means too wide. The margin counts on both sides: 1728 pixels leave 1628 for text, and a
    // text of exactly that width still fits.
    return QFontMetrics(font.font).horizontalAdvance(text) > pageWidth - 2 * kMargin;
}

// Appends one labelled item to the current line, or to the next when it no longer fits; an item is
// never split. The caller's line index moves along, so consecutive calls fill the header in order.
// An empty value is left out together with its label.
void AddTextToString(QStringList& lines, const QString& label, const QString& value, int& line,
                     const HeaderFont& font, int pageWidth)
{
    if (value.isEmpty())
        return;
    const QString item = label.isEmpty() ? value : label + " " + value;
    while (lines.size() <= line)
        lines << QString();
    if (CheckTextWidth(lines[line] + item, font, pageWidth))
        ++line;
    // Needed a second time because the step to the next line may have gone past the end of the
    // list.
    while (lines.size() <= line)
        lines << QString();
    // The four spaces separate the item from the next one. They become part of the line, so the
    // next width check counts them.
    lines[line] += item + "    ";
}

// An unknown keyword gives an empty text, which AddTextToString then leaves out. The page number
// is empty too when there is just one page.
QString ReturnValue(const QString& keyword, int page, int pageCount)
{
    if (keyword == "CompanyName") return g.FaxCompanyName;
    if (keyword == "Date") return QLocale().toString(QDate::currentDate(), ShortDateFormat());
    if (keyword == "ToCompany") return g.MsgToCompany;
    if (keyword == "Order") return g.MsgOrder;
    if (keyword == "Invoice") return g.MsgInvoice;
    if (keyword == "LineNum") return g.MsgLineNum;
    if (keyword == "CustPO") return g.MsgCustPO;
    if (keyword == "Part") return g.MsgPart;
    if (keyword == "PartDesc") return g.MsgPartDesc;
    if (keyword == "Quantity") return g.MsgQuantity;
    if (keyword == "Heat") return g.MsgHeat;
    if (keyword == "Tag") return g.MsgTag;
    if (keyword == "UserMessage") return g.MsgUserMessage;
    if (keyword == "Page") return pageCount > 1 ? QString("%1 of %2").arg(page).arg(pageCount) : QString();
    return {};
}

QStringList HeaderLines(int pageWidth, int page, int pageCount)
{
    if (GetIni(g.IniFile, "Custom", "Message1").isEmpty())
        InitMessages();
    const HeaderFont font = MakeHeaderFont(pageWidth);
    QStringList lines(kLinesAtStart);
    int line = 0;
    for (int n = 1;; ++n) {
        // An entry has at least four fields split by '|'; the first is the keyword, the third must
        // read exactly True for the item to appear, and the fourth is the label. The first entry
        // with fewer fields ends the loop, so the numbers must run on from 1 without a gap.
        const QStringList def = GetIni(g.IniFile, "Custom", "Message" + QString::number(n)).split('|');
        if (def.size() < 4)
            break;
        if (def[2] == "True")
            AddTextToString(lines, def[3], ReturnValue(def[0], page, pageCount), line, font, pageWidth);
    }
    // line is the index of the last line in use, hence the + 1. With no item to show, one empty
    // line is returned and the band is still one row high.
    return lines.mid(0, line + 1);
}

void AddText(img::ImageDocument& imc1, const QStringList& lines)
{
    requirePage(imc1);
    const HeaderFont font = MakeHeaderFont(imc1.width());
    img::ImageDocument imc2;
    // One row of font.height for each line, as wide as the page: two lines at 24 pixels make a
    // band of 48.
    if (img::Status s = imc2.newImage(imc1.width(), int(lines.size()) * font.height, img::ImageKind::BiLevel,
                                      imc1.xResolution());
        !s)
        throw ImageRunError(s);
    {
        img::PageCanvas canvas(imc2);
        QPainter* p = canvas.painter();
        if (!p)
            throw RunError(kNoObject, "The page could not be drawn on");
        p->fillRect(QRect(0, 0, imc2.width(), imc2.height()), Qt::white);
        p->setFont(font.font);
        p->setPen(Qt::black);
        for (int k = 0; k < lines.size(); ++k)
            p->drawText(QRect(kMargin, k * font.height, imc2.width() * 4, font.height),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, lines[k]);
        canvas.end();
    }
    // The text already starts at kMargin inside the band, so the band itself goes at 0; AddStamp
    // passes the margin here instead.
    putBandAbove(imc1, imc2.image(), 0);
}

void AddMessage(img::ImageDocument& imc1, int page, int pageCount)
{
    Procedure p("AddMessage");
    p.run([&] {
        // Checked before the page's width is used to measure the header lines; AddText would only
        // notice a missing page afterwards.
        requirePage(imc1);
        AddText(imc1, HeaderLines(imc1.width(), page, pageCount));
    });
}

void AddStampText(img::ImageDocument& imc1)
{
    Procedure p("AddStampText");
    // The empty first line leaves a blank row above the authorization text.
    p.run([&] { AddText(imc1, {QString(), g.AuthorizationText}); });
}

void AddStamp(img::ImageDocument& imc1)
{
    Procedure p("AddStamp");
    p.run([&] {
        requirePage(imc1);
        img::ImageDocument imc2;
        SetPicture(imc2, g.AuthorizationStamp, 0);
        if (!imc2.hasImage())
            return;   // the loading service has said why; the page goes out without the stamp
        const double pageDpi = imc1.xResolution();
        const double stampDpi = imc2.xResolution();
        // Keeps the stamp's printed size when the resolutions differ: 600 x 150 pixels at 300 dpi
        // become 400 x 100 on a 200 dpi page. If either resolution is not known, the stamp goes on
        // pixel for pixel.
        if (stampDpi > 0 && pageDpi > 0 && stampDpi != pageDpi) {
            const int w = std::max(1, int(RoundHalfEven(imc2.width() * pageDpi / stampDpi)));
            const int h = std::max(1, int(RoundHalfEven(imc2.height() * pageDpi / stampDpi)));
            if (img::Status s = imc2.scale(w, h); !s)
                throw ImageRunError(s);
        }
        putBandAbove(imc1, imc2.image(), kMargin);
    });
}

} // namespace frmCommon
