/*
 * Plays back queued passes in place of a scanner and logs the requests made of it as text lines. A
 * negotiation is logged first, then checked against the lacking and refused capabilities, and its
 * value is stored only when it passes both. A pass takes the oldest queued list and raises one
 * event per item until the list ends or cancelPass() is called from a handler.
 */
#include "platform/scan/scripted_source.h"

#include <QRectF>

namespace scan {

ScriptedSource::ScriptedSource(QStringList sources) : m_sources(std::move(sources)) {}

void ScriptedSource::setCurrentSource(const QString& name)
{
    m_calls << "setCurrentSource " + name;
    m_current = name;
}

Negotiation ScriptedSource::NegotiateCapability(Capability cap, const QVariant& value)
{
    QString shown = value.toString();
    if (value.typeId() == QMetaType::QRectF) {
        const QRectF r = value.toRectF();
        shown = QString::number(r.right()) + "x" + QString::number(r.bottom());
    } else if (value.typeId() == QMetaType::Bool) {
        shown = value.toBool() ? "True" : "False";
    }
    m_calls << capabilityName(cap) + "=" + shown;
    if (m_lacking.contains(cap))
        return {Negotiation::Unsupported, {}};
    if (m_refused.contains(cap)) {
        auto& [text, skip] = m_refused[cap];
        // With a skip of 2 the first two calls find 2 and 1 and are taken; the third finds 0 and
        // is refused, as are those after it.
        if (skip-- <= 0) {
            m_lastError = text;
            return {Negotiation::Refused, m_lastError};
        }
    }
    m_values[cap] = value;
    return {};
}

void ScriptedSource::setMaxPages(int pages) { m_calls << "MaxPages=" + QString::number(pages); }

void ScriptedSource::setApplication(const QString& productName, const QString& manufacturer)
{
    m_calls << "Application=" + productName + "/" + manufacturer;
}

void ScriptedSource::scanPass(bool showDialog, const PageHandler& onPage)
{
    m_calls << QString("Scan ") + (showDialog ? "True" : "False");
    if (m_passes.empty())
        return;
    const QList<Item> items = m_passes.front();
    m_passes.pop_front();
    // A cancel made before the pass starts is forgotten here.
    m_cancelled = false;
    m_scanning = true;
    for (const Item& item : items) {
        if (m_cancelled)
            break;
        PageEvent e;
        if (item.image.isNull()) {
            m_lastError = item.error;
            e.errorFlag = !item.error.isEmpty();
        } else {
            e.image = item.image;
            ++m_delivered;
        }
        onPage(e);
    }
    m_scanning = false;
}

void ScriptedSource::CloseSource() { m_calls << "CloseSource"; }

} // namespace scan
