#pragma once
// The layers around the large outside libraries (PDF reading, SMTP, PostgreSQL, Leptonica, ZBar,
// SANE, libxdo) live in modules of their own, loaded the first time a layer is used, so that a
// program that never reads a PDF or sends a mail does not pay for loading those libraries at
// every start. Each module exports one function, `quorva_module`, that returns the layer's table
// of entry points.
//
// A program loads code only from where it is installed: a modules folder beside the program,
// the program's own folder, then the system's module folder fixed when it was built (the
// installation's library folder). The build puts a modules folder beside each of its programs.
// The first of them that holds the module's file is the one: the file is loaded only when nobody
// but root, the owner the site trusts (setModuleOwner) and this user could have written it or any
// folder above it (sys::openTrustedProgram, the rule of the upgrade programs), and it is loaded
// through the descriptor that was checked. One that fails the rule is not loaded and is named.

#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>

#include <sys/types.h>

namespace sys {

struct LoadedModule {
    const void* entries = nullptr;   // what the module's quorva_module() returned; nullptr on failure
    QString error;                   // why it could not be loaded: the module, what cannot be done, and why
};

// Loads the module file `file` (e.g. "quorva-pdf.so") and calls its quorva_module(). Loads the
// same file only once in a process; each layer keeps the answer in a function-local static.
// A failure is told once, through the failure handler (the program's warning output when none
// is set).
LoadedModule loadModule(const char* file);

// The module `file` for a use that needs it now: kept once it is loaded; one that cannot be loaded
// is looked for again at the next call. Nothing is told: the caller says the error where the
// module is used, at each use, so that none of them goes on as if it had done its work.
LoadedModule moduleForUse(const char* file);

// The owner trusted with the modules besides root and this user; until it is set, the owner of the
// running program's file.
void setModuleOwner(uid_t owner);

// The path of the program `file` of the module folders (the drawing helper) when the rule of the
// modules lets it be used: the first folder that holds it, and nobody but root, the trusted owner
// and this user could have written it or a folder above it (so nobody else can put another file
// in its place either). "" when none is found, or when the one found fails the rule, which is
// told as a module that cannot be loaded is. `beside` are the modules the program loads from its
// own folder (where its file leads, links followed): it is used only when each of them there
// passes the rule as well.
QString trustedModuleFile(const char* file, std::initializer_list<const char*> beside = {});

// For tests: the module `file` is taken as missing from every folder (`hidden`), or found again.
void hideModule(const char* file, bool hidden);

// The folders a module is looked for in, in order.
QStringList moduleFolders();

// What is told of a module that cannot be loaded. The programs set it to show their box.
void setModuleFailureHandler(std::function<void(const QString&)> handler);

// The failures told so far in this process, each as loadModule's error.
QStringList moduleFailures();
// Whether the module `file` failed to load in this process.
bool moduleFailed(const char* file);

} // namespace sys
