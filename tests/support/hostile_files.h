#pragma once
// Files built to break a reader, for the tests of everything that reads stored documents: TIFF
// directories and PDF objects written byte by byte, with offsets, counts and sizes no sound file
// has.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace hostile {

// Little-endian numbers as TIFF writes them.
QByteArray le16(quint16 v);
QByteArray le32(quint32 v);
QByteArray le64(quint64 v);

// An offset near the largest signed 64-bit value.
constexpr quint64 kHuge = 0x7FFFFFFFFFFFFFF8ull;

// A BigTIFF header whose first directory lies at `firstDirectory`.
QByteArray bigTiffHeader(quint64 firstDirectory);

// A TIFF of `pages` directories of fax pages that all point at one strip of 16 bytes.
QByteArray sharedStripTiff(int pages);

// A PDF of the objects given (numbered from 1 in order: catalog, pages, page, ...), with its
// cross-reference table and trailer.
QByteArray pdfFile(const QList<QByteArray>& objects);

// A stream object: `dict` (may be empty) with the length of `data`.
QByteArray pdfStream(const QByteArray& dict, const QByteArray& data);

// A one-page PDF whose page draws `content`, with the image XObject /Im1 of `imageDict` among its
// resources (its data 1000 bytes of grey), and /Fm1 a form that draws that image.
QByteArray pdfWithImage(const QByteArray& imageDict, const QByteArray& content);

// A PDF whose page tree lists one page `times` times.
QByteArray onePageListed(int times);

} // namespace hostile
