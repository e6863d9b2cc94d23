#pragma once
// The scan driver every scanning window uses. StartScanning opens a run on the configured source
// and scans its first pass; CheckScanning scans one more pass with the same settings; CheckImage
// takes one delivered page into the window's image control and cleans it. The driver stores
// nothing and keeps no state: the run variables are the caller's.
//
// Each procedure has the standard error box and then returns to its caller. The settings are read
// from [Info] of the local settings file each time they are needed.

#include "capture/scan_image.h"
#include "platform/scan/scan_source.h"

#include <QImage>
#include <QString>

namespace mdlViewScan {

// The frame length in inches of a page-size code: 14 for "G", 11.7 for "A", 11 for anything else.
double FrameLengthOf(const QString& SizeCode);

// Selects the source named by [Info] Device (exactly; the last of equal names wins), negotiates
// resolution, brightness, frame, black and white, the feeder and (unless NoADF, with [Info]
// UseADF "True") automatic feed of up to 999 pages, and scans the first pass: returns after the
// page events of the pass were handled. ScanOK is cleared before anything else; FrameLength is
// written. Leaves the hourglass pointer on; the caller restores it.
void StartScanning(scan::ScanSource& twn, const QString& SizeCode, const QString& Dpi, qint16 Brightness,
                   double& FrameLength, bool& ScanOK, bool NoADF);

// One more pass with the same resolution, brightness and frame (the source, the feeder settings
// and the identity stay as StartScanning left them). ScanOK is cleared first; FirstPage is cleared.
void CheckScanning(scan::ScanSource& twn, bool& FirstPage, const QString& Dpi, qint16 Brightness,
                   double& FrameLength, bool& ScanOK);

// What became of a page in CheckImage.
enum class PageCheck {
    Keep,    // the page is in the control, cleaned (or as far as it got before a failure)
    Abort,   // the page was too short and the user answered No: the scan is to end as if cancelled
};

// Puts the page into the control and cleans it: inverted when [Info] CheckPalette is "True" and
// the page's second palette entry is black, reduced to two colours, cut to the frame length, a
// question when it is more than 5 rows short (unless [Info] IgnoreSize is "True"), straightened
// ([Info] Deskew) and inverted ([Info] Invert), then redrawn. On No to the question the page stays
// cut and nothing further is done.
PageCheck CheckImage(ScanImageControl& imc, const QImage& hDIB, double FrameLength);

// The text of the question about a page that came out too short.
QString ShortPageText(double FrameLength, double measuredLength);

} // namespace mdlViewScan
