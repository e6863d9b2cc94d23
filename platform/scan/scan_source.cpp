/*
 * Hands out scanners: a factory kept in one static slot decides what openScanner() makes, and
 * while the slot is empty it makes a SaneSource.
 */
#include "platform/scan/scan_source.h"
#include "platform/scan/sane_source.h"

namespace scan {
namespace {

ScannerFactory& factory()
{
    static ScannerFactory f;
    return f;
}

} // namespace

std::unique_ptr<ScanSource> openScanner()
{
    if (factory())
        return factory()();
    return std::make_unique<SaneSource>();
}

ScannerFactory setScannerFactory(ScannerFactory f)
{
    ScannerFactory previous = std::move(factory());
    factory() = std::move(f);
    return previous;
}

} // namespace scan
