// The windows that copy, move or convert the found set, with a damaged document in the middle of
// three: none writes half of it. The damaged document stays as it was where it was, nothing of it
// is exported, the window names it and says why, goes on with the others and ends saying how many
// it refused; the same set sound goes whole. A file whose pages are whole before a 3 GB hole is a
// whole document (only its pages are read), as it is to the jobs.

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
    }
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
        const bool whole = !d.fault || *d.fault == Fault::Sparse3GB;
        for (const auto& window : windows) {
            const std::string damage = d.fault ? damaged::kindOf(*d.fault).name : "sound";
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
