#pragma once
// A workstation for the interface program: local and server settings files, an SQLite database
// of this program's data version with this workstation's users row, a data and a temporary
// folder. The process state points at it; the database connection is closed when it is ready.

#include "tests/support/installation.h"

#include <QDate>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariantList>

struct Site {
    Site() : Site(false) {}
    // With `postgres`, the database is one of its own on the PostgreSQL test server (QUORVA_TEST_PG,
    // made here and dropped at the end); without that server `skipped` is set and nothing is made.
    explicit Site(bool postgres);
    ~Site();
    bool skipped = false;
    QString postgresDatabase;   // "" for SQLite

    Installation inst;
    QString data;   // DATA folder, ends with "/"
    QString temp;   // temporary folder, no trailing "/"

    // An Images row (folder `folder`, or DATA), its file there and one Info row. A site that keeps
    // documents in `folder` lists it among its folders, as a Move does (unless `listFolder` is false:
    // a site kept before its folders were listed).
    void addDocument(qint32 image, const QString& heat, const QString& part, const QString& po = " ",
                     const QDate& date = QDate(2014, 5, 1), const QString& folder = {}, bool listFolder = true);
    // One more Info row.
    void addEntry(qint32 image, const QString& heat, const QString& part, const QString& po = " ",
                  const QDate& date = QDate(2014, 5, 1), const QString& vend = " ", const QString& mfg = " ");
    // The rows of a query on the shared connection (closed afterwards).
    QList<QVariantList> rows(const QString& sql, const QVariantList& values = {}) const;
    // A change on the shared connection (closed afterwards).
    void exec(const QString& sql, const QVariantList& values = {}) const;
    // A value of the local settings file.
    QString ini(const QString& section, const QString& key) const;
    // Sets a value of the local settings file.
    void setIni(const QString& section, const QString& key, const QString& value) const;
};

// A file that exists and that this user cannot read (a command file of the site, or for the
// superuser a file of the kernel's that nobody reads); "" when there is none here.
QString UnreadableFile(const Site& site);

// Paths in the site where an order system's command file should be and none can be read: one
// that is not there, a folder, a FIFO, and UnreadableFile's file ("" when there is none here).
struct UnusableCommandFiles {
    QString missing, folder, fifo, unreadable;
};
UnusableCommandFiles MakeUnusableCommandFiles(const Site& site);

// Puts the build's program (its path inside the build folder, "interface/rorizu") into the
// installation's folder, beside its settings, as an order system installs it, with the layer
// modules in a modules folder beside it: all of them but those named `without`. Returns its
// path. A program put there already stays as it is.
QString InstallProgram(const Installation& inst, const QString& program, const QStringList& without = {});

// One run of the rorizu program on the site.
struct ProgramRun {
    int exitCode = -1;
    bool crashed = false;   // ended by a signal
    QString err;          // its standard error: one line per box ("MsgBox [title] text|more (OK)")
    QStringList boxes;    // the box lines of err
};

// Runs rorizu, installed in the site's folder (InstallProgram) and started with QUORVA unset,
// with the arguments, offscreen, its boxes answered from `answers` (one a line) and
// then by their default button. `env` adds to the environment (DISPLAY for the keystroke tests);
// without it the program has no X display.
ProgramRun RunRorizu(const Site& site, const QStringList& args, const QStringList& answers = {},
              const QProcessEnvironment& env = {});
// The same for another program of the build (its path inside the build folder, "jobs/qvaipf").
ProgramRun RunProgram(const QString& program, const Site& site, const QStringList& args,
                      const QStringList& answers = {}, const QProcessEnvironment& env = {});
// The same in an installation that need not be a site (InstallProgram puts the program there
// first unless it is there already).
ProgramRun RunInstalled(const QString& program, const Installation& inst, const QStringList& args,
                        const QStringList& answers = {}, const QProcessEnvironment& env = {});
// The same, started through `wrapper` (a program and its arguments, the program's path and
// arguments following them): a tracer that stops it at a chosen moment, say.
ProgramRun RunInstalledUnder(const QStringList& wrapper, const QString& program, const Installation& inst,
                             const QStringList& args, const QStringList& answers = {},
                             const QProcessEnvironment& env = {});
