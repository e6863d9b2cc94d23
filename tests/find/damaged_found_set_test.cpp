// The windows that copy, move or convert the found set, with a damaged document in the middle of
// three: none writes half of it. The damaged document stays as it was where it was, nothing of it
// is exported, the window names it and says why, goes on with the others and ends saying how many
// it refused; the same set sound goes whole. A file whose pages are whole before a 3 GB hole is a
// whole document (only its pages are read), as it is to the jobs. A conversion removes no source
// that changed after it was read.

#include "tests/find/found_set_fixture.h"
#include "tests/support/damaged_documents.h"
#include "tests/support/scripted_prompter.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "find/frm_export.h"
#include "find/frm_move.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <optional>

using damaged::Fault;

class DamagedFoundSet : public FoundSetTest {
protected:
    void prepare() override
    {
        FoundSetTest::prepare();
        m_old = m_inst.path("Old Place");
        m_new = m_inst.path("New Place");
        m_out = m_inst.path("Export");
        QDir().mkpath(m_old);
        QDir().mkpath(m_new);
    }
    frmMove* openMove(const QString& target);
    QString m_old, m_new, m_out;
};
// One engine: the windows read the documents the same way on both, and a held delete keeps every
// other write of SQLite waiting (the windows' own test of a delete in progress runs on both).
INSTANTIATE_TEST_SUITE_P(Engines, DamagedFoundSet, ::testing::Values(TestEngine::SQLite), EngineName);

TEST_P(DamagedFoundSet, NoWindowWritesHalfOfItAndTheDamagedDocumentIsNamed)
{
    struct Damage {
        std::optional<Fault> fault;
        Fault kind;
    };
    QList<Damage> damages;
    for (const damaged::Kind& kind : damaged::kinds())
        damages.append(Damage{kind.fault, kind.fault});
    damages.append(Damage{std::nullopt, Fault::GreyLzwStripCut});
    for (Fault twin : damaged::decoderTwins())
        damages.append(Damage{std::nullopt, twin});

    const struct {
        const char* window;
        std::function<void()> run;
    } windows[] = {
        {"Move",
         [this] {
             frmMove* w = open<frmMove>("frmMove");
             w->txtTargetDir->setText(m_new);
             w->cmdMove->click();
         }},
        {"Convert",
         [this] {
             frmMove* w = open<frmMove>("frmMove");
             w->txtTargetDir->clear();   // converted in its own folder, without a question
             w->cmdPDF->click();
         }},
        {"Export",
         [this] {
             auto* w = new frmExport();
             w->txtExportDir->setText(m_out);
             QTest::mouseClick(w->cmdExport, Qt::LeftButton);
             delete QPointer<frmExport>(w).data();
         }},
    };
    for (const Damage& d : damages) {
        const bool pdf = QString(damaged::kindOf(d.kind).extension) == "PDF";
        const bool whole = !d.fault || *d.fault == Fault::Sparse3GB || damaged::kindOf(*d.fault).sound;
        for (const auto& window : windows) {
            const std::string damage = d.fault ? damaged::kindOf(*d.fault).name : "sound, as " + std::string(damaged::kindOf(d.kind).name);
            SCOPED_TRACE(damage + ", " + window.window);
            const QString name = window.window;
            exec("DELETE FROM [Info]");
            exec("DELETE FROM [Images]");
            for (const QString& folder : {m_old, m_new, m_out}) {
                QDir(folder).removeRecursively();
                QDir().mkpath(folder);
            }
            for (qint32 image : {7, 8, 9}) {
                addStoredDocument(image, m_old);
                QFile::remove(m_old + "/" + trName(image));
                if (pdf)
                    exec("UPDATE [Images] SET [Type] = 'P' WHERE [Image #] = ?", {image});
                const QString path = m_old + "/" + damaged::storedName(image, d.kind);
                ASSERT_TRUE(image == 8 && d.fault ? damaged::write(*d.fault, path) : damaged::writeSound(d.kind, path));
            }
            const QString eight = damaged::storedName(8, d.kind);
            const QByteArray before = d.fault == Fault::Sparse3GB ? QByteArray() : Installation::readFile(m_old + "/" + eight);
            mdlCommon::PutIni(g.IniFile, "Info", "EmailFiles", "");
            ScriptedPrompter boxes;
            boxes.allowDefaults();
            window.run();
            settle();
            QStringList texts;
            for (const ui::Box& box : boxes.seen())
                texts << box.text;
            if (!g.StatusMessage.isEmpty() && g.StatusMessage != "OK")
                texts << g.StatusMessage;
            g.StatusMessage.clear();
            mdlDataAccess::CloseConnection();
            const QString said = texts.join(" | ");

            // Where each document's file is once the window has done its work with it: a PDF is
            // not converted again.
            const auto done = [&](qint32 image) {
                if (name == "Export")
                    return filesIn(m_out).contains(damaged::storedName(image, d.kind));
                if (name == "Move")
                    return filesIn(m_new).contains(damaged::storedName(image, d.kind));
                return filesIn(m_old).contains(trName(image, "PDF"))
                       && (pdf || !filesIn(m_old).contains(damaged::storedName(image, d.kind)));
            };
            for (qint32 image : {7, 9})
                EXPECT_TRUE(done(image)) << image << ": " << said.toStdString();
            if (whole || (pdf && name == "Convert")) {
                EXPECT_EQ(said, "");
                EXPECT_TRUE(done(8)) << filesIn(m_old).join(" ").toStdString();
                QDir(m_new).removeRecursively();   // a moved or exported sparse file is written whole
                QDir(m_out).removeRecursively();
                QFile::remove(m_old + "/" + eight);
                continue;
            }
            EXPECT_TRUE(said.contains(eight) && said.contains("image number 8")) << said.toStdString();
            EXPECT_TRUE(said.contains("1 document could not be read whole")) << said.toStdString();
            // Document 8 as it was, where it was; nothing of it anywhere else.
            EXPECT_TRUE(filesIn(m_old).contains(eight)) << filesIn(m_old).join(" ").toStdString();
            if (!before.isEmpty())
                EXPECT_TRUE(Installation::readFile(m_old + "/" + eight) == before) << "document 8 changed";
            EXPECT_TRUE(imageRow(8).startsWith(m_old + "|")) << imageRow(8).toStdString();
            for (const QString& folder : {m_new, m_out})
                for (const QString& file : filesIn(folder))
                    EXPECT_FALSE(file.contains("000008")) << (folder + "/" + file).toStdString();
            if (!pdf && name == "Convert")
                EXPECT_FALSE(filesIn(m_old).contains(trName(8, "PDF"))) << "a converted copy of what could not be read";
        }
    }
}

frmMove* DamagedFoundSet::openMove(const QString& target)
{
    frmMove* w = open<frmMove>("frmMove");
    w->txtTargetDir->setText(target);
    return w;
}

// A document whose original copy does not read whole is not moved: it stays where it was with
// its original, named, and the run goes on with the next one, which moves with its original.
TEST_P(DamagedFoundSet, AMoveLeavesADocumentWithADamagedOriginalWhereItWas)
{
    addStoredDocument(1, m_old, 1, true, 3);
    addStoredDocument(2, m_old, 1, true);
    QFile broken(m_old + "/" + orName(1));   // the third page's directory cut off
    ASSERT_TRUE(broken.open(QIODevice::ReadWrite));
    ASSERT_TRUE(broken.resize(broken.size() / 2));
    broken.close();
    const QString row1 = imageRow(1);

    ScriptedPrompter boxes;
    boxes.allowDefaults();
    openMove(m_new)->cmdMove->click();
    settle();
    QStringList texts;
    for (const ui::Box& box : boxes.seen())
        texts << box.text;
    EXPECT_TRUE(texts.join(" | ").contains(orName(1)) && texts.join(" | ").contains("1 document could not be read whole"))
        << texts.join(" | ").toStdString();
    EXPECT_EQ(imageRow(1), row1);
    EXPECT_EQ(filesIn(m_old), QStringList({orName(1), trName(1)}));
    EXPECT_EQ(filesIn(m_new), QStringList({orName(2), trName(2)}));
}

// A page appended to a document on another workstation while it is converted is not lost with
// its source: the source, written to since it was converted, stays.
TEST_P(DamagedFoundSet, ConvertKeepsASourceWrittenToWhileItWasConverted)
{
    addStoredDocument(1, m_old, 1, true, 2);
    const QString source = m_old + "/" + trName(1);
    frmMove::rowMovedHook() = [&](qint32) {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray(4096, '\0'));   // stands for a page written in place
    };
    const auto unhook = qScopeGuard([] { frmMove::rowMovedHook() = nullptr; });
    ScriptedPrompter boxes;
    boxes.queue(ui::vbNo);   // converted in its own folder
    openMove(m_new)->cmdPDF->click();
    settle();
    EXPECT_EQ(imageRow(1), m_old + "||P");
    EXPECT_EQ(filesIn(m_old), QStringList({orName(1, "PDF"), trName(1, "PDF"), trName(1)}));
}
