// The main window asks the scanner layer at its load whether this workstation has a scanner.
// These tests run without one: every scanner the program opens is a scripted one with no sources
// (a test that wants one installs its own factory and puts this one back).
#include "platform/scan/scripted_source.h"

#include <gtest/gtest.h>

namespace {

class NoScanner : public ::testing::Environment {
public:
    void SetUp() override
    {
        scan::setScannerFactory([] { return std::make_unique<scan::ScriptedSource>(QStringList{}); });
    }
    void TearDown() override { scan::setScannerFactory({}); }
};

const auto* const kNoScanner = ::testing::AddGlobalTestEnvironment(new NoScanner);

} // namespace
