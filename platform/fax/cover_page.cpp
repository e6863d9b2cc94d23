/*
 * Turns the values of a fax into a one-page cover image. renderCoverPage reads the user's
 * template, or falls back to the built-in one, fills in the placeholders, and draws the text line
 * by line from the top margin down before img::faxPage converts the grey page. Filling comes
 * before splitting into lines, so a value with line breaks spreads over several lines of the page.
 */
#include "platform/fax/cover_page.h"
#include "platform/door/no_foreign_links.h"
#include "platform/image/fax_document.h"
#include "platform/sys/cp1252.h"
#include "platform/sys/regional_dates.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStringDecoder>

#include <cmath>

namespace fax {
namespace {

constexpr int kPageRows = int(11 * img::kFaxYDpi);   // a letter page
constexpr int kMargin = 150;                          // about 3/4 inch

std::optional<QString> readTemplate(const QString& path, QString* why)
{
    if (path.isEmpty()) {
        *why = "No cover page file is set";
        return std::nullopt;
    }
    QString error;
    const std::optional<QByteArray> read = sys::readNoForeignLinks(path, &error, 1 << 20);
    if (!read) {
        *why = "Cannot read the cover page " + path + ": " + error;
        return std::nullopt;
    }
    const QByteArray& bytes = *read;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // Bytes that are not valid UTF-8 are decoded again from the start as Windows-1252: a lone 0xE9
    // before a plain letter is an error in UTF-8 but "é" there.
    return utf8.hasError() ? cp1252::decode(bytes) : text;
}

} // namespace

QString builtInCoverTemplate()
{
    return "*FAX\n"
           "Date: {Date}\n"
           "\n"
           "To: {ToName}\n"
           "Company: {ToCompany}\n"
           "Fax: {ToFax}\n"
           "\n"
           "From: {FromName}\n"
           "Company: {FromCompany}\n"
           "Voice: {FromVoice}\n"
           "Fax: {FromFax}\n"
           "\n"
           "Subject: {Subject}\n"
           "Pages: {Pages} (including this cover page)\n"
           "\n"
           "{Message}\n";
}

// Replaces the known placeholders, matched exactly and with their case. An unknown one such as
// {Foo} is copied through as ordinary text.
QString fillCoverTemplate(const QString& templ, const SendValues& v, const QDate& date, int pages)
{
    const std::pair<const char*, QString> fields[] = {
        {"{ToName}", v.toName},           {"{ToCompany}", v.toCompany},   {"{ToFax}", v.toFaxNumber},
        {"{FromName}", v.fromName},       {"{FromCompany}", v.fromCompany}, {"{FromVoice}", v.fromVoiceNumber},
        {"{FromFax}", v.fromFaxNumber},   {"{Subject}", v.subject},       {"{Message}", v.message},
        {"{StationId}", v.stationId},     {"{Date}", sys::shortDateText(date)},
        {"{Pages}", QString::number(pages)},
    };
    // One pass over the template, so a value that holds a placeholder's text stays as it is.
    QString out;
    for (qsizetype i = 0; i < templ.size();) {
        bool replaced = false;
        if (templ.at(i) == '{')
            for (const auto& [name, value] : fields)
                if (QStringView(templ).mid(i).startsWith(QLatin1String(name))) {
                    // The value goes straight to the output and `i` skips the placeholder, so a
                    // subject of "{Pages}" is printed literally and not turned into the page
                    // count.
                    out += value;
                    i += qsizetype(strlen(name));
                    replaced = true;
                    break;
                }
        if (!replaced)
            out += templ.at(i++);
    }
    return out;
}

CoverPage renderCoverPage(const SendValues& values, const QDate& date, int pages)
{
    CoverPage cover;
    std::optional<QString> templ = readTemplate(values.coverPage, &cover.why);
    if (!templ) {
        // The fax still gets a cover when the template cannot be read; `why` keeps the reason next
        // to this flag.
        cover.builtIn = true;
        templ = builtInCoverTemplate();
    }
    const QString text = fillCoverTemplate(*templ, values, date, pages);

    QImage page(img::kFaxWidth, kPageRows, QImage::Format_Grayscale8);
    // A new QImage has undefined pixels, so the page must be filled before anything is drawn.
    page.fill(Qt::white);
    // Qt wants dots per metre and an inch is 0.0254 m: 200 dpi, for example, becomes 7874.
    page.setDotsPerMeterX(int(std::lround(img::kFaxXDpi / 0.0254)));
    page.setDotsPerMeterY(int(std::lround(img::kFaxYDpi / 0.0254)));
    {
        // The inner block ends the painter before the image is handed to img::faxPage.
        QPainter p(&page);
        p.setPen(Qt::black);
        QFont body("Arial");
        // Sizes in pixels keep the text the same number of rows high, whatever resolution is set
        // on the image.
        body.setPixelSize(36);
        QFont heading("Arial");
        heading.setPixelSize(80);
        heading.setBold(true);
        const int width = img::kFaxWidth - 2 * kMargin;
        int y = kMargin;
        for (QString line : text.split('\n')) {
            // Templates with CRLF line ends leave a '\r' after the split; it goes first, so that a
            // blank line is seen as empty below.
            if (line.endsWith('\r'))
                line.chop(1);
            // Lines starting with "##" are left out and take up no height.
            if (line.startsWith("##"))
                continue;
            const bool isHeading = line.startsWith('*');
            if (isHeading)
                line.remove(0, 1);
            p.setFont(isHeading ? heading : body);
            const QFontMetrics fm(p.font());
            if (line.isEmpty()) {
                y += fm.lineSpacing();
                continue;
            }
            // The box reaches from `y` to the bottom margin. Once `y` gets to kPageRows - 150 its
            // height is 0 and the remaining lines are dropped, since a cover is a single page.
            const QRect box(kMargin, y, width, kPageRows - y - kMargin);
            if (box.height() <= 0)
                break;
            QRect used;
            p.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, line, &used);
            // `used` is the height after word wrap, so a line wrapped into three moves `y` by all
            // three. The minimum of one line spacing covers text with a smaller bounding box, and
            // a heading adds half a line below it.
            y += std::max(used.height(), fm.lineSpacing()) + (isHeading ? fm.lineSpacing() / 2 : 0);
        }
    }
    cover.page = img::faxPage(page, img::kFaxXDpi, img::kFaxYDpi);
    return cover;
}

} // namespace fax
