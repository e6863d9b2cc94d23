// An import beside another process at the same numbers: a second import of the same export file,
// a delete of the number being imported, a delete killed halfway and settled by the next import,
// and an original copy a killed delete left behind.

#include "tests/batch/import_file_fixture.h"
#include "import_fixture.h"
#include "batch/frm_import.h"
#include "batch/import_store.h"
#include "find/export_file.h"
#include "find/frm_export.h"
#include "common/criteria.h"
#include "common/image_names.h"
#include "common/long_run.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "database/image_moves.h"
#include "database/images.h"
#include "database/info_entries.h"
#include "database/records.h"
#include "platform/sys/work_files.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_prompter.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QScopeGuard>
#include <QTest>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace mdlDataAccess;

// Two workstations import the same export file: the second starts once the first's files are in
// place and while its rows wait for their commit. The database decides who owns each number
// before any file under it is touched: the first's documents stay whole, files included, and the
// second stores none of them and says so.
TEST_P(ImportFileTest, ASecondImportOfTheSameNumbersLeavesTheFirstsDocumentsWhole)
{
    QByteArray file;
    for (int n = 1; n <= 3; ++n)
        exported(n, file);
    MakeDocument(m_export + "/OR000002.TIF");
    writeExport(file);
    mdlDataAccess::EndConnection();   // the first import, in a process of its own, opens its own
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Its commit waits long enough for the second import to reach every document.
        importstore::Group::commitHook() = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        QPointer<frmImport> first = runImport();
        ::_exit(first->txtStatus->text() == "Importing finished: 3 imported, 0 skipped, 0 failed" ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(m_data + "/TR000003.TIF") && waited.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(QFile::exists(m_data + "/TR000003.TIF"));
    ScriptedPrompter boxes;
    boxes.queue(ui::vbIgnore);
    QPointer<frmImport> w = runImport();
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first import did not store all three";
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Can't Add");
    EXPECT_TRUE(boxes.seen()[0].text.contains("Image number 1 is already on file.")) << boxes.seen()[0].text.toStdString();
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 0 imported, 3 skipped, 0 failed");
    EXPECT_EQ(storedNumbers(), QList<int>({1, 2, 3}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Info]"), 3);
    for (const char* name : {"TR000001.TIF", "TR000002.TIF", "TR000003.TIF", "OR000002.TIF"})
        EXPECT_EQ(Bytes(m_data + "/" + name), Bytes(m_export + "/" + name)) << name;
}

// An original copy left in the data folder under the name of a document that comes without one
// (a delete of the old version killed halfway) goes when the document is stored, in a run of many
// documents as for one alone: the viewer would show it as this document's original.
TEST_P(ImportFileTest, ALeftOriginalGoesWithTheDocumentThatHasNone)
{
    QByteArray file;
    for (int n = 1; n <= 3; ++n)
        exported(n, file);
    MakeDocument(m_export + "/OR000003.TIF", 2);
    writeExport(file);
    for (const char* left : {"OR000002.TIF", "OR000003.TIF"})
        MakeDocument(m_data + "/" + left, 5);
    ScriptedPrompter boxes;
    QPointer<frmImport> w = runImport();
    EXPECT_EQ(w->txtStatus->text(), "Importing finished: 3 imported, 0 skipped, 0 failed");
    EXPECT_FALSE(QFile::exists(m_data + "/OR000002.TIF"));
    EXPECT_EQ(Bytes(m_data + "/OR000003.TIF"), Bytes(m_export + "/OR000003.TIF"));
    EXPECT_FALSE(QFile::exists(m_data + "/OR000001.TIF"));
}

// A document deleted while an import brings in a document of its number, each in a process of its
// own, the one that comes first paused between its steps while the other goes on: whichever comes
// first, every row that stays has its own file, and a document imported is stored whole.
TEST_P(ImportFileTest, ADeleteAndAnImportOfOneNumberLeaveEveryRowItsFile)
{
    QByteArray file;
    exported(8, file);
    writeExport(file);
    const QString imported = m_export + "/TR000008.TIF", stored = m_data + "/TR000008.TIF";
    for (const bool deleteFirst : {true, false}) {
        SCOPED_TRACE(deleteFirst ? "the delete first" : "the import first");
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        for (const QString& name : QDir(m_data).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_data + "/" + name);
        if (deleteFirst) {
            // The document the delete is for, with an original copy.
            addImage(8, m_data);
            addEntry("OLD", "P", " ", " ", " ", "2014-05-01 00:00:00", 8);
            MakeDocument(stored, 3);
            MakeDocument(m_data + "/OR000008.TIF", 3);
        }
        mdlDataAccess::EndConnection();   // each process opens its own
        ChildProcess first([&](ChildProcess& me) {
            if (deleteFirst) {
                DocumentDeletionHook() = [&](const QString& step) {
                    if (step == "Rows deleted") {
                        me.tell('p');
                        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                    }
                };
                return DeleteDocument(8, false, false) == DocumentDeletion::Deleted ? 0 : 1;
            }
            importstore::Group::commitHook() = [&] {
                me.tell('p');
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            };
            ScriptedPrompter boxes;
            boxes.allowDefaults();
            QPointer<frmImport> w = runImport();
            return w->txtStatus->text() == "Importing finished: 1 imported, 0 skipped, 0 failed" ? 0 : 1;
        });
        ASSERT_EQ(first.heard(), 'p');
        if (deleteFirst) {
            ScriptedPrompter boxes;
            boxes.allowDefaults();
            QPointer<frmImport> w = runImport();
            EXPECT_EQ(w->txtStatus->text(), "Importing finished: 1 imported, 0 skipped, 0 failed");
            delete w.data();
        } else {
            EXPECT_NE(DeleteDocument(8, false, false), DocumentDeletion::Failed);
        }
        EXPECT_EQ(first.exitCode(), 0);
        for (const int n : storedNumbers()) {
            ASSERT_EQ(n, 8);
            EXPECT_EQ(Bytes(stored), Bytes(imported)) << "the imported document's file";
            EXPECT_FALSE(QFile::exists(m_data + "/OR000008.TIF")) << "it has no original copy";
            EXPECT_EQ(rows("SELECT [Heat #] FROM [Info]"), QList<QVariantList>{{"H"}});
        }
        if (deleteFirst)
            EXPECT_EQ(storedNumbers(), QList<int>{8}) << "the import comes after the delete";
    }
}

// A delete killed once it has set the document's files aside, before its commit and after it: the
// next import into the folder (another document) puts the files back where the rows stand and
// removes them where the rows are gone. A file put under the document's name meanwhile keeps it,
// and the set-aside file stays beside it.
TEST_P(ImportFileTest, AKilledDeleteIsSettledByTheNextImport)
{
    QByteArray file;
    exported(3, file);
    writeExport(file);
    const auto clock = qScopeGuard([] { sys::setCleanUpClock(std::nullopt); });
    qint64 later = qint64(std::time(nullptr));
    for (const QString step : {"Set aside", "Committed", "Set aside, a file under the name"}) {
        SCOPED_TRACE(step.toStdString());
        const bool committed = step == "Committed", taken = step.contains("under the name");
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        for (const QString& name : QDir(m_data).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_data + "/" + name);
        addImage(8, m_data);
        addEntry("OLD", "P", " ", " ", " ", "2014-05-01 00:00:00", 8);
        MakeDocument(m_data + "/TR000008.TIF", 3);
        MakeDocument(m_data + "/OR000008.TIF", 2);
        const QByteArray document = Bytes(m_data + "/TR000008.TIF"), original = Bytes(m_data + "/OR000008.TIF");
        mdlDataAccess::EndConnection();   // the child opens its own
        ChildProcess killed([&](ChildProcess&) {
            DocumentDeletionHook() = [&](const QString& at) {
                if (step.startsWith(at))
                    ::raise(SIGKILL);
            };
            DeleteDocument(8, false, false);
            return 0;
        });
        killed.exitCode();
        ASSERT_EQ(storedNumbers(), committed ? QList<int>{} : QList<int>{8});
        ASSERT_FALSE(QFile::exists(m_data + "/TR000008.TIF"));
        if (taken)
            WriteBytes(m_data + "/TR000008.TIF", "another file");

        later += 2 * 60 * 60;   // a run an hour after this process's last reads the folder again
        sys::setCleanUpClock(later);
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        QPointer<frmImport> w = runImport();
        EXPECT_EQ(w->txtStatus->text(), "Importing finished: 1 imported, 0 skipped, 0 failed");
        delete w.data();
        EXPECT_EQ(storedNumbers(), committed ? QList<int>{3} : QList<int>({3, 8}));
        const QStringList listing = QDir(m_data).entryList(QDir::Files | QDir::Hidden);
        if (committed) {
            EXPECT_FALSE(QFile::exists(m_data + "/TR000008.TIF")) << listing.join(", ").toStdString();
            EXPECT_FALSE(QFile::exists(m_data + "/OR000008.TIF")) << listing.join(", ").toStdString();
        } else {
            EXPECT_EQ(Bytes(m_data + "/TR000008.TIF"), taken ? QByteArray("another file") : document)
                << listing.join(", ").toStdString();
            EXPECT_EQ(Bytes(m_data + "/OR000008.TIF"), original) << listing.join(", ").toStdString();
        }
        QStringList aside;
        for (const QString& entry : listing)
            if (entry.contains("000008.TIF") && entry.startsWith(".quorva~") && !entry.endsWith("~lock"))
                aside << m_data + "/" + entry;
        if (taken) {
            ASSERT_EQ(aside.size(), 1) << listing.join(", ").toStdString();
            EXPECT_EQ(Bytes(aside[0]), document);
        } else {
            EXPECT_TRUE(aside.isEmpty()) << aside.join(", ").toStdString();
        }
    }
}

// Variants of a killed delete the settling must tell apart. A delete of document 8 in the folder
// `folder` is killed after it set the files aside (and, for some, after its commit); the next
// import into the data folder settles what it left:
//  - a document filed in a folder other than the data folder (moved there): its row stands, so
//    its file must be back under its name, or the row names a file that is nowhere to be seen;
//  - a committed delete after which number 8 came back as another document (a PDF, or a TIF in
//    another folder): the set-aside file is the gone document's, and must not come back as a
//    TR000008.TIF that no row names.
TEST_P(ImportFileTest, AKilledDeleteIsSettledOnlyForTheRowThatOwnedItsFile)
{
    QByteArray file;
    exported(3, file);
    writeExport(file);
    const auto clock = qScopeGuard([] { sys::setCleanUpClock(std::nullopt); });
    qint64 later = qint64(std::time(nullptr));
    const QString elsewhere = m_inst.path("elsewhere");
    QDir().mkpath(elsewhere);
    struct Case {
        const char* name;
        bool inElsewhere;     // the deleted document was filed away from the data folder
        const char* killAt;   // the delete's step at which it is killed
        const char* reType;   // "" or the type of the document stored under number 8 afterwards
        bool reElsewhere;     // ... and whether it is stored away from the data folder
    };
    const Case cases[] = {
        {"row stands, filed elsewhere", true, "Set aside", "", false},
        {"number 8 re-made as a PDF", false, "Committed", "P", false},
        {"number 8 re-made as a TIF elsewhere", false, "Committed", "4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM [Info]");
        exec("DELETE FROM [Images]");
        for (const QString& dir : {m_data, elsewhere})
            for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(dir + "/" + name);
        const QString folder = c.inElsewhere ? elsewhere : m_data;
        addImage(8, folder);
        addEntry("OLD", "P", " ", " ", " ", "2014-05-01 00:00:00", 8);
        MakeDocument(folder + "/TR000008.TIF", 3);
        const QByteArray document = Bytes(folder + "/TR000008.TIF");
        mdlDataAccess::EndConnection();   // the child opens its own
        const QString killAt = c.killAt;
        ChildProcess killed([&](ChildProcess&) {
            DocumentDeletionHook() = [&](const QString& at) {
                if (at == killAt)
                    ::raise(SIGKILL);
            };
            DeleteDocument(8, false, false);
            return 0;
        });
        killed.exitCode();
        ASSERT_FALSE(QFile::exists(folder + "/TR000008.TIF"));
        const QString reFolder = c.reElsewhere ? elsewhere : m_data;
        if (*c.reType) {
            // Another workstation stores a new document 8 before anyone settles the old one.
            addImage(8, reFolder, c.reType);
            addEntry("NEW", "P", " ", " ", " ", "2014-06-01 00:00:00", 8);
            MakeDocument(reFolder + (QString(c.reType) == "P" ? "/TR000008.PDF" : "/TR000008.TIF"), 1);
        }
        mdlDataAccess::EndConnection();

        later += 2 * 60 * 60;   // a run an hour after this process's last reads the folders again
        sys::setCleanUpClock(later);
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        QPointer<frmImport> w = runImport();
        delete w.data();
        const QStringList listing = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        if (!*c.reType) {
            EXPECT_EQ(Bytes(folder + "/TR000008.TIF"), document) << listing.join(", ").toStdString();
        } else {
            // The gone document's file is no document of the new row: it is not put back.
            if (reFolder != m_data || QString(c.reType) == "P")
                EXPECT_FALSE(QFile::exists(m_data + "/TR000008.TIF")) << listing.join(", ").toStdString();
        }
    }
}
