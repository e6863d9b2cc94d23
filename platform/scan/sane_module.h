#pragma once
// Between SaneSource and the SANE module (quorva-sane.so, the only code that sees libsane).
// Internal.

#include "platform/scan/scan_source.h"

namespace scan {

struct SaneModule {
    // A source of SANE devices: SaneSource's work, call by call.
    ScanSource* (*newSource)();
    void (*scanPass)(ScanSource* source, bool showDialog, const PageHandler& onPage);
    Negotiation (*setDeviceOption)(ScanSource* source, const QString& name, const QVariant& value);
};

} // namespace scan
