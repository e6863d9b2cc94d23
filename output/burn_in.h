#pragma once
// Burning the authorization and the header lines into an output page: each addition is a white
// band drawn above the page, after which the taller picture is scaled back to the page's own
// size, so the paper size is kept and the content is compressed vertically. Text is drawn in
// Liberation Sans (metrically the same as the face the header was designed for) and thresholded
// back to black and white with the page.

#include <QFont>
#include <QStringList>

namespace img { class ImageDocument; }

namespace frmCommon {

// The header font for a page of that width: `height` (one header line, in pixels) = width x
// [Info] FontSize / 566, rounded half to even (FontSize 0, missing or no number means 8); the
// font's letters fit that line height.
struct HeaderFont {
    QFont font;
    int height = 1;
};
HeaderFont MakeHeaderFont(int pageWidth);

// True when the text is wider in the header font than the page less 50 pixels on each side.
bool CheckTextWidth(const QString& text, const HeaderFont& font, int pageWidth);

// Adds an item (label, blank, value; the value alone with no label) to the line table, moving to
// a new line when it does not fit after the items already there. An empty value adds nothing.
// The table grows as needed: no item is ever dropped.
void AddTextToString(QStringList& lines, const QString& label, const QString& value, int& line,
                     const HeaderFont& font, int pageWidth);

// The value of a header keyword for page `page` of `pageCount` ("" for an unknown keyword).
QString ReturnValue(const QString& keyword, int page, int pageCount);

// The header lines of a page as the [Custom] Message<n> definitions lay them out (writing the
// default definitions first when there are none). Always at least one line.
QStringList HeaderLines(int pageWidth, int page, int pageCount);

// The additions, each on the page `imc1` holds. A failure shows the box under the routine's name
// and leaves the page without that band.
void AddStamp(img::ImageDocument& imc1);
void AddStampText(img::ImageDocument& imc1);
void AddMessage(img::ImageDocument& imc1, int page, int pageCount);
// Draws the lines as a band above the page (lines.size() lines high).
void AddText(img::ImageDocument& imc1, const QStringList& lines);

} // namespace frmCommon
