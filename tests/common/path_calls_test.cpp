// What the programs call that reaches a file or folder by its name, read from the object files the
// build made (every library, module and program outside tests/, the drawing helper included): the
// door's files take those steps on a folder they resolved, and every other call is named below,
// by file and call, with why it may be made there. A call is known by its symbol, however it is
// spelled; the probes show that each way to spell one is seen.

#include "tests/support/path_calls.h"

#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// One exemption: a source file, the calls it may make and the reason. The list is checked both
// ways, so it has to match the objects exactly: a call that is found but not listed fails, and so
// does one that is listed but not found.
struct Allowed {
    // Compared as a whole with the source that objectFiles() reports, so a file that is moved or
    // renamed needs its entry changed as well.
    const char* source;
    // Names in the form callName() returns, such as "QFile::open". Overloads share one name: the
    // probe that opens a QFile with permissions is expected as plain "QFile::open", so listing a
    // name admits all its overloads.
    QStringList calls;
    // For the reader only; no check looks at it.
    const char* why;
};

// The one list of calls by name outside the door, each with why it may.
const Allowed kAllowed[] = {
    // the door
    {"platform/door/no_foreign_links.cpp", {"open", "openat", "syscall"},
     "the door: every folder opened from the root one name at a time, the file without following a link; openat2 "
     "(by its number: the C library has no wrapper) resolving a whole path without links; /proc/self/status"},
    {"platform/door/door_folder.cpp", {"open", "openat", "linkat", "mkdirat", "renameat", "renameat2", "unlinkat"},
     "the door's steps on names, in a folder the door resolved and holds (\"/\" opened to begin the walk)"},
    {"platform/door/safe_file.cpp", {"linkat", "openat", "renameat", "renameat2", "unlinkat"},
     "the door's writer: siblings made, renamed and removed in the folder the door resolved"},
    {"platform/door/document_lock.cpp", {"openat"}, "lock files opened in the folder the door resolved"},
    {"platform/door/lock_table.cpp", {"open"}, "/proc/locks and /proc/2/stat, the kernel's table of locks"},
    {"platform/sys/work_files.cpp", {"openat", "unlinkat"},
     "the clean-up: leftovers, lock files and the stamp opened, and a work folder emptied, in the folder the door resolved, without following a link"},
    {"database/recovery/record_folder.cpp", {"openat"},
     "a set-aside record's folder, held as the door reached it: read (its listing, and \".\" to ask its server) through that descriptor"},
    {"database/recovery/folder_locks.cpp", {"openat"},
     "a document's lock file, tried in the record's folder held as the door reached it, without following a link"},
    // this process, its helper and its own installation
    {"platform/sys/work_file_owner.cpp", {"QFile::QFile", "QFile::open", "open"}, "/proc: whose a work file is and whether that process is gone"},
    {"platform/sys/read_only.cpp", {"QFile::QFile", "QFile::open"}, "/proc/self/status"},
    {"platform/sys/mounts.cpp", {"QFile::QFile", "QFile::open"}, "/proc/self/mountinfo"},
    {"platform/scan/sane_module.cpp", {"QFile::QFile", "QFile::open"},
     "/proc/self/task: the names of the threads a scanner's backend started"},
    {"platform/image/render_client.cpp", {"open"}, "/proc/<pid>/stat of its helper"},
    {"platform/image/render_client_process.cpp", {"open", "execv"}, "/dev/null, and the drawing helper from the program's own module folder"},
    {"platform/image/stored_document.cpp", {"open"}, "reopens the sibling the door made, through /proc/self/fd"},
    {"platform/sys/modules.cpp", {"dlopen", "dlsym"},
     "the program's own modules, beside it or in the system's module folder, each checked as the upgrade programs "
     "are and loaded through the descriptor checked; their one entry point"},
    {"platform/sys/trusted_program.cpp", {"open", "openat", "mkdtemp", "QDir::removeRecursively"},
     "the upgrade program: walked from / with every folder's owner checked, copied into a 0700 folder of its own (mkdtemp) that it removes"},
    {"platform/sys/packages.cpp", {"QProcess::start"}, "dpkg-query, the system's package list, found on PATH"},
    {"platform/mail/mail_programs.cpp", {"QProcess::start"}, "the desktop's mail programs (xdg-email, sendmail), found on PATH"},
    {"platform/fax/hylafax_backend.cpp", {"QProcess::start", "QProcess::setStandardInputFile"},
     "the HylaFAX client programs from the configured program folder, with /dev/null as input"},
    {"platform/barcode/receiving_line.cpp", {"QProcess::setProgram", "QProcess::setStandardInputFile"},
     "the receiving-line client program the settings name, with /dev/null as input"},
    {"settings/frm_info_fields.cpp", {"QProcess::startDetached"}, "the cover page editor the user chose in this window"},
    {"platform/ui/printer.cpp", {"QFile::QFile", "QFile::open"}, "the printer's PPD under /etc/cups, root's"},
    {"platform/ui/answering_prompter.cpp", {"QFile::QFile", "QFile::open"}, "answers a test run hands over, nobody else's"},
    {"common/trace.cpp", {"open"}, "its own trace file, made new 0600 without following a link"},
    {"platform/sqlite/sqlite_driver.cpp", {"sqlite3_open_v2"},
     "the SQLite engine's own open of the database file a connection names (a single workstation's, the user's own, 0600)"},
    {"platform/sys/file_search.cpp", {"opendir"},
     "the names of a folder's entries that match a pattern (the system's Dir): a listing, nothing opened or changed"},
    {"main/mdi_main_menus.cpp", {"QDesktopServices::openUrl"}, "the program's own help pages, from its help folder, shown by the desktop"},
    {"render/render_helper_errors.cpp", {"dlsym"}, "the libraries' own error exits (RTLD_NEXT), wrapped to report a damaged page"},
    {"database/connection.cpp", {"QSqlDatabase::setDatabaseName"},
     "a single workstation's SQLite database, which its engine opens by name (the user's own, 0600); PostgreSQL's is a database name"},
    {"cmake/qt_paths/qt_paths_conf.cpp", {"QFile::QFile", "QFile::open"},
     "a build tool: the qt.conf the programs carry, written into the build folder it is given"},
    {"main/compaction.cpp", {"QSqlDatabase::setDatabaseName", "QFile::copy", "QFile::remove", "link", "rename"},
     "a single workstation's SQLite database and its copies beside it, the user's own, which the engine opens by name"},
    // TIFF and PDF files: read by the drawing helper alone, under its limits
    {"render/render_helper.cpp", {"open", "dlopen", "dlsym"},
     "the drawing helper: the document the program opened through the door, as its descriptor 3; /dev/null; its PDF module, from its own folder, and its entry point"},
    {"render/render_pdf.cpp", {"open", "dlopen", "dlsym"},
     "the drawing helper's PDF side: the document on its descriptor 3, reopened through /proc/self/fd; its renderer's module, from its own folder, and its entry point"},
    {"render/render_poppler.cpp", {"PDFDoc::PDFDoc"},
     "the drawing helper's renderer: the document on its descriptor 3, reopened through /proc/self/fd"},
    {"render/render_helper_tiff.cpp",
     {"TIFFCurrentDirectory", "TIFFGetField", "TIFFGetFieldDefaulted", "TIFFIsTiled", "TIFFNumberOfDirectories",
      "TIFFNumberOfStrips", "TIFFReadDirectory", "TIFFReadRGBAImageOriented", "TIFFReadRawStrip", "TIFFSetDirectory"},
     "the drawing helper's TIFF side"},
    {"render/pdf_pages.cpp", {"QPDF::processInputSource"}, "the drawing helper: the document on its descriptor 3, read through a window of its own"},
    {"platform/image/tiff_memory.cpp", {"TIFFClientOpenExt", "TIFFFdOpenExt"}, "libtiff's handles: the writers' in memory"},
    {"render/tiff_open.cpp",
     {"TIFFClientOpenExt", "TIFFNumberOfStrips", "TIFFReadEncodedStrip", "TIFFReadScanline", "TIFFScanlineSize64"},
     "libtiff's handles: the drawing helper's on its descriptor, the writers' in memory"},
    {"render/tiff_read_ahead.cpp",
     {"TIFFCurrentDirectory", "TIFFGetField", "TIFFGetFieldDefaulted", "TIFFIsTiled", "TIFFNumberOfStrips", "TIFFReadDirectory",
      "TIFFReadRawStrip", "TIFFSetDirectory"},
     "the drawing helper's TIFF side, decoding the next page ahead"},
    {"platform/image/page_pixels.cpp", {"TIFFGetStrileOffset", "TIFFGetStrileByteCount"},
     "decodes G4 data handed over whole, as a one-page file it wrote in memory"},
    {"platform/image/replace_document.cpp", {"TIFFNumberOfDirectories"},
     "counts the directories of the copy it has just written, from the bytes it wrote"},
    {"batch/frm_batch_intake.cpp",
     {"QImageReader::QImageReader", "QImageReader::~QImageReader", "QImageReader::setDevice", "QImageReader::setDecideFormatFromContent",
      "QImageReader::canRead", "QImageReader::imageCount", "QImageReader::jumpToImage", "QImageReader::read", "QImageReader::errorString"},
     "reads pictures of other kinds; one whose first bytes are a TIFF's or a PDF's is refused"},
};

// True if one entry has both this source and this call. Both are compared exactly, with case:
// "common/trace.cpp" with "open" is allowed, the same file with "unlink" is not.
bool allowed(const QString& source, const QString& call)
{
    // The search goes on when the source fits but the call does not, so a file may have several
    // entries, each with its own reason.
    for (const Allowed& a : kAllowed)
        if (source == a.source && a.calls.contains(call))
            return true;
    // A source with no entry ends up here for each of its calls, so a new file may reach nothing
    // by name until it is listed.
    return false;
}

} // namespace

TEST(PathCalls, OnlyTheListedFilesReachFilesByName)
{
    // Each item is used for three things: its object is the key to the calls found, its source is
    // matched against the list, and its target names the program or library in messages.
    const auto objects = pathcalls::objectFiles(QUORVA_PROGRAM_OBJECTS, QUORVA_SOURCE_DIR);
    QSet<QString> targets;
    for (const auto& o : objects)
        targets << o.target;
    // A program left out of the objects read would have no offenders, so the check for offenders
    // alone would pass without having looked at it. These names make such a gap visible.
    for (const char* program : {"quorva", "rorizu", "qvaipf", "quorva_render", "rorizu_windows", "quorva_pdf"})
        EXPECT_TRUE(targets.contains(program)) << program << " is not among the targets read";
    // All object paths are gathered first, because pathCalls() takes them in one call and its
    // result is looked up by the same paths.
    QStringList files;
    for (const auto& o : objects)
        files << o.object;
    QString error;
    const auto calls = pathcalls::pathCalls(files, &error);
    // Stops here if the objects could not be read: calls is dereferenced below, and a failed
    // reading must not pass for one that found nothing.
    ASSERT_TRUE(calls) << error.toStdString();
    QStringList offenders;
    // Holds the exemptions really needed, as source and call with a blank between, for example
    // "common/trace.cpp open". It is a set because a call may turn up more than once.
    QSet<QString> used;
    for (const auto& o : objects) {
        for (const QString& call : calls->value(o.object)) {
            // The short name decides, but an offender is reported with the call as it was found,
            // which says more about where to look.
            const QString name = pathcalls::callName(call);
            if (allowed(o.source, name))
                used << o.source + " " + name;
            else
                offenders << o.source + " (" + o.target + "): " + call;
        }
    }
    // Drops lines that are wholly alike. The target is part of the line, so the same call in two
    // targets is still reported for both.
    offenders.removeDuplicates();
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join('\n').toStdString();
    // The other direction: an entry that is no longer needed would let the call come back
    // unnoticed later. The text looked up must be put together just as it was for used above, or
    // every entry would seem unused.
    for (const Allowed& a : kAllowed)
        for (const QString& call : a.calls)
            EXPECT_TRUE(used.contains(QString(a.source) + " " + call)) << a.source << " no longer calls " << call.toStdString() << ": take it off the list";
}

// Each spelling of the table, compiled alone into an object of its own, is seen as the call it makes.
TEST(PathCalls, EachWayToReachAFileByNameIsSeen)
{
    // Here PROBE turns the table into map entries: PROBE(unlink, "unlink", { ... }) becomes
    // {"path_probe_unlink", "unlink"}. The body falls into the variadic part and is dropped, so
    // nothing in it is compiled here. The key has to equal the name of the target the probe is
    // built as, since the lookup below goes by target.
    const QMap<QString, QString> probes = {
#define PROBE(name, call, ...) {"path_probe_" #name, call},
#include "tests/common/path_call_probes.h"
#undef PROBE
    };
    const auto objects = pathcalls::objectFiles(QUORVA_PATH_PROBES, QUORVA_SOURCE_DIR);
    // A probe in the table without an object would otherwise go untested in silence, because the
    // loop below runs over the objects and not over the table.
    ASSERT_EQ(objects.size(), probes.size());
    QStringList files;
    for (const auto& o : objects)
        files << o.object;
    QString error;
    const auto calls = pathcalls::pathCalls(files, &error);
    ASSERT_TRUE(calls) << error.toStdString();
    for (const auto& o : objects) {
        // Adds the target to any failure in this round; the last check prints only the calls,
        // which would not tell which probe failed.
        SCOPED_TRACE(o.target.toStdString());
        // An unknown target has to stop the test here. On a const map, [] gives an empty string
        // for a missing key, and the next check would then report a call as unseen when it is the
        // name that does not match.
        ASSERT_TRUE(probes.contains(o.target));
        QStringList names;
        for (const QString& call : calls->value(o.object))
            names << pathcalls::callName(call);
        // Looks for the expected call among those found and does not ask for it alone, since a
        // probe may need others to get there: the one for dlsym calls dlopen first, and the one
        // for opendir also closes the folder.
        EXPECT_TRUE(names.contains(probes[o.target])) << names.join(", ").toStdString();
    }
}
