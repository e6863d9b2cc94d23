#pragma once
// Scanners reached through SANE. The device is driven on a worker thread of its own; each page
// is handed to the calling thread, and the worker waits until the page handler has returned.
// While a pass runs the calling thread keeps handling its events.
//
// Capabilities map to the SANE options of the same meaning: resolution (x-/y-resolution where the
// device has them), brightness scaled from -1000..1000 to the option's range, br-x/br-y in
// millimetres for the frame, mode Lineart (or Gray at depth 1 where there is no Lineart) for black
// and white, a feeder value of `source` for the feeder, and for automatic feed sane_start repeated
// until the feeder is empty or the page limit is reached. A capability the device has no option
// for is Unsupported; a value the device will not take is Refused with the device's text.

#include "platform/scan/scan_source.h"

#include <QObject>

namespace scan {

class SaneSource : public ScanSource {
public:
    SaneSource();
    ~SaneSource() override;

    QStringList Sources() override;
    void setCurrentSource(const QString& name) override;
    QString CurrentSource() const override;
    Negotiation NegotiateCapability(Capability cap, const QVariant& value) override;
    void setMaxPages(int pages) override;
    void setApplication(const QString& productName, const QString& manufacturer) override;
    void cancelPass() override;
    bool scanning() const override;
    QString LastError() const override;
    void CloseSource() override;

    // Sets one of the device's own options by its SANE name, as the device's dialog would (a
    // number for numeric options, the text of a list entry, a truth value).
    Negotiation setDeviceOption(const QString& name, const QVariant& value);

protected:
    void scanPass(bool showDialog, const PageHandler& onPage) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace scan
