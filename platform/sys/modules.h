#pragma once
// The layers around the large outside libraries (PDF reading, SMTP, PostgreSQL, Leptonica, ZBar,
// SANE, libxdo) live in modules of their own, loaded the first time a layer is used, so that a
// program that never reads a PDF or sends a mail does not pay for loading those libraries at
// every start. Each module exports one function, `quorva_module`, that returns the layer's table
// of entry points.
//
// A module is looked for beside the running program first, then in the build's module folder.

#include <QString>

namespace sys {

struct LoadedModule {
    const void* entries = nullptr;   // what the module's quorva_module() returned; nullptr on failure
    QString error;                   // why it could not be loaded: the module file and the loader's text
};

// Loads the module file `file` (e.g. "quorva-pdf.so") and calls its quorva_module(). Loads the
// same file only once in a process; each layer keeps the answer in a function-local static.
// A failure is also written once to the program's warning output.
LoadedModule loadModule(const char* file);

} // namespace sys
