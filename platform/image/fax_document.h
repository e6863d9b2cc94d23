#pragma once
// Fax documents: multi-page TIFF class F files as fax machines take them. Every page is bi-level,
// CCITT G4, 1728 pixels wide at 204 x 196 dpi (fine resolution), MINISWHITE, one strip, with its
// page number; pages of other widths are scaled to the fax width, keeping their proportions in
// inches.

#include "platform/image/image_types.h"

#include <QImage>
#include <QList>
#include <QStringList>

namespace img {

constexpr int kFaxWidth = 1728;
constexpr double kFaxXDpi = 204;
constexpr double kFaxYDpi = 196;

// A page (any format, with its resolution) scaled to the fax width and the fax resolutions, as a
// bi-level image in the engine's form. A null image for a null page.
QImage faxPage(const QImage& page, double xdpi, double ydpi);

// Writes the pages into a fax document at `target` (replaced only once the new file is complete;
// a failure leaves no file of that name behind unless one was there before). Pages that are not
// yet fax pages are made so with faxPage (their resolution taken from their dots per metre).
Status writeFaxPages(const QList<QImage>& pages, const QString& target);

// Writes every page of every listed document (TIFF or PDF), in list order, into one fax document.
// `pageCount` receives the number of pages written. An empty list writes nothing and fails with
// InvalidValue; an unreadable document fails the whole file.
Status writeFaxDocument(const QStringList& sources, const QString& target, int* pageCount = nullptr);

// What a sending station needs to know of a fax document.
struct FaxDocumentFacts {
    int pages = 0;
    double coarsestYDpi = 0;     // the lowest vertical resolution of its pages (196: all fine)
    double longestInches = 0;    // the length of its longest page
};

// Checks that a file is a fax document of this form and counts its pages: BadFormat when it is
// not a TIFF, when a page is not G4 or not 1728 pixels wide.
Status readFaxDocument(const QString& path, int* pageCount = nullptr);
Status readFaxDocument(const QString& path, FaxDocumentFacts* facts);

} // namespace img
