// The PDF module: qpdf finds the pages and the document information and hands over the G4 data
// of pages that are one bi-level CCITT image; poppler renders every other page.
#include "platform/image/pdf_module.h"
#include "platform/image/bilevel.h"
#include "platform/image/file_text.h"

#include <QElapsedTimer>
#include <QFile>
#include <QVariant>
#include <QRegularExpression>

#include <poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <set>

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


// What drawing a page costs, counted from its content streams before poppler draws any of it. A
// damaged or hostile file can declare an image of 100000000 rows over a few bytes, draw one image
// tens of thousands of times, or save the graphics state millions of times without restoring it;
// poppler would work through each for minutes and a job would never end. Every draw of an image
// counts its pixels again (a form drawn many times counts its whole cost each time), and the
// operators and the nesting of saved states and forms are bounded; a page beyond any limit is
// refused.
constexpr double kMaxPagePixels = 8.0 * double(kMaxPixels);   // pixels of images drawn, all draws
constexpr double kMaxPageOperators = 2'000'000;
constexpr int kMaxNesting = 256;      // saved graphics states open at once
constexpr int kMaxFormDepth = 16;     // forms drawn within forms

struct Cost {
    double pixels = 0;
    double operators = 0;
};

class PageCost final : public QPDFObjectHandle::ParserCallbacks {
public:
    QString refused;

    // The cost of a content stream drawn with `resources`, added to `cost`; forms it draws are
    // counted by their own streams, each form's cost worked out once.
    void scan(QPDFObjectHandle contents, QPDFObjectHandle resources, Cost& cost, int formDepth)
    {
        Stream stream{resources, &cost, formDepth};
        std::swap(m_stream, stream);
        try {
            QPDFObjectHandle::parseContentStream(contents, this);
        } catch (...) {
            std::swap(m_stream, stream);
            throw;
        }
        std::swap(m_stream, stream);
    }

    void handleObject(QPDFObjectHandle h) override
    {
        if (!refused.isEmpty())
            return terminateParsing();
        if (!h.isOperator()) {
            if (m_inImage) {
                inlineImageKey(h);
            } else if (h.isName()) {
                m_lastName = h.getName();
                return;
            }
            m_lastName.clear();
            return;
        }
        const std::string op = h.getOperatorValue();
        m_stream.cost->operators += 1;
        if (m_stream.cost->operators > kMaxPageOperators)
            refuse("it holds more drawing operators than a page can take");
        else if (op == "q") {
            if (++m_nesting > kMaxNesting)
                refuse("it saves its graphics state more deeply than a page can take");
        } else if (op == "Q") {
            m_nesting = std::max(0, m_nesting - 1);
        } else if (op == "BI") {
            m_inImage = true;
            m_key.clear();
            m_width = m_height = std::nullopt;
        } else if (op == "ID" && m_inImage) {
            m_inImage = false;
            image(m_width, m_height);
        } else if (op == "Do" && !m_lastName.empty()) {
            drawObject(m_lastName);
        }
        m_lastName.clear();
        if (!refused.isEmpty())
            terminateParsing();
    }
    void handleEOF() override {}

    // One image's size as its dictionary declares it, drawn once more.
    void image(std::optional<double> width, std::optional<double> height)
    {
        if (!refused.isEmpty() || !width || !height)
            return;
        const double w = *width, h = *height;
        if (!(w <= 1e6 && h <= 1e6) || !pageFits(qint64(std::max(w, 1.0)), qint64(std::max(h, 1.0))))
            return refuse(QString("it holds an image of %1 x %2 pixels").arg(w, 0, 'f', 0).arg(h, 0, 'f', 0));
        m_stream.cost->pixels += std::max(w, 0.0) * std::max(h, 0.0);
        if (m_stream.cost->pixels > kMaxPagePixels)
            refuse("it draws more image pixels than a page can show");
    }

private:
    struct Stream {
        QPDFObjectHandle resources;
        Cost* cost = nullptr;
        int formDepth = 0;
    };

    void refuse(const QString& why)
    {
        if (refused.isEmpty())
            refused = why;
    }

    void inlineImageKey(QPDFObjectHandle h)
    {
        if (h.isName() && m_key.empty()) {
            m_key = h.getName();
            return;
        }
        if (m_key == "/W" || m_key == "/Width")
            m_width = numberOf(h);
        else if (m_key == "/H" || m_key == "/Height")
            m_height = numberOf(h);
        m_key.clear();
    }

    void drawObject(const std::string& name)
    {
        QPDFObjectHandle xobjects = m_stream.resources.isDictionary() ? m_stream.resources.getKey("/XObject")
                                                                       : QPDFObjectHandle::newNull();
        if (!xobjects.isDictionary())
            return;
        QPDFObjectHandle x = xobjects.getKey(name);
        if (!x.isStream())
            return;
        QPDFObjectHandle dict = x.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        if (!subtype.isName())
            return;
        if (subtype.getName() == "/Image")
            return image(numberKey(dict, "/Width", 0), numberKey(dict, "/Height", 0));
        if (subtype.getName() != "/Form")
            return;
        const QPDFObjGen id = x.getObjGen();
        Cost form;
        if (const auto known = m_forms.find(id); known != m_forms.end()) {
            form = known->second;
        } else {
            if (m_stream.formDepth >= kMaxFormDepth || m_open.count(id))
                return refuse("it draws forms within forms more deeply than a page can take");
            QPDFObjectHandle own = dict.getKey("/Resources");
            const bool inLine = m_inImage;
            m_inImage = false;
            m_open.insert(id);
            scan(x, own.isDictionary() ? own : m_stream.resources, form, m_stream.formDepth + 1);
            m_open.erase(id);
            m_inImage = inLine;
            if (!refused.isEmpty())
                return;
            m_forms[id] = form;
        }
        m_stream.cost->pixels += form.pixels;
        m_stream.cost->operators += form.operators;
        if (m_stream.cost->pixels > kMaxPagePixels)
            refuse("it draws more image pixels than a page can show");
        else if (m_stream.cost->operators > kMaxPageOperators)
            refuse("it holds more drawing operators than a page can take");
    }

    Stream m_stream;
    std::map<QPDFObjGen, Cost> m_forms;   // the cost of each form scanned, one drawing of it
    std::set<QPDFObjGen> m_open;          // the forms being scanned
    int m_nesting = 0;
    std::string m_lastName;
    bool m_inImage = false;
    std::string m_key;
    std::optional<double> m_width, m_height;
};

// Why the page must not be rendered; empty when it may be (or when qpdf cannot tell: poppler then
// decides alone, within the time a page may take).
QString pageTooCostly(QPDFPageObjectHelper& page)
{
    PageCost cost;
    Cost total;
    try {
        QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
        if (!contents.isArray())
            contents = QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{contents});
        cost.scan(contents, page.getAttribute("/Resources", false), total, 0);
    } catch (const std::exception&) {
    }
    return cost.refused;
}

// The longest a page may take to render: poppler asks between operators whether to go on.
constexpr qint64 kRenderMilliseconds = 8000;

struct RenderClock {
    QElapsedTimer started;
    bool overdue = false;
};

bool renderOverdue(const QVariant& closure)
{
    auto* clock = reinterpret_cast<RenderClock*>(closure.value<quintptr>());
    if (clock->started.elapsed() > kRenderMilliseconds)
        clock->overdue = true;
    return clock->overdue;
}
} // namespace

class PdfFileImpl final : public PdfFile {
public:
    QString path;
    std::unique_ptr<QPDF> qpdf;
    std::vector<QPDFPageObjectHelper> pages;
    std::unique_ptr<Poppler::Document> poppler;
    bool popplerTried = false;
    int count = 0;
    std::optional<QByteArray> m_keywords, m_producer;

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

    int pageCount() const override { return count; }
    double work() const override { return m_work; }
    double m_work = 0;
    bool structured() const override { return qpdf != nullptr; }
    std::optional<QByteArray> keywords() const override { return m_keywords; }
    std::optional<QByteArray> producer() const override { return m_producer; }
    std::optional<G4Page> storedG4(int index, QString* damage) override;
    std::optional<QSizeF> renderedSize(int index) override;
    QImage render(int index, int dpi, QString* refused) override;

private:
    std::unique_ptr<Poppler::Page> renderedPage(int index)
    {
        Poppler::Document* doc = renderer();
        return doc && index >= 0 && index < doc->numPages() ? doc->page(index) : nullptr;
    }
};

PdfFile* openPdf(const QString& path, QString* why)
{
    auto impl = std::make_unique<PdfFileImpl>();
    impl->path = path;
    try {
        auto q = std::make_unique<QPDF>();
        q->setSuppressWarnings(true);
        q->processFile(QFile::encodeName(path).constData());
        impl->pages = QPDFPageDocumentHelper(*q).getAllPages();
        QPDFObjectHandle info = q->getTrailer().getKey("/Info");
        impl->m_keywords = infoText(info, "/Keywords");
        impl->m_producer = infoText(info, "/Producer");
        impl->count = int(std::min<size_t>(impl->pages.size(), 65535));
        for (int i = 0; i < impl->count && impl->m_work <= kMaxDocumentPixels; ++i) {
            double w = 612, h = 792;
            QPDFObjectHandle box = impl->pages[size_t(i)].getMediaBox();
            if (box.isRectangle()) {
                const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
                w = std::abs(r.urx - r.llx);
                h = std::abs(r.ury - r.lly);
            }
            impl->m_work += pageWork(w / 72.0 * 200.0, h / 72.0 * 200.0);
        }
        impl->qpdf = std::move(q);
    } catch (const std::exception& e) {
        *why = QString::fromLocal8Bit(e.what());
        impl->pages.clear();
        impl->count = 0;
    }
    if (impl->count == 0) {
        // A file qpdf cannot follow may still be one poppler can show.
        impl->pages.clear();
        impl->qpdf.reset();
        if (Poppler::Document* doc = impl->renderer()) {
            impl->count = std::min(doc->numPages(), 65535);
            impl->m_work = impl->count * kLeastPagePixels;
            const QString k = doc->info("Keywords");
            if (!k.isEmpty())
                impl->m_keywords = toFileText(k);
        }
    }
    if (impl->count <= 0)
        return nullptr;
    return impl.release();
}

std::optional<G4Page> PdfFileImpl::storedG4(int index, QString* damage)
{
    if (index < 0 || index >= int(pages.size()))
        return std::nullopt;
    static const QRegularExpression drawsOneImage(
        R"(^\s*q\s+([-+.\d]+)\s+0\s+0\s+([-+.\d]+)\s+([-+.\d]+)\s+([-+.\d]+)\s+cm\s+(/\S+)\s+Do\s+Q\s*$)");
    try {
        QPDFPageObjectHelper& page = pages[size_t(index)];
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

std::optional<QSizeF> PdfFileImpl::renderedSize(int index)
{
    if (std::unique_ptr<Poppler::Page> page = renderedPage(index))
        return page->pageSizeF();
    return std::nullopt;
}

QImage PdfFileImpl::render(int index, int dpi, QString* refused)
{
    if (index >= 0 && index < int(pages.size())) {
        *refused = pageTooCostly(pages[size_t(index)]);
        if (!refused->isEmpty())
            return QImage();
    }
    std::unique_ptr<Poppler::Page> page = renderedPage(index);
    if (!page)
        return QImage();
    RenderClock clock;
    clock.started.start();
    QImage image = page->renderToImage(dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr, &renderOverdue,
                                       QVariant::fromValue(quintptr(&clock)));
    if (clock.overdue) {
        *refused = "it takes longer to draw than a page may";
        return QImage();
    }
    return image;
}

} // namespace img::detail

extern "C" Q_DECL_EXPORT const void* quorva_module()
{
    static const img::detail::PdfModule entries{&img::detail::openPdf};
    return &entries;
}
