#pragma once
// A scanner that delivers what a test scripted: for each pass a list of pages and failures. It
// records every negotiation and call in order, and refuses or lacks the capabilities it is told
// to, so that a test can see exactly what a driver asked of the scanner.

#include "platform/scan/scan_source.h"

#include <QList>
#include <QMap>
#include <deque>

namespace scan {

class ScriptedSource : public ScanSource {
public:
    // One item of a pass: a page, or a failure with the device's text.
    struct Item {
        QImage image;
        QString error;
        static Item page(const QImage& image) { return {image, {}}; }
        static Item failure(const QString& text) { return {{}, text}; }
    };

    explicit ScriptedSource(QStringList sources = {"Scripted Scanner"});

    // The pages of the next pass; a pass with no list delivers nothing.
    void queuePass(const QList<Item>& items) { m_passes.push_back(items); }
    size_t pendingPasses() const { return m_passes.size(); }
    // The device refuses this capability with the text (after taking it `skip` times), or lacks it.
    void refuse(Capability cap, const QString& text, int skip = 0) { m_refused[cap] = {text, skip}; }
    void lack(Capability cap) { m_lacking.append(cap); }

    // Everything asked of the source, one line each: "setCurrentSource A", "ICAP_XRESOLUTION=300",
    // "ICAP_FRAMES=8.5x11", "MaxPages=999", "Application=Quorva/...", "Scan True", "CloseSource".
    const QStringList& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // The value last negotiated for a capability (invalid when never).
    QVariant value(Capability cap) const { return m_values.value(cap); }
    int pagesDelivered() const { return m_delivered; }

    QStringList Sources() override { return m_sources; }
    void setCurrentSource(const QString& name) override;
    QString CurrentSource() const override { return m_current; }
    Negotiation NegotiateCapability(Capability cap, const QVariant& value) override;
    void setMaxPages(int pages) override;
    void setApplication(const QString& productName, const QString& manufacturer) override;
    void cancelPass() override { m_cancelled = true; }
    bool scanning() const override { return m_scanning; }
    QString LastError() const override { return m_lastError; }
    void CloseSource() override;

protected:
    void scanPass(bool showDialog, const PageHandler& onPage) override;

private:
    QStringList m_sources;
    QString m_current;
    std::deque<QList<Item>> m_passes;
    QMap<Capability, QPair<QString, int>> m_refused;
    QList<Capability> m_lacking;
    QMap<Capability, QVariant> m_values;
    QStringList m_calls;
    QString m_lastError;
    bool m_cancelled = false;
    bool m_scanning = false;
    int m_delivered = 0;
};

} // namespace scan
