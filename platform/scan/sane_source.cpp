// SANE sources through the SANE module (quorva-sane.so), loaded when the first source is made.
// Without the module a source reaches no device and every call fails with the module's reason.
#include "platform/scan/sane_source.h"
#include "platform/scan/sane_module.h"
#include "platform/sys/modules.h"

namespace scan {
namespace {

const sys::LoadedModule& saneModule()
{
    static const sys::LoadedModule module = sys::loadModule("quorva-sane.so");
    return module;
}

} // namespace

struct SaneSource::Impl {
    const SaneModule* module = nullptr;
    std::unique_ptr<ScanSource> device;   // nullptr when the module cannot be loaded
    QString current;                      // without a device
    QString missing() const { return saneModule().error; }
};

SaneSource::SaneSource() : d(std::make_unique<Impl>())
{
    d->module = static_cast<const SaneModule*>(saneModule().entries);
    if (d->module)
        d->device.reset(d->module->newSource());
}

SaneSource::~SaneSource() = default;

QStringList SaneSource::Sources() { return d->device ? d->device->Sources() : QStringList(); }

void SaneSource::setCurrentSource(const QString& name)
{
    if (d->device)
        d->device->setCurrentSource(name);
    else
        d->current = name;
}

QString SaneSource::CurrentSource() const { return d->device ? d->device->CurrentSource() : d->current; }

Negotiation SaneSource::NegotiateCapability(Capability cap, const QVariant& value)
{
    if (!d->device)
        return {Negotiation::Refused, d->missing()};
    return d->device->NegotiateCapability(cap, value);
}

Negotiation SaneSource::setDeviceOption(const QString& name, const QVariant& value)
{
    if (!d->device)
        return {Negotiation::Refused, d->missing()};
    return d->module->setDeviceOption(d->device.get(), name, value);
}

void SaneSource::setMaxPages(int pages)
{
    if (d->device)
        d->device->setMaxPages(pages);
}

void SaneSource::setApplication(const QString& productName, const QString& manufacturer)
{
    if (d->device)
        d->device->setApplication(productName, manufacturer);
}

void SaneSource::scanPass(bool showDialog, const PageHandler& onPage)
{
    if (d->device)
        d->module->scanPass(d->device.get(), showDialog, onPage);
    else
        onPage(PageEvent{{}, true});   // as when no device can be opened; LastError() says why
}

void SaneSource::cancelPass()
{
    if (d->device)
        d->device->cancelPass();
}

bool SaneSource::scanning() const { return d->device && d->device->scanning(); }

QString SaneSource::LastError() const { return d->device ? d->device->LastError() : d->missing(); }

void SaneSource::CloseSource()
{
    if (d->device)
        d->device->CloseSource();
}

} // namespace scan
