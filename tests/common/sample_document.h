#pragma once
// The bytes of a small document file for the routines that put only documents in place.

#include "platform/image/image_document.h"
#include "tests/support/installation.h"

#include <QImage>
#include <QTemporaryDir>

// A TIFF of `pages` white pages of 64 x (64 + page number) pixels.
inline QByteArray sampleDocument(int pages = 1)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sample.tif");
    img::ImageDocument doc;
    for (int n = 1; n <= pages; ++n) {
        QImage page(64, 64 + n, QImage::Format_Mono);
        page.fill(1);
        doc.setImage(page, 200, 200);
        doc.setAppendImage(n > 1);
        if (!doc.saveAs(path))
            return {};
    }
    return Installation::readFile(path);
}
