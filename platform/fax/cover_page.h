#pragma once
// The cover page of a fax, drawn from a text template of our own with QPainter as one fax page.
//
// The template is a text file (UTF-8, or Windows-1252 when it is not valid UTF-8). Each line is
// one line of the page; a line beginning with "*" is a heading (large, bold); a line beginning
// with "##" is a comment and is not drawn; an empty line leaves a gap. These placeholders are
// replaced: {ToName} {ToCompany} {ToFax} {FromName} {FromCompany} {FromVoice} {FromFax}
// {Subject} {Message} {StationId} {Date} {Pages}. Long lines wrap.

#include "platform/fax/fax_types.h"

#include <QDate>
#include <QImage>

namespace fax {

// The layout used when no template can be read.
QString builtInCoverTemplate();

// The template text with the placeholders replaced; {Pages} is the page count with the cover.
QString fillCoverTemplate(const QString& templ, const SendValues& values, const QDate& date, int pages);

struct CoverPage {
    QImage page;          // a fax page (1728 pixels wide, 204 x 196 dpi, bi-level)
    bool builtIn = false; // the template file could not be read: the built-in layout was drawn
    QString why;          // why the file could not be read
};

// Draws the cover page from the template file named in values.coverPage. Needs a GUI application
// (text drawing).
CoverPage renderCoverPage(const SendValues& values, const QDate& date, int pages);

} // namespace fax
