// The PDF module: the programs' side of a PDF file. Nothing of the file is read here: the drawing
// helper (render_client.h) opens it, counts and walks its pages with qpdf, hands over the G4 data
// of pages that are one bi-level CCITT image and draws every other page with poppler, all under
// the limits a document and its pages are read under; a file qpdf cannot follow is read by poppler
// there too.
#include "platform/image/pdf_module.h"
#include "platform/image/bilevel.h"
#include "platform/image/render_client.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace img::detail {
namespace {

class PdfFileImpl final : public PdfFile {
public:
    PdfFileImpl(const QString& helper, const QString& path, HelperPool* helpers) : client(helper, path, helpers) {}

    int pageCount() const override { return opened.pages; }
    double work() const override { return opened.work; }
    bool structured() const override { return opened.structured; }
    std::optional<QByteArray> keywords() const override { return opened.keywords; }
    std::optional<QByteArray> producer() const override { return opened.producer; }
    std::optional<G4Page> storedG4(int index, QString* damage) override
    {
        // A helper that could not answer is met again, and named, when the page is drawn. A page
        // the helper found no G4 data in (as most drawn pages) is not asked about again when it is
        // read after it was looked at.
        QString failed;
        if (index < 0 || index >= opened.pages || index == noStoredG4)
            return std::nullopt;
        std::optional<G4Page> g4 = client.storedG4(index, damage, &failed);
        noStoredG4 = !g4 && damage->isEmpty() && failed.isEmpty() ? index : -1;
        return g4;
    }
    std::optional<QSizeF> renderedSize(int index, QString* failed, QString* unreadable) override
    {
        return client.size(index, failed, unreadable);
    }
    QImage render(int index, double xdpi, double ydpi, bool biLevel, QString* refused, QString* failed) override
    {
        return client.draw(index, xdpi, ydpi, biLevel ? 1 : 32, refused, failed);
    }

    RenderClient client;
    RenderClient::Opened opened;
    std::atomic<int> noStoredG4{-1};   // the page last asked about, when it had no G4 data
};

PdfFile* openPdf(const QString& path, const QString& helper, HelperPool* helpers, QString* why)
{
    auto impl = std::make_unique<PdfFileImpl>(helper, path, helpers);
    QString failed;
    const std::optional<RenderClient::Opened> opened = impl->client.open(&failed);
    if (!opened) {
        *why = failed;
        return nullptr;
    }
    impl->opened = *opened;
    impl->opened.pages = std::clamp(opened->pages, 0, kMaxReadPages + 1);
    if (impl->opened.pages == 0) {
        *why = opened->why;
        return nullptr;
    }
    return impl.release();
}

} // namespace
} // namespace img::detail

extern "C" Q_DECL_EXPORT const void* quorva_module()
{
    static const img::detail::PdfModule entries{&img::detail::openPdf};
    return &entries;
}
