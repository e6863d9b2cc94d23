#pragma once
// The main program started as a user starts it, for a test that looks at what its start did.

#include "tests/support/installation.h"

#include <QString>
#include <functional>
#include <string>

// Starts main/quorva in the installation and waits until `done` holds (given what the program
// wrote on standard error so far), or a minute has gone by; then ends it. True when it was still
// running to be ended (its start went on to its window); `said` gets its standard error.
bool MainStarted(const Installation& inst, std::string& said, const std::function<bool(const QString& err)>& done);
