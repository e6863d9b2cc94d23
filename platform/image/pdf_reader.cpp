#include "platform/image/pdf_reader.h"
#include "platform/image/bilevel.h"
#include "platform/image/file_text.h"

#include <QFile>
#include <QRegularExpression>

#include <poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <limits>
#include <mutex>

namespace img::detail {
namespace {

void quietPoppler()
{
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
}

std::optional<double> numberOf(QPDFObjectHandle h)
{
    if (h.isNumber())
        return h.getNumericValue();
    return std::nullopt;
}

// A value of a dictionary: its number, `fallback` when the key is absent, nullopt when it is
// present but no number.
std::optional<double> numberKey(QPDFObjectHandle dict, const char* key, double fallback)
{
    if (!dict.hasKey(key) || dict.getKey(key).isNull())
        return fallback;
    return numberOf(dict.getKey(key));
}

bool flagKey(QPDFObjectHandle dict, const char* key)
{
    QPDFObjectHandle v = dict.getKey(key);
    return v.isBool() && v.getBoolValue();
}

std::optional<QByteArray> infoText(QPDFObjectHandle info, const char* key)
{
    if (!info.isDictionary() || !info.hasKey(key))
        return std::nullopt;
    QPDFObjectHandle v = info.getKey(key);
    if (!v.isString())
        return std::nullopt;
    const std::string raw = v.getStringValue();
    if (raw.size() >= 2 && uchar(raw[0]) == 0xFE && uchar(raw[1]) == 0xFF)   // UTF-16 text of another program
        return toFileText(QString::fromStdString(v.getUTF8Value()));
    return QByteArray(raw.data(), qsizetype(raw.size()));
}

// A dpi figure as the page was made: whole numbers stay whole despite the points in between.
double tidyDpi(double dpi)
{
    const double whole = std::round(dpi);
    return std::abs(dpi - whole) < 0.05 ? whole : dpi;
}

} // namespace

struct PdfReader::Impl {
    QString path;
    std::unique_ptr<QPDF> qpdf;
    std::vector<QPDFPageObjectHelper> pages;
    std::unique_ptr<Poppler::Document> poppler;
    bool popplerTried = false;
    int count = 0;
    std::optional<QByteArray> keywords, producer;

    Poppler::Document* renderer()
    {
        if (!popplerTried) {
            popplerTried = true;
            quietPoppler();
            poppler = Poppler::Document::load(path);
            if (poppler && poppler->isLocked())
                poppler.reset();
        }
        return poppler.get();
    }
};

PdfReader::PdfReader(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
PdfReader::~PdfReader() = default;

std::unique_ptr<PdfReader> PdfReader::open(const QString& path, Status* status)
{
    if (Status readable = readableFile(path); !readable) {
        *status = readable;
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    QString why;
    try {
        auto q = std::make_unique<QPDF>();
        q->setSuppressWarnings(true);
        q->processFile(QFile::encodeName(path).constData());
        impl->pages = QPDFPageDocumentHelper(*q).getAllPages();
        QPDFObjectHandle info = q->getTrailer().getKey("/Info");
        impl->keywords = infoText(info, "/Keywords");
        impl->producer = infoText(info, "/Producer");
        impl->count = int(std::min<size_t>(impl->pages.size(), 65535));
        impl->qpdf = std::move(q);
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
        impl->pages.clear();
        impl->count = 0;
    }
    if (impl->count == 0) {
        // A file qpdf cannot follow may still be one poppler can show.
        impl->pages.clear();
        impl->qpdf.reset();
        if (Poppler::Document* doc = impl->renderer()) {
            impl->count = std::min(doc->numPages(), 65535);
            const QString k = doc->info("Keywords");
            if (!k.isEmpty())
                impl->keywords = toFileText(k);
        }
    }
    if (impl->count <= 0) {
        *status = Status::fail(Failure::BadFormat,
                               "Not a readable PDF file: " + path + (why.isEmpty() ? QString() : " (" + why + ")"));
        return nullptr;
    }
    *status = Status::success();
    return std::unique_ptr<PdfReader>(new PdfReader(std::move(impl)));
}

int PdfReader::pageCount() const { return d->count; }
bool PdfReader::structured() const { return d->qpdf != nullptr; }
std::optional<QByteArray> PdfReader::keywords() const { return d->keywords; }
std::optional<QByteArray> PdfReader::producer() const { return d->producer; }

std::optional<G4Page> PdfReader::storedG4(int index)
{
    QString damage;
    return storedG4(index, &damage);
}

std::optional<G4Page> PdfReader::storedG4(int index, QString* damage)
{
    if (index < 0 || index >= int(d->pages.size()))
        return std::nullopt;
    static const QRegularExpression drawsOneImage(
        R"(^\s*q\s+([-+.\d]+)\s+0\s+0\s+([-+.\d]+)\s+([-+.\d]+)\s+([-+.\d]+)\s+cm\s+(/\S+)\s+Do\s+Q\s*$)");
    try {
        QPDFPageObjectHelper& page = d->pages[size_t(index)];
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        if (rotate.isInteger() && rotate.getIntValue() % 360 != 0)
            return std::nullopt;
        const std::map<std::string, QPDFObjectHandle> images = page.getImages();
        if (images.size() != 1)
            return std::nullopt;
        const std::string& name = images.begin()->first;
        QPDFObjectHandle image = images.begin()->second;
        QPDFObjectHandle dict = image.getDict();

        QPDFObjectHandle filter = dict.getKey("/Filter"), parms = dict.getKey("/DecodeParms");
        if (filter.isArray()) {
            if (filter.getArrayNItems() != 1)
                return std::nullopt;
            filter = filter.getArrayItem(0);
            if (parms.isArray())
                parms = parms.getArrayNItems() == 1 ? parms.getArrayItem(0) : QPDFObjectHandle::newNull();
        }
        if (!filter.isName() || filter.getName() != "/CCITTFaxDecode" || !parms.isDictionary())
            return std::nullopt;
        const auto k = numberKey(parms, "/K", 0);
        const auto width = numberKey(dict, "/Width", 0), height = numberKey(dict, "/Height", 0);
        const auto columns = numberKey(parms, "/Columns", 1728), rows = numberKey(parms, "/Rows", 0);
        const auto bits = numberKey(dict, "/BitsPerComponent", 0);
        // A size no page can have is damage, not just another form of page.
        for (const auto& [name, value] : {std::pair{"width", width}, std::pair{"height", height}})
            if (!value || !(*value >= 1 && *value <= double(std::numeric_limits<int>::max()) && std::floor(*value) == *value)) {
                *damage = QString("its image has no valid %1").arg(name);
                return std::nullopt;
            }
        if (!k || *k >= 0 || !width || !height || !columns || !rows || !bits || *bits != 1 || *columns != *width
            || (*rows != 0 && *rows != *height) || !pageFits(qint64(*width), qint64(*height)))
            return std::nullopt;
        if (flagKey(parms, "/BlackIs1") || flagKey(parms, "/EncodedByteAlign") || flagKey(dict, "/ImageMask")
            || dict.hasKey("/SMask") || dict.hasKey("/Mask"))
            return std::nullopt;
        QPDFObjectHandle space = dict.getKey("/ColorSpace");
        if (!space.isName() || space.getName() != "/DeviceGray")
            return std::nullopt;
        if (dict.hasKey("/Decode")) {
            QPDFObjectHandle decode = dict.getKey("/Decode");
            if (!decode.isArray() || decode.getArrayNItems() != 2 || numberOf(decode.getArrayItem(0)) != 0.0
                || numberOf(decode.getArrayItem(1)) != 1.0)
                return std::nullopt;
        }

        // The page must do nothing but draw that image over its whole media box.
        Pl_Buffer buffer("page contents");
        page.pipeContents(&buffer);
        const std::shared_ptr<Buffer> contents = buffer.getBufferSharedPointer();
        const QString text = QString::fromLatin1(reinterpret_cast<const char*>(contents->getBuffer()),
                                                 qsizetype(contents->getSize()));
        const QRegularExpressionMatch m = drawsOneImage.match(text);
        if (!m.hasMatch() || m.captured(5).toStdString() != name)
            return std::nullopt;
        const double a = m.captured(1).toDouble(), dd = m.captured(2).toDouble();
        const double e = m.captured(3).toDouble(), f = m.captured(4).toDouble();
        QPDFObjectHandle box = page.getMediaBox();
        if (!box.isRectangle())
            return std::nullopt;
        const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
        if (a <= 0 || dd <= 0 || std::abs(a - (r.urx - r.llx)) > 0.5 || std::abs(dd - (r.ury - r.lly)) > 0.5
            || std::abs(e - r.llx) > 0.5 || std::abs(f - r.lly) > 0.5)
            return std::nullopt;
        QPDFObjectHandle crop = page.getAttribute("/CropBox", false);
        if (crop.isRectangle()) {
            const QPDFObjectHandle::Rectangle c = crop.getArrayAsRectangle();
            if (std::abs(c.llx - r.llx) > 0.5 || std::abs(c.lly - r.lly) > 0.5 || std::abs(c.urx - r.urx) > 0.5
                || std::abs(c.ury - r.ury) > 0.5)
                return std::nullopt;
        }

        const std::shared_ptr<Buffer> raw = image.getRawStreamData();
        if (!raw || raw->getSize() == 0)
            return std::nullopt;
        G4Page out;
        out.data = QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize()));
        out.width = int(*width);
        out.height = int(*height);
        out.xdpi = tidyDpi(out.width * 72.0 / a);
        out.ydpi = tidyDpi(out.height * 72.0 / dd);
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<DecodedPage> PdfReader::read(int index, int dpi, Status* status)
{
    if (index < 0 || index >= d->count) {
        *status = Status::fail(Failure::InvalidValue, QString("There is no page %1").arg(index + 1));
        return std::nullopt;
    }
    QString damage;
    if (const std::optional<G4Page> stored = storedG4(index, &damage)) {
        QString why;
        QImage image = decodeG4(*stored, &why);
        if (image.isNull()) {
            *status = Status::fail(Failure::BadFormat, QString("Page %1 is damaged: %2").arg(index + 1).arg(why));
            return std::nullopt;
        }
        *status = Status::success();
        return DecodedPage{image, stored->xdpi, stored->ydpi};
    }
    if (!damage.isEmpty()) {
        *status = Status::fail(Failure::BadFormat, QString("Page %1 is damaged: %2").arg(index + 1).arg(damage));
        return std::nullopt;
    }
    if (dpi <= 0 || dpi > 2400)
        dpi = 200;
    Poppler::Document* doc = d->renderer();
    std::unique_ptr<Poppler::Page> page = doc && index < doc->numPages() ? doc->page(index) : nullptr;
    if (!page) {
        *status = Status::fail(Failure::BadFormat, QString("Page %1 cannot be read").arg(index + 1));
        return std::nullopt;
    }
    const QSizeF points = page->pageSizeF();
    const double pw = std::ceil(points.width() / 72.0 * dpi), ph = std::ceil(points.height() / 72.0 * dpi);
    if (!(pw >= 1 && ph >= 1) || !pageFits(qint64(pw), qint64(ph)) || pw * ph > double(kMaxColourPixels)) {
        *status = Status::fail(Failure::TooLarge, QString("Page %1 is too large to render").arg(index + 1));
        return std::nullopt;
    }
    QImage image = page->renderToImage(dpi, dpi);
    if (image.isNull()) {
        *status = Status::fail(Failure::BadFormat, QString("Page %1 cannot be rendered").arg(index + 1));
        return std::nullopt;
    }
    *status = Status::success();
    return DecodedPage{image.convertToFormat(QImage::Format_RGB32), double(dpi), double(dpi)};
}

} // namespace img::detail
