/*
 * Opens document pages in two colours, saves them as TIFF or PDF, and carries five data fields
 * inside the files. Failures of the image layer come back as a status, which check turns into a
 * RunError thrown inside the surrounding Procedure. To save a page with its data,
 * SetDataAttributes fills an attribute set that is then handed to SaveImage. The fields are
 * written both as numbered tags and as one tab-separated KEYWORDS text; GetDataAttributes reads
 * the Keywords entry for a PDF and the tags for other files.
 */
#include "common/image_attributes.h"
#include "platform/door/no_foreign_links.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include "common/cp1252.h"
#include "common/error_frame.h"
#include "common/numbers.h"
#include "common/page_work.h"
#include "common/process_state.h"
#include "common/text_routines.h"
#include "platform/image/pdf_text.h"

#include <QFile>

namespace mdlCommon {
namespace {

void check(const img::Status& status)
{
    if (!status.ok())
        throw ImageRunError(status);
}

bool endsWithNoCase(const QString& path, const char* ending)
{
    // Compares the last three characters, so the ending passed in must be three letters without
    // the dot.
    return path.right(3).compare(QLatin1String(ending), Qt::CaseInsensitive) == 0;
}

} // namespace

RunError ImageRunError(const img::Status& status)
{
    using img::Failure;
    switch (status.failure) {
    case Failure::NotFound: return RunError(rt::FileNotFound, status.text);
    case Failure::AccessDenied: return RunError(rt::PermissionDenied, status.text);
    case Failure::BadFormat: return RunError(321, status.text);   // Invalid file format
    case Failure::TooLarge: return RunError(rt::OutOfMemory, status.text);
    case Failure::WriteFailed: return RunError(rt::PathFileAccess, status.text);
    case Failure::InvalidValue: return RunError(380, status.text);   // Invalid property value
    case Failure::NoImage: return RunError(91, status.text);
    case Failure::None: break;
    }
    // Reached for a status without a failure, which has no error of its own to report.
    return RunError(rt::InvalidCall);
}

bool SetPicture(img::ImageDocument& imc, const QString& filePath, qint16 page, QString* why)
{
    Procedure p("SetPicture");
    const auto checked = [&](const img::Status& status) {
        // The text is handed over before check throws; on success the caller's string stays
        // untouched.
        if (!status && why)
            *why = status.text;
        check(status);
    };
    return p.run([&] {
        // A resolution the engine refuses (HighDPI not configured yet) leaves the one it has.
        imc.setPdfResolution(int(RoundHalfEven(LeadingNumber(g.HighDPI))));
        // Every page is reduced to two colours below: a PDF page is drawn as one.
        imc.setPdfBiLevel(true);
        checked(imc.open(filePath));
        // Pages count from 1 here and from 0 in the image layer: of 4 pages, page 3 becomes 2 and
        // page 9 becomes 3, the last one. Page 0 or less leaves the page that opening selected.
        if (page > 0)
            checked(imc.setPageNumber(page > imc.pageCount() ? imc.pageCount() - 1 : page - 1));
        if (imc.imageColors() > 2)
            checked(imc.reduceToBiLevel());
    });
}

bool SaveImage(img::ImageDocument& imc, const QString& filePath, img::AttributesRef& attributes)
{
    bool saved = false;
    Procedure p("SaveImage");
    p.run([&] {
        // Noted before the reference is filled in, since afterwards the caller's attributes and
        // the document's own can no longer be told apart.
        const bool given = attributes != nullptr;
        if (!given)
            attributes = imc.attributes();
        // The image work runs beside the window's events while a scan hands the page over.
        if (imc.imageColors() > 2)
            PageWork(imc, [&] { check(imc.reduceToBiLevel()); });
        // TIFF pages are always stored in CCITT G4 (the compression the system chooses for them).
        const bool tiff = endsWithNoCase(filePath, "tif");
        if (!tiff)
            SetAttribute(attributes, "PDF_COMPRESS", "CCITTFax4Decode");
        // A TIFF is saved with attributes only when the caller gave some. Other files get them in
        // any case, because the compression set above travels in them.
        PageWork(imc, [&] { check(!tiff || given ? imc.saveAs(filePath, attributes.get()) : imc.saveAs(filePath)); });
        saved = true;
    });
    return saved;
}

bool SaveImage(img::ImageDocument& imc, const QString& filePath)
{
    img::AttributesRef none;
    return SaveImage(imc, filePath, none);
}

void SetDataAttributes(img::ImageDocument& imc, img::AttributesRef& attributes, const QString& heat,
                       const QString& part, const QString& purchaseOrder, const QString& vendor,
                       const QString& manufacturer)
{
    Procedure p("SetDataAttributes");
    p.run([&] {
        // Whatever set the caller passed in is replaced by the document's own.
        attributes = imc.attributes();
        SetAttribute(attributes, "SOFTWARE", "Quorva from Tavenor");
        SetAttribute(attributes, "TIFF_TAG_8761", heat);
        SetAttribute(attributes, "TIFF_TAG_8762", part);
        SetAttribute(attributes, "TIFF_TAG_8763", purchaseOrder);
        SetAttribute(attributes, "TIFF_TAG_8764", vendor);
        SetAttribute(attributes, "TIFF_TAG_8765", manufacturer);
        // The order must match the one in which GetDataAttributes hands out the pieces. An empty
        // field keeps its tab, so the later ones do not shift.
        SetAttribute(attributes, "KEYWORDS", QStringList{heat, part, purchaseOrder, vendor, manufacturer}.join('\t'));
    });
}

void SetAttribute(const img::AttributesRef& attributes, const QString& name, const QVariant& value)
{
    Procedure p("SetAttribute");
    p.run([&] {
        if (!attributes)
            throw RunError(91);
        attributes->add(name, VariantText(value), 256);
    });
}

void GetDataAttributes(img::ImageDocument& imc, QString& heat, QString& part, QString& purchaseOrder,
                       QString& vendor, QString& manufacturer)
{
    Procedure p("GetDataAttributes");
    p.run([&] {
        const QString picture = imc.path();
        if (!endsWithNoCase(picture, "pdf")) {
            // Only fields whose tag is present are overwritten here, while the PDF branch clears
            // all five before it reads.
            for (const img::ImageAttribute& a : imc.attributes()->items()) {
                if (a.name == "TIFF_TAG_8761")
                    heat = a.value;
                else if (a.name == "TIFF_TAG_8762")
                    part = a.value;
                else if (a.name == "TIFF_TAG_8763")
                    purchaseOrder = NullToBlank(a.value);
                else if (a.name == "TIFF_TAG_8764")
                    vendor = NullToBlank(a.value);
                else if (a.name == "TIFF_TAG_8765")
                    manufacturer = NullToBlank(a.value);
            }
            return;
        }
        heat = part = purchaseOrder = vendor = manufacturer = "";
        const sys::OpenedFile opened = sys::openNoForeignLinks(picture, O_RDONLY);
        if (!opened.ok())
            throw RunError(opened.number == ENOENT ? rt::FileNotFound : rt::PathFileAccess, opened.error);
        QByteArray head(10240, '\0');
        const ssize_t got = ::read(opened.fd.get(), head.data(), size_t(head.size()));
        // A failed read gives -1 and is treated like an empty file, which leaves the fields blank.
        head.truncate(got > 0 ? got : 0);
        // The Keywords entry as the system writes it: CR "/Keywords (" text ")" NUL.
        const qsizetype start = head.indexOf("\r/Keywords (");
        if (start < 0)
            return;
        // The length 2 is given because the NUL would otherwise end the text after the bracket.
        const qsizetype end = head.indexOf(QByteArray(")\0", 2), start);
        // 12 is the length of the opening text searched for above: with start at 100 and end at
        // 130, the 18 bytes from 112 on are the value.
        const qsizetype length = end - start - 12;
        if (end < 0 || length <= 0)
            return;
        const QStringList pieces = cp1252::decode(img::unescapePdfLiteral(head.mid(start + 12, length))).split('\t');
        QString* fields[] = {&heat, &part, &purchaseOrder, &vendor, &manufacturer};
        // Fields without a piece become empty, and pieces after the fifth are ignored.
        for (int i = 0; i < 5; ++i)
            *fields[i] = i < pieces.size() ? pieces[i] : QString();
    });
}

} // namespace mdlCommon
