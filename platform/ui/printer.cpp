#include "platform/ui/printer.h"

#include <QFile>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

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
    const QPrinterInfo queue = name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    auto p = std::make_unique<QPrinter>(queue, QPrinter::HighResolution);
    putOnOwnPaper(*p);
    return p;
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
    if (name.isEmpty() || !installedPrinters().contains(name))
        return false;
    QPrinter& p = currentPrinter();
    p.setPrinterName(name);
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
