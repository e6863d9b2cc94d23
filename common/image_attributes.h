#pragma once
// Index attributes and image files: loading a page of a document file into an image document,
// saving the page it holds, and writing and reading the five index fields (heat, part, purchase
// order, vendor, manufacturer) that travel inside the file with its first page. Every window
// loads and stores document pages through these routines.
//
// Storing a new document:
//   img::AttributesRef attributes;
//   SetDataAttributes(imc, attributes, heat, part, po, vendor, mfg);
//   imc.setAppendImage(false);
//   SaveImage(imc, path, attributes);            // first page with the fields
//   imc.setAppendImage(true);
//   SaveImage(imc, path);                        // each further page
// Reading back: SetPicture(imc, path, 1); GetDataAttributes(imc, heat, part, po, vendor, mfg);

#include "common/run_error.h"
#include "platform/image/image_document.h"

#include <QString>
#include <QVariant>

namespace mdlCommon {

// Loads the file and selects the page (from 1; beyond the last page: the last page; 0 or less:
// the first). PDF pages that must be rendered are rendered at HighDPI. A page of more than two
// colours is reduced to two. Standard error handler: a file that cannot be loaded shows the box
// and gives false.
// `why`, when given, takes the engine's reason when the document or page cannot be read.
bool SetPicture(img::ImageDocument& imc, const QString& filePath, qint16 page, QString* why = nullptr);

// Saves the page held by `imc` as a bi-level page of a TIFF (a name ending in "tif", any case) or
// PDF (any other name) file; whether it replaces the file or is appended follows the document's
// append switch. With `attributes` null, it is set to the document's own collection (and a TIFF
// page is then saved without fields). A PDF always gets "PDF_COMPRESS" = "CCITTFax4Decode" in the
// collection and is saved with it. Standard error handler. Returns false when the page was not
// saved; the file is then as it was before.
bool SaveImage(img::ImageDocument& imc, const QString& filePath, img::AttributesRef& attributes);
bool SaveImage(img::ImageDocument& imc, const QString& filePath);

// Sets `attributes` to the document's collection and adds, in this order: "SOFTWARE", the five
// "TIFF_TAG_8761" .. "TIFF_TAG_8765" and "KEYWORDS" (the five joined by tabs). Texts go in as
// given. Standard error handler.
void SetDataAttributes(img::ImageDocument& imc, img::AttributesRef& attributes, const QString& heat,
                       const QString& part, const QString& purchaseOrder, const QString& vendor,
                       const QString& manufacturer);

// Adds one attribute (the value as text; a name already there gets the new value). Standard error
// handler: a null collection shows the box.
void SetAttribute(const img::AttributesRef& attributes, const QString& name, const QVariant& value);

// Reads the five index fields of the file loaded in `imc`. A file whose name does not end in "pdf"
// (any case): from the document's attributes, purchase order, vendor and manufacturer through
// NullToBlank; a field without its tag keeps the caller's value. A PDF: all five "" first, then
// the pieces of the Keywords text found in the first 10240 bytes of the file, exactly as stored
// (missing pieces stay ""). Standard error handler: a PDF that cannot be read shows the box.
void GetDataAttributes(img::ImageDocument& imc, QString& heat, QString& part, QString& purchaseOrder,
                       QString& vendor, QString& manufacturer);

// The failure of an image-engine operation as the error a procedure's box shows: 53 file not
// found, 70 permission denied, 321 invalid file format, 7 out of memory, 75 path/file access
// error, 380 invalid property value, 91 no image; the engine's text as the description.
RunError ImageRunError(const img::Status& status);

} // namespace mdlCommon
