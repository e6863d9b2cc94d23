// Moving and converting 1,000 stored 3-page documents between two folders: the Move window's
// runs (database rows included) and its file routines alone, next to `cp` + `rm` of the same
// files and `tiff2pdf` on each file, in the same run. The references' new files are put on the
// disk as ours are (the file and its folder flushed before the run goes on), so that a row
// measures the code and not the disk. Prints documents per second. Goals: 1.5x the reference.
// The window's documents lie in a folder the site's server settings list, as a site's do; every
// row counts the documents it moved or converted, and a row that did fewer than all fails the run.
//
//   foundset [documents]      (default 1000; QT_QPA_PLATFORM=offscreen without a display)

#include "bench/work_done.h"
#include "tests/support/no_frame.h"
#include "find/document_files.h"
#include "find/frm_move.h"
#include "common/program_start.h"
#include "common/child_frame.h"
#include "common/error_frame.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/records.h"
#include "database/schema.h"
#include "database/search_indexes.h"
#include "platform/image/image_document.h"
#include "platform/image/page_canvas.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

// A 3-page letter document at 200 dpi with lines of text on every page (about the size of a
// scanned report).
QString makeSample(const QString& folder)
{
    const QString path = folder + "/sample.TIF";
    img::ImageDocument d;
    for (int page = 0; page < 3; ++page) {
        d.newImage(1700, 2200);
        {
            img::PageCanvas canvas(d);
            QPainter* p = canvas.painter();
            p->setFont(QFont("DejaVu Sans", 28));
            for (int line = 0; line < 40; ++line)
                p->drawText(120, 160 + line * 50,
                            QString("MILL TEST REPORT  heat %1-%2  chemical analysis C 0.%3 Mn 1.%4 Si 0.2")
                                .arg(page)
                                .arg(line)
                                .arg(line * 7 % 90, 2, 10, QChar('0'))
                                .arg(line * 3 % 90, 2, 10, QChar('0')));
            canvas.end();
        }
        d.setAppendImage(page > 0);
        img::ImageAttributes a;
        if (page == 0)
            for (int t = 0; t < 5; ++t)
                a.add(QString("TIFF_TAG_%1").arg(8761 + t), QString("FIELD%1").arg(t));
        d.saveAs(path, &a);
    }
    return path;
}

void fill(const QString& sample, const QString& folder, int count)
{
    QDir().mkpath(folder);
    int made = 0;
    for (int n = 1; n <= count; ++n)
        made += QFile::copy(sample, folder + "/" + mdlCommon::GetImageName(n, QString("4")));
    bench::requireDone("documents made in " + folder, made, count);
}

// The documents of `pattern` in `folder`.
int filesIn(const QString& folder, const QString& pattern)
{
    return int(QDir(folder).entryList({pattern}, QDir::Files).size());
}

bool runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Puts a file a reference tool wrote on the disk with its entry in its folder, as the copy and
// conversion routines put theirs before the new name counts.
void flushOutput(const QString& path)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file < 0 || folder < 0 || ::fsync(file) != 0 || ::fsync(folder) != 0)
        std::fprintf(stderr, "cannot flush %s\n", qPrintable(path));
    ::close(file);
    ::close(folder);
}

double timed(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e9;
}

void report(const char* what, int count, double seconds, double reference)
{
    std::printf("%-44s %7.2f s  %8.1f documents/s", what, seconds, count / seconds);
    if (reference > 0)
        std::printf("  %5.2fx the reference", seconds / reference);
    std::printf("\n");
}

// The database of the window runs: one Images row and one entry per document, in `folder`.
bool makeDatabase(const QString& file, const QString& folder, int count)
{
    g.DatabaseType = "Access";
    g.DatabasePath = file;
    if (!mdlDataAccess::SetConnection() || !mdlDataAccess::CreateSchema())
        return false;
    QSqlDatabase db;
    mdlDataAccess::OpenConnection();
    db = mdlDataAccess::SharedConnection();
    db.transaction();
    QSqlQuery q(db);
    q.prepare("INSERT INTO Images ([Image #], Path, [Path Folded], [Volume ID], [Entry Date], Size, Type) "
              "VALUES (?, ?, ?, ' ', '2014-05-01 00:00:00', ' ', '4')");
    QSqlQuery e(db);
    e.prepare("INSERT INTO Info ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #]) "
              "VALUES ('H', 'P', ' ', ' ', ' ', '2014-05-01 00:00:00', ?)");
    for (int n = 1; n <= count; ++n) {
        q.addBindValue(n);
        q.addBindValue(folder);
        q.addBindValue(mdlDataAccess::SearchFold(folder));
        e.addBindValue(n);
        if (!q.exec() || !e.exec())
            return false;
    }
    db.commit();
    q = QSqlQuery();
    e = QSqlQuery();
    mdlDataAccess::CloseConnection();
    return true;
}

// The Images rows whose folder is `folder` (with or without a separator at its end).
int rowsIn(QString folder)
{
    while (folder.endsWith('/'))
        folder.chop(1);
    mdlDataAccess::OpenConnection();
    int rows = -1;
    {
        QSqlQuery q(mdlDataAccess::SharedConnection());
        q.prepare("SELECT COUNT(*) FROM Images WHERE Path = ? OR Path = ?");
        q.addBindValue(folder);
        q.addBindValue(folder + "/");
        if (q.exec() && q.next())
            rows = q.value(0).toInt();
    }
    mdlDataAccess::CloseConnection();
    return rows;
}

double windowRun(NoFrame& frame, const QString& target, const char* button)
{
    auto* w = new frmMove(frame);
    w->txtTargetDir->setText(target);
    return timed([&] { w->findChild<QPushButton*>(button)->click(); });
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    mdlCommon::InstallProgramPrompter(true);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    QTemporaryDir work;
    const QString root = work.path();
    g.TempDir = root + "/temp";
    g.DataDir = root + "/data";
    g.ServerIniFile = root + "/server.ini";
    QDir().mkpath(g.TempDir);
    QDir().mkpath(g.DataDir);
    const QString sample = makeSample(root);
    std::printf("%d documents of 3 pages, %lld bytes each\n\n", count, QFileInfo(sample).size());

    // Move: cp + rm of each file against the file routines and the window's Move run.
    fill(sample, root + "/ref/a", count);
    QDir().mkpath(root + "/ref/b");
    int done = 0;
    const double reference = timed([&] {
        for (int n = 1; n <= count; ++n) {
            const QString name = mdlCommon::GetImageName(n, QString("4"));
            const bool copied = runTool("cp", {root + "/ref/a/" + name, root + "/ref/b/" + name});
            flushOutput(root + "/ref/b/" + name);
            done += copied && runTool("rm", {root + "/ref/a/" + name});
        }
    });
    report("move: cp + flush + rm (reference)", count, reference, 0);
    bench::requireDone("move: cp + rm, documents moved", done, count);

    fill(sample, root + "/files/a", count);
    QDir().mkpath(root + "/files/b");
    done = 0;
    const double files = timed([&] {
        for (int n = 1; n <= count; ++n) {
            const QString name = mdlCommon::GetImageName(n, QString("4"));
            if (find::CopyStoredDocument(root + "/files/a/" + name, root + "/files/b/" + name))
                done += find::RemoveFile(root + "/files/a/" + name);
        }
    });
    report("move: copy routine + remove", count, files, reference);
    bench::requireDone("move: copy routine + remove, documents moved", done, count);

    NoFrame frame;
    fill(sample, root + "/win/a", count);
    bench::listSiteFolder(root + "/win/a");
    QDir().mkpath(root + "/win/b");
    if (!makeDatabase(root + "/quorva.db", root + "/win/a", count)) {
        std::fprintf(stderr, "the database could not be made\n");
        return 1;
    }
    report("move: Move window run (rows included)", count, windowRun(frame, root + "/win/b", "cmdMove"), reference);
    bench::requireDone("move: Move window, documents moved", filesIn(root + "/win/b", "*.TIF"), count);
    bench::requireDone("move: Move window, documents left behind", filesIn(root + "/win/a", "*.TIF"), 0);
    bench::requireDone("move: Move window, rows of the new folder", rowsIn(root + "/win/b"), count);

    // Convert: tiff2pdf on each file against the conversion routine and the window's run.
    done = 0;
    const double convertReference = timed([&] {
        for (int n = 1; n <= count; ++n) {
            const QString name = mdlCommon::GetImageName(n, QString("4"));
            const QString pdf = root + "/ref/b/" + mdlCommon::GetImageName(n, QString("P"));
            done += runTool("tiff2pdf", {"-o", pdf, root + "/ref/b/" + name});
            flushOutput(pdf);
        }
    });
    report("convert: tiff2pdf + flush (reference)", count, convertReference, 0);
    bench::requireDone("convert: tiff2pdf, documents converted", done, count);
    done = 0;
    const double convertFiles = timed([&] {
        for (int n = 1; n <= count; ++n) {
            const QString name = mdlCommon::GetImageName(n, QString("4"));
            if (find::ConvertStoredDocument(root + "/files/b/" + name,
                                            root + "/files/b/" + mdlCommon::GetImageName(n, QString("P"))))
                done += find::RemoveFile(root + "/files/b/" + name);
        }
    });
    report("convert: conversion routine + remove", count, convertFiles, convertReference);
    bench::requireDone("convert: conversion routine + remove, documents converted", done, count);
    report("convert: Convert window run (rows included)", count, windowRun(frame, QString(), "cmdPDF"),
           convertReference);
    bench::requireDone("convert: Convert window, documents converted", filesIn(root + "/win/b", "*.PDF"), count);
    bench::requireDone("convert: Convert window, documents left unconverted", filesIn(root + "/win/b", "*.TIF"), 0);
    mdlDataAccess::CloseConnection();
    return 0;
}
