// The image engine's figures next to the tools of the system on the same files: G4 encoding and
// decoding of a page (tiffcp), appending a page to a document of 2 and of 50 pages, converting a
// 50-page TIFF to PDF (tiff2pdf), rendering a PDF page (pdftoppm), and straightening a page.
// Goal: within 1.5 times each reference; an append costs the same at page 50 as at page 3 (the
// rows "without the file" show the engine's own part; the rest is copying and syncing the file,
// which a stored file's replacement through a temporary sibling needs).
#include "bench/image/bench_pages.h"
#include "platform/image/fast_append.h"
#include "platform/image/image_document.h"
#include "platform/image/tiff_io.h"

#include <QFile>
#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>

using bench::material;
using bench::run;

namespace {

void tool(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    for (auto _ : state)
        if (!run(program, arguments)) {
            state.SkipWithError(qPrintable(program + " failed"));
            break;
        }
}

void g4Encode(benchmark::State& state)
{
    for (auto _ : state) {
        auto page = img::detail::encodeG4(material().page, 300, 300);
        benchmark::DoNotOptimize(page);
    }
}

void g4Decode(benchmark::State& state)
{
    const auto page = img::detail::encodeG4(material().page, 300, 300);
    for (auto _ : state) {
        QImage decoded = img::detail::decodeG4(*page);
        benchmark::DoNotOptimize(decoded);
    }
}

// Appends a new page (encoded each time) to a fresh copy of `base`; the copy is not timed.
void append(benchmark::State& state, const QString& base)
{
    const QString target = material().file(base.endsWith("pdf") ? "append.pdf" : "append.tif");
    img::ImageDocument doc;
    doc.setImage(material().page, 300, 300);
    doc.setAppendImage(true);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        QFile::copy(base, target);
        state.ResumeTiming();
        if (!doc.saveAs(target).ok()) {
            state.SkipWithError("append failed");
            break;
        }
    }
}

// The same append without the file: what the engine does apart from reading and writing bytes.
void appendInMemory(benchmark::State& state, const QString& base)
{
    QFile file(base);
    file.open(QIODevice::ReadOnly);
    const QByteArray old = file.readAll();
    const bool pdf = base.endsWith("pdf");
    for (auto _ : state) {
        const auto page = img::detail::encodeG4(material().page, 300, 300);
        const auto out = pdf ? img::detail::appendToPdf(old, *page, {}) : img::detail::appendToTiff(old, {*page, {}});
        if (!out) {
            state.SkipWithError("append failed");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
}

void tiffToPdf(benchmark::State& state)
{
    for (auto _ : state)
        if (!img::copyDocument(material().doc50Tif, material().file("ours.pdf")).ok()) {
            state.SkipWithError("conversion failed");
            break;
        }
}

void openPdfPage(benchmark::State& state, const QString& path, int dpi)
{
    for (auto _ : state) {
        img::ImageDocument doc;
        doc.setPdfResolution(dpi);
        if (!doc.open(path).ok()) {
            state.SkipWithError("the PDF cannot be opened");
            break;
        }
        benchmark::DoNotOptimize(doc.image());
    }
}

void deskew(benchmark::State& state)
{
    img::ImageDocument doc;
    for (auto _ : state) {
        state.PauseTiming();
        doc.setImage(material().skewed, 300, 300);
        state.ResumeTiming();
        doc.deskew();
    }
}

class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;   // real time per iteration
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                ms[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

void add(const char* name, std::function<void(benchmark::State&)> fn)
{
    benchmark::RegisterBenchmark(name, std::move(fn))->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("Preparing 300 dpi letter pages and documents of 2 and 50 pages...\n");
    const bench::Material& m = material();
    const QString out = m.file("ref-out");

    add("g4_encode", g4Encode);
    add("g4_encode_tiffcp", [&](benchmark::State& s) { tool(s, "tiffcp", {"-c", "g4", m.pageRawTif, out + ".tif"}); });
    add("g4_decode", g4Decode);
    add("g4_decode_tiffcp", [&](benchmark::State& s) { tool(s, "tiffcp", {"-c", "none", m.pageG4Tif, out + ".tif"}); });
    add("append_tiff_page3", [&](benchmark::State& s) { append(s, m.doc2Tif); });
    add("append_tiff_page51", [&](benchmark::State& s) { append(s, m.doc50Tif); });
    add("append_pdf_page3", [&](benchmark::State& s) { append(s, m.doc2Pdf); });
    add("append_pdf_page51", [&](benchmark::State& s) { append(s, m.doc50Pdf); });
    add("memory_append_tiff_page3", [&](benchmark::State& s) { appendInMemory(s, m.doc2Tif); });
    add("memory_append_tiff_page51", [&](benchmark::State& s) { appendInMemory(s, m.doc50Tif); });
    add("memory_append_pdf_page3", [&](benchmark::State& s) { appendInMemory(s, m.doc2Pdf); });
    add("memory_append_pdf_page51", [&](benchmark::State& s) { appendInMemory(s, m.doc50Pdf); });
    add("tiff50_to_pdf", tiffToPdf);
    add("tiff50_to_pdf_tiff2pdf", [&](benchmark::State& s) { tool(s, "tiff2pdf", {"-o", out + ".pdf", m.doc50Tif}); });
    add("render_text_pdf_200dpi", [&](benchmark::State& s) { openPdfPage(s, m.textPdf, 200); });
    add("render_text_pdf_200dpi_pdftoppm",
        [&](benchmark::State& s) { tool(s, "pdftoppm", {"-r", "200", "-f", "1", "-l", "1", m.textPdf, out}); });
    add("document_pdf_page_300dpi", [&](benchmark::State& s) { openPdfPage(s, m.doc50Pdf, 300); });
    add("document_pdf_page_300dpi_pdftoppm",
        [&](benchmark::State& s) { tool(s, "pdftoppm", {"-mono", "-r", "300", "-f", "1", "-l", "1", m.doc50Pdf, out}); });
    add("deskew", deskew);

    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    auto figure = [&](const std::string& name) {
        const auto it = recorder.ms.find(name);
        return it == recorder.ms.end() ? -1.0 : it->second;
    };
    std::printf("\n%-44s %10s %10s %7s\n", "figure (ms per operation)", "ours", "reference", "ratio");
    const struct {
        const char* label;
        std::string ours, reference;
    } rows[] = {
        {"G4 encode, one page (tiffcp -c g4)", "g4_encode", "g4_encode_tiffcp"},
        {"G4 decode, one page (tiffcp -c none)", "g4_decode", "g4_decode_tiffcp"},
        {"50-page TIFF to PDF (tiff2pdf)", "tiff50_to_pdf", "tiff50_to_pdf_tiff2pdf"},
        {"text PDF page at 200 dpi (pdftoppm)", "render_text_pdf_200dpi", "render_text_pdf_200dpi_pdftoppm"},
        {"document PDF page at 300 dpi (pdftoppm -mono)", "document_pdf_page_300dpi", "document_pdf_page_300dpi_pdftoppm"},
        {"append to TIFF: page 51 against page 3", "append_tiff_page51", "append_tiff_page3"},
        {"append to PDF: page 51 against page 3", "append_pdf_page51", "append_pdf_page3"},
        {"  the same without the file: TIFF", "memory_append_tiff_page51", "memory_append_tiff_page3"},
        {"  the same without the file: PDF", "memory_append_pdf_page51", "memory_append_pdf_page3"},
        {"deskew one page (no reference)", "deskew", ""},
    };
    for (const auto& r : rows) {
        const double ours = figure(r.ours), reference = r.reference.empty() ? -1 : figure(r.reference);
        if (reference > 0 && ours > 0)
            std::printf("%-44s %10.2f %10.2f %7.2f\n", r.label, ours, reference, ours / reference);
        else if (ours > 0)
            std::printf("%-44s %10.2f %10s %7s\n", r.label, ours, "-", "-");
        else
            std::printf("%-44s %10s\n", r.label, "skipped");
    }
    std::printf("Goal: ratio at most 1.5 in every row.\n");
    return 0;
}
