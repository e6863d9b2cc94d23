#pragma once
// A scanner as the scanning windows drive it (the window's twnMain): the sources it can reach,
// the one in use, the capabilities negotiated for the next pass, and a pass that raises one page
// event per page. Capabilities carry their numbers in the TWAIN standard; each implementation
// maps them to what its devices understand.
//
// A pass runs inside Scan(): the page handler is called on the calling (user-interface) thread
// for every page, and Scan() returns only after the handler of the last page has returned, so a
// handler may ask modal questions between pages.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace scan {

enum Capability : quint32 {
    ICAP_PIXELTYPE = 0x0101,       // 32-bit: 0 black and white, 1 grey, 2 colour
    CAP_FEEDERENABLED = 0x1002,    // Boolean
    CAP_AUTOFEED = 0x1007,         // Boolean: one pass feeds the whole stack
    CAP_DUPLEXENABLED = 0x1013,    // Boolean
    ICAP_BRIGHTNESS = 0x1101,      // 16-bit, -1000 .. 1000
    ICAP_FRAMES = 0x1114,          // QRectF in inches; only its right and bottom edges are used
    ICAP_XRESOLUTION = 0x1118,     // 16-bit, dots per inch
    ICAP_YRESOLUTION = 0x1119,
};

// The name a capability goes by in trace lines ("ICAP_BRIGHTNESS").
QString capabilityName(Capability cap);

// How a negotiation ended. Unsupported: the device has no such setting, nothing changed (the
// caller notes it and goes on). Refused: the device has the setting but would not take the
// value; `text` is the device's reason.
struct Negotiation {
    enum Outcome { Set, Unsupported, Refused } outcome = Set;
    QString text;
    bool ok() const { return outcome == Set; }
};

// One page event of a pass: a page, or (null image) a failure whose text is LastError().
struct PageEvent {
    QImage image;             // resolution in its dots per metre
    bool errorFlag = false;   // set when the event reports a failure
};
using PageHandler = std::function<void(const PageEvent&)>;

class ScanSource {
public:
    virtual ~ScanSource() = default;

    // The names of the sources the scanner layer can reach, in the order the system lists them.
    virtual QStringList Sources() = 0;
    // Makes the named source the one in use; the next negotiation or pass opens it.
    virtual void setCurrentSource(const QString& name) = 0;
    // The source in use; "" until one is chosen (a pass then takes the first one listed).
    virtual QString CurrentSource() const = 0;

    virtual Negotiation NegotiateCapability(Capability cap, const QVariant& value) = 0;
    // At most this many pages in one automatic-feed pass.
    virtual void setMaxPages(int pages) = 0;
    // Who is scanning; devices that show it may.
    virtual void setApplication(const QString& productName, const QString& manufacturer) = 0;

    // The handler of the page events (the window's PageScanned); set before the first pass.
    void setPageHandler(PageHandler handler) { m_pageHandler = std::move(handler); }
    // Runs one pass with the negotiated settings (see above), raising the page events. With
    // showDialog the source's own settings dialog comes first; cancelling it ends the pass with
    // no page.
    void Scan(bool showDialog) { scanPass(showDialog, m_pageHandler ? m_pageHandler : PageHandler([](const PageEvent&) {})); }
    // Ends the running pass once the page being handled is done; no further page events follow.
    virtual void cancelPass() = 0;
    // True while Scan() runs.
    virtual bool scanning() const = 0;
    // The text of the last failure ("" when none).
    virtual QString LastError() const = 0;
    // Closes the source in use; the next pass opens it afresh. While a pass runs, the source is
    // closed when it ends.
    virtual void CloseSource() = 0;

protected:
    virtual void scanPass(bool showDialog, const PageHandler& onPage) = 0;

private:
    PageHandler m_pageHandler;
};

// A new scanner of the program: SANE devices, unless a test installed a factory of its own.
std::unique_ptr<ScanSource> openScanner();
using ScannerFactory = std::function<std::unique_ptr<ScanSource>()>;
// Installs the factory openScanner() uses; an empty one restores SANE. Returns the previous one.
ScannerFactory setScannerFactory(ScannerFactory factory);

} // namespace scan
