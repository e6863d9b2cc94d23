// The workstation's printers: the part of the settings that needs the print system.

#include "common/error_frame.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/config_loading.h"
#include "platform/ui/printer.h"

namespace mdlCommon {
namespace {

// A printer setting stands for the installed printer of that name as the print system matches
// it (in any case), and takes its installed name; one naming no installed printer is cleared, and
// `missing` keeps its name.
void checkInstalled(QString& printer, qint16& bin, QString& missing)
{
    missing.clear();
    if (printer.isEmpty())
        return;
    const QString installed = ui::installedPrinter(printer);
    if (installed.isEmpty()) {
        missing = printer;
        printer.clear();
        bin = 0;
    } else {
        printer = installed;
    }
}

// A paper bin: a number outside 16 bits is reported under its key and read as 0, and the load
// goes on with the keys after it.
qint16 binSetting(const QString& step, const QString& key)
{
    qint16 bin = 0;
    Procedure p("GetIniInfo", Procedure::NoTrace{});
    p.step(step + " - " + key);
    p.run([&] { bin = ToInt16(GetIni(g.IniFile, "Info", key)); });
    return bin;
}

void readPrinters(Procedure& p)
{
    p.step("Getting Printer Info");
    g.ClientPrinter = GetIni(g.IniFile, "Info", "Printer");
    g.ClientPrinterBin = binSetting("Getting Printer Info", "PrinterBin");
    g.DefaultPrinter = ui::defaultPrinterName();
    g.DefaultPaperBin = 0;
    p.step("Getting Default Printer Info");
    checkInstalled(g.ClientPrinter, g.ClientPrinterBin, g.ClientPrinterMissing);
    p.step("Getting Server Printer Info");
    g.ServerPrinter = GetIni(g.IniFile, "Info", "ServerPrinter");
    g.ServerPrinterBin = binSetting("Getting Server Printer Info", "ServerPrinterBin");
    checkInstalled(g.ServerPrinter, g.ServerPrinterBin, g.ServerPrinterMissing);
}

} // namespace

bool GetIniInfo(bool createIfMissing, bool workstation)
{
    return ReadIniInfo(createIfMissing, workstation, readPrinters);
}

bool GetWorkstationInfo()
{
    Procedure p("GetIniInfo", Procedure::NoTrace{});
    return p.run([&] {
        ReadDataDirVolume();
        readPrinters(p);
    });
}

} // namespace mdlCommon
