// The scan driver: StartScanning, CheckScanning and CheckImage.
#include "capture/mdl_view_scan.h"
#include "common/error_frame.h"
#include "common/numbers.h"
#include "common/page_work.h"
#include "common/process_state.h"
#include "common/settings_file.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRectF>
#include <cmath>

using namespace mdlCommon;
using scan::Capability;

namespace mdlViewScan {
namespace {

const char* kProduct = "Quorva";
const char* kManufacturer = "Tavenor Corporation";
// The width is the same for every size code; only the length varies.
constexpr double kFrameWidth = 8.5;

bool infoTrue(const char* key) { return IsTrue(GetIni(g.IniFile, "Info", key)); }

// Numbers in the general format: no thousands separators, up to 15 significant digits.
QString num(double v) { return QString::number(v, 'g', 15); }

// Handlers of the window can run inside this call, so the caller's variables may change across it.
void doEvents() { QCoreApplication::processEvents(); }

// One negotiation: a setting the source lacks is skipped with a trace line, a value it refuses
// fails the procedure with the source's reason.
void negotiate(scan::ScanSource& twn, Capability cap, const QVariant& value)
{
    const scan::Negotiation r = twn.NegotiateCapability(cap, value);
    if (r.outcome == scan::Negotiation::Unsupported)
        WriteTraceText(scan::capabilityName(cap) + " is not offered by " + twn.CurrentSource() + "; skipped");
    else if (r.outcome == scan::Negotiation::Refused)
        throw RunError(rt::InvalidCall, r.text);
}

void negotiateResolution(scan::ScanSource& twn, const QString& Dpi)
{
    const qint16 dpi = ToInt16(Dpi);
    negotiate(twn, scan::ICAP_XRESOLUTION, dpi);
    negotiate(twn, scan::ICAP_YRESOLUTION, dpi);
}

void negotiateBrightness(scan::ScanSource& twn, qint16 Brightness)
{
    negotiate(twn, scan::ICAP_BRIGHTNESS, Brightness);
    // Duplex is switched off along with every brightness setting, so both StartScanning and
    // CheckScanning ask for single-sided pages.
    negotiate(twn, scan::CAP_DUPLEXENABLED, false);
}

// Rounding undoes the loss of the metric unit: 200 dpi arrives as 7874 dots per metre, and 7874 *
// 0.0254 = 199.9996 becomes 200. A page without a resolution gives 0, which CheckImage rejects
// before it measures.
double wholeDpi(int dotsPerMeter) { return dotsPerMeter > 0 ? std::round(dotsPerMeter * 0.0254) : 0; }

void check(const img::Status& s)
{
    // Turns a failed image step into an error, so the steps after it are skipped and the enclosing
    // procedure reports it.
    if (!s)
        throw RunError(rt::InvalidCall, s.text);
}

} // namespace

// The entry window passes a blank for letter size, which takes the fallback of 11 inches.
double FrameLengthOf(const QString& SizeCode)
{
    if (SizeCode == "G")
        return 14;
    if (SizeCode == "A")
        return 11.7;
    return 11;
}

void StartScanning(scan::ScanSource& twn, const QString& SizeCode, const QString& Dpi, qint16 Brightness,
                   double& FrameLength, bool& ScanOK, bool NoADF)
{
    // Cleared before anything can fail, so that a failure never leaves an earlier pass's value.
    ScanOK = false;
    Procedure p("StartScanning", {SizeCode, Dpi, int(Brightness), NoADF});
    p.run([&] {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const QString Device = GetIni(g.IniFile, "Info", "Device");
        if (!Device.isEmpty()) {
            p.step("Set device to " + Device);
            const QStringList sources = twn.Sources();
            // When no source has the configured name, the current source stays selected and the
            // run goes on with it.
            for (const QString& name : sources)
                if (name == Device)
                    twn.setCurrentSource(name);
        }
        doEvents();
        p.step("Set DPI to " + Dpi + " for " + Device);
        negotiateResolution(twn, Dpi);
        p.step("Set Brightness to " + num(Brightness) + " for " + Device);
        negotiateBrightness(twn, Brightness);
        // Written before the scan starts, because the pages are handed over while Scan runs and
        // their check needs this length.
        FrameLength = FrameLengthOf(SizeCode);
        p.step("Set Frame length to " + num(FrameLength) + " for " + Device);
        const QRectF frame(0, 0, kFrameWidth, FrameLength);
        ScanOK = false;
        doEvents();
        p.step("Set Frame for " + Device);
        negotiate(twn, scan::ICAP_FRAMES, frame);
        p.step("Set Pixel type to B&W for " + Device);
        negotiate(twn, scan::ICAP_PIXELTYPE, 0);
        p.step("Enable Feeder for " + Device);
        // The feeder is asked for even with NoADF, which holds back just the automatic feed and
        // the page limit. A source without a feeder gets a trace line and the scan continues.
        negotiate(twn, scan::CAP_FEEDERENABLED, true);
        if (!NoADF && infoTrue("UseADF")) {
            p.step("Enable ADF for " + Device);
            negotiate(twn, scan::CAP_AUTOFEED, true);
            twn.setMaxPages(999);
        }
        twn.setApplication(kProduct, kManufacturer);
        p.step(QString("Scanning with ") + (g.ScannerInterface ? "True" : "False"));
        twn.Scan(g.ScannerInterface);
    });
}

// Needs a StartScanning before it: FrameLength is read here, not worked out from a size code, and
// the device is named only in the step texts, not selected again.
void CheckScanning(scan::ScanSource& twn, bool& FirstPage, const QString& Dpi, qint16 Brightness,
                   double& FrameLength, bool& ScanOK)
{
    ScanOK = false;
    Procedure p("CheckScanning", {FirstPage, Dpi, int(Brightness), FrameLength});
    p.run([&] {
        const QString Device = GetIni(g.IniFile, "Info", "Device");
        p.step("Set DPI to " + Dpi + " for " + Device);
        negotiateResolution(twn, Dpi);
        p.step("Set Brightness to " + num(Brightness) + " for " + Device);
        negotiateBrightness(twn, Brightness);
        p.step("Set Frame length to " + num(FrameLength) + " for " + Device);
        const QRectF frame(0, 0, kFrameWidth, FrameLength);
        // Cleared before Scan, so that code handling the pages of this pass already sees that they
        // are not the first.
        FirstPage = false;
        ScanOK = false;
        p.step("Set Frame for scanner");
        negotiate(twn, scan::ICAP_FRAMES, frame);
        p.step("Set Pixel type to B&W for scanner");
        negotiate(twn, scan::ICAP_PIXELTYPE, 0);
        p.step("Set DPI to " + Dpi + " for scanner");
        // Resolution and brightness are sent a second time, so they are the last settings the
        // source receives before the pass.
        negotiateResolution(twn, Dpi);
        p.step("Set Brightness to " + num(Brightness) + " for scanner");
        negotiateBrightness(twn, Brightness);
        twn.Scan(g.ScannerInterface);
        doEvents();
    });
}

QString ShortPageText(double FrameLength, double measuredLength)
{
    return "The image returned from the scanner was too small!\r\n"
           "It should have been " + num(FrameLength) + " inches but instead was " + num(measuredLength) +
           " inches.\r\n"
           "You may need to use the scanner's interface to scan these "
           "documents or you might try upgrading drivers for you scanner.\r\n"
           "To use this scan anyway select 'Yes' or select 'No' to abort this scan.\r\n"
           "To permanently ignore this problem, Select 'Ignore Size Check' in the "
           "Change System Information form.";
}

PageCheck CheckImage(ScanImageControl& imc, const QImage& hDIB, double FrameLength)
{
    // Keep stands unless the user says No, so a page whose processing fails part way is still
    // reported as one to keep.
    PageCheck result = PageCheck::Keep;
    Procedure p("CheckImage", {FrameLength});
    p.run([&] {
        img::ImageDocument& doc = imc.doc();
        const bool checkPalette = infoTrue("CheckPalette");
        // Declared outside the page work because the length question below needs both values.
        double yres = 0, lastRow = 0;
        // The image work runs beside the window's events while a scan hands the page over.
        PageWork(doc, [&] {
            doc.close();
            // A page carries its resolution in dots per metre; the control counts whole dots per inch.
            doc.setImage(hDIB, wholeDpi(hDIB.dotsPerMeterX()), wholeDpi(hDIB.dotsPerMeterY()));
            // A page delivered with black as its second palette entry has its palette the wrong way round.
            if (checkPalette) {
                // The validity test covers a page whose palette has no second entry; such a page
                // is left as it is.
                const QColor second = doc.paletteColor(1);
                if (second.isValid() && second.red() == 0)
                    check(doc.invert());
            }
            if (doc.imageColors() > 2)
                check(doc.reduceToBiLevel());
            yres = doc.yResolution();
            // Stops a resolution of 0 or 1, which would make the last row useless and the division
            // in the question below impossible.
            if (yres - 1 <= 0)
                throw RunError(11, "Division by zero");
            // A letter page at 200 dpi gives 11 * 199 = 2189, so a full sheet of 2200 rows loses
            // its last 11. For A4 at 300 dpi it is 11.7 * 299 = 3498.3, hence the conversion to
            // whole rows.
            lastRow = FrameLength * (yres - 1);
            if (doc.height() > lastRow) {
                const qint32 rows = ToInt32(lastRow);
                if (rows > 0 && rows < doc.height())
                    check(doc.crop(QRect(0, 0, doc.width(), rows)));
            }
        });
        const int SrcBottom = doc.height();
        // With a last row of 2189, a page of 2184 rows passes and one of 2183 brings up the
        // question. The height is read after the cut, so an overlong page does not get here as
        // short.
        if (SrcBottom + 5 < lastRow && !infoTrue("IgnoreSize")) {
            // The measured length uses the same yres - 1 as the last row: 1990 rows at 200 dpi are
            // reported as 10 inches. No is the default button.
            const int answer = mdlCommon::MsgBox(ShortPageText(FrameLength, SrcBottom / (yres - 1)),
                                      ui::vbYesNo | ui::vbCritical | ui::vbDefaultButton2, "Scanner Error");
            if (answer == ui::vbNo) {
                result = PageCheck::Abort;
                // Leaves only the procedure's body; the Abort set above is returned at the end,
                // and straightening, inverting and redrawing are skipped.
                return;
            }
        }
        // Both settings are read before the work begins, and with neither set no page work is
        // started.
        const bool straighten = infoTrue("Deskew"), turnOver = infoTrue("Invert");
        if (straighten || turnOver)
            PageWork(doc, [&] {
                if (straighten)
                    check(doc.deskew());
                if (turnOver)
                    check(doc.invert());
            });
        // Redrawn once, after the last change, so the window does not show the steps in between.
        imc.Refresh();
    });
    return result;
}

} // namespace mdlViewScan
