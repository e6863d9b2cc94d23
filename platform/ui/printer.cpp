#include "platform/ui/printer.h"

#include <QFile>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

#include <cups/cups.h>
#include <memory>

namespace ui {
namespace {

std::unique_ptr<QPrinter>& printerSlot()
{
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

int g_bin = 0;

// Qt's CUPS engine passes options of this key on to the print job.
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// Puts the printer on its queue's own paper: Qt keeps the page size the printer had before (A4 for a
// new one), whatever paper the queue is set to.
void putOnOwnPaper(QPrinter& p)
{
    const QPageSize paper = QPrinterInfo::printerInfo(p.printerName()).defaultPageSize();
    if (paper.isValid())
        p.setPageSize(paper);
}

} // namespace

std::unique_ptr<QPrinter> newPrinter(const QString& name)
{
    const QString queue = installedPrinter(name.isEmpty() ? defaultPrinterName() : name);
    if (queue.isEmpty()) {
        // Qt puts a printer without a queue on the default one, else on the first queue by name:
        // this one writes PDF into no file, so it prints nowhere until a queue is chosen for it.
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        return p;
    }
    auto p = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(queue), QPrinter::HighResolution);
    putOnOwnPaper(*p);
    return p;
}

bool acceptsJobs(const QString& name)
{
    // Qt names an instance of a queue "queue/instance"; the print system takes the two apart.
    const qsizetype slash = name.indexOf('/');
    const QByteArray queue = name.left(slash).toLocal8Bit();
    const QByteArray instance = slash < 0 ? QByteArray() : name.mid(slash + 1).toLocal8Bit();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), slash < 0 ? nullptr : instance.constData());
    if (!dest)
        return false;
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    // A print system that does not say takes the job: what it answers to the job itself counts.
    const bool result = !accepting || qstrcmp(accepting, "false") != 0;
    cupsFreeDests(1, dest);
    return result;
}

QStringList inputSlots(const QString& printer)
{
    QStringList trays;
    QFile ppd("/etc/cups/ppd/" + printer + ".ppd");
    if (!ppd.open(QIODevice::ReadOnly))
        return trays;
    static const QRegularExpression entry(R"(^\*InputSlot\s+([^/:\s]+))");
    while (!ppd.atEnd()) {
        const auto m = entry.match(QString::fromLatin1(ppd.readLine()));
        if (m.hasMatch())
            trays << m.captured(1);
    }
    return trays;
}

QStringList installedPrinters() { return QPrinterInfo::availablePrinterNames(); }

QString installedPrinter(const QString& name)
{
    if (name.isEmpty())
        return {};
    const QStringList installed = installedPrinters();
    if (installed.contains(name))
        return name;
    // CUPS folds the case of the letters A to Z only: names that differ in the case of another
    // letter are other queues, and no two queues differ in the case of A to Z alone.
    const auto fold = [](QString text) {
        for (QChar& c : text)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + (u'a' - u'A'));
        return text;
    };
    const QString folded = fold(name);
    for (const QString& printer : installed)
        if (fold(printer) == folded)
            return printer;
    return {};
}

QString defaultPrinterName() { return QPrinterInfo::defaultPrinterName(); }

QPrinter& currentPrinter()
{
    auto& p = printerSlot();
    if (!p)
        p = newPrinter(QString());
    return *p;
}

QString currentPrinterName() { return currentPrinter().printerName(); }

bool selectPrinter(const QString& name)
{
    const QString installed = installedPrinter(name);
    if (installed.isEmpty())
        return false;
    QPrinter& p = currentPrinter();
    p.setPrinterName(installed);
    putOnOwnPaper(p);
    setPaperBin(0);
    return true;
}

int currentPaperBin() { return g_bin; }

bool setPaperBin(int bin)
{
    QPrinter& p = currentPrinter();
    const QStringList trays = inputSlots(p.printerName());
    if (bin < 0 || bin > trays.size())
        return false;
    g_bin = bin;
    p.printEngine()->setProperty(kCupsOptions, bin == 0 ? QStringList() : QStringList{"InputSlot", trays[bin - 1]});
    return true;
}

bool printsToFile(const QPrinter& printer) { return !printer.outputFileName().isEmpty(); }

bool printsSomewhere(const QPrinter& printer)
{
    return printsToFile(printer) || (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty());
}

QString jobRefusal(const QPrinter& printer)
{
    if (printsToFile(printer) || printer.outputFormat() != QPrinter::NativeFormat)
        return {};
    // Qt hands the job to CUPS as the painter ends and keeps CUPS's answer to itself; CUPS keeps
    // it for the thread that asked, which is this one.
    if (cupsLastError() >= IPP_STATUS_REDIRECTION_OTHER_SITE)
        return "The printer " + printer.printerName() + " did not take the job: " + QString::fromUtf8(cupsLastErrorString());
    return {};
}

QString endJob(QPainter& painter, QPrinter& printer)
{
    if (!painter.end())
        return "Printer error: the job could not be finished on " + printer.printerName();
    return jobRefusal(printer);
}

int chosenPaperBin(QPrinter& printer, int otherwise)
{
    const QStringList options = printer.printEngine()->property(kCupsOptions).toStringList();
    for (qsizetype i = 0; i + 1 < options.size(); i += 2)
        if (options[i] == "InputSlot") {
            const qsizetype at = inputSlots(printer.printerName()).indexOf(options[i + 1]);
            return at < 0 ? otherwise : int(at) + 1;
        }
    return otherwise;
}

} // namespace ui
