#pragma once
// Rorizu's start-up: the load step of its start window.

#include <QString>

namespace iface {

// Load step: switches tracing on when the command string asks for it (silently). Returns false
// when the program is to end at once.
bool Form_Load(const QString& commandString);

} // namespace iface
