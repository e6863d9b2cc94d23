#pragma once
// The options of an open SANE device, found by name (worker side of SaneSource only). The handle
// is libsane's; this header keeps libsane's types out of its users.

#include "platform/scan/sane_dialog.h"
#include "platform/scan/scan_source.h"

namespace scan {

class SaneOptions {
public:
    explicit SaneOptions(void* handle) : m_handle(handle) {}

    // True when the device has the option and it is active.
    bool active(const char* name) const;
    // The value of a numeric option; 0 when there is none.
    double number(const char* name) const;
    // Sets an option: a number (held to the option's range or nearest listed value), the text of
    // a list entry, or a truth value.
    Negotiation set(const char* name, const QVariant& value);
    // Sets a numeric option to `value` taken from the range from..to onto the option's range.
    Negotiation setScaled(const char* name, double value, double from, double to);
    // Black and white (0), grey (1) or colour (2) through `mode` (and `depth`).
    Negotiation setPixelType(int type);
    // The feeder (true) or the flatbed (false) through `source`.
    Negotiation setFeeder(bool on);
    // Resolution, mode, source and brightness where the device offers them.
    QList<DialogOption> dialogOptions() const;

private:
    int find(const char* name) const;
    void* m_handle;
};

// A QImage of a frame read from a device: grey at depth 1, 8 or 16, or colour at 8 or 16 bits a
// sample, rows of bytesPerLine bytes. Bi-level pages come with the colour table {black, white}.
// Null when the data holds no whole row or the depth is not one of these.
QImage imageFromSane(const QByteArray& data, bool colour, int depth, int width, int bytesPerLine, double xdpi,
                     double ydpi);

} // namespace scan
