// Every window of the main program shows its captions whole in the font the program uses (on
// every page of its tabs, in its grids and in its title bar), and every control whole at the
// size the window opens with.
// With QUORVA_CAPTION_SHOTS naming a folder, each window's picture is written there as well:
//   QUORVA_CAPTION_SHOTS=/tmp/shots main_tests --gtest_filter=Captions.*
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "common/program_start.h"
#include "common/program_defaults.h"
#include "common/settings_file.h"
#include "main/mdi_main.h"
#include "main/mdl_quorva.h"
#include "tests/main/main_window_fixture.h"
#include "tests/support/captions.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

TEST(Captions, EveryWindowOfTheMainProgramShowsItsCaptionsAndControlsWhole)
{
    Installation inst;
    ScriptedPrompter boxes;
    boxes.allowDefaults();   // the windows open on an empty installation; what they ask is not the point
    boxes.queue(ui::vbOK);   // initialise the settings of the first run
    const QFont desktop = QApplication::font();
    mdlCommon::UseProgramFont();
    mdlCommon::KeepWindowsOnScreen();   // as the program starts its windows
    ASSERT_TRUE(mdlQuorva::Main(""));
    StoreOneDocument(inst);   // the chooser and the rescan window open on it
    // every optional row of the output windows shown
    mdlCommon::PutIni(g.IniFile, "Interface", "AddMessage", "True");
    mdlCommon::PutIni(g.IniFile, "Info", "Annotate", "True");
    mdlCommon::PutIni(g.IniFile, "Info", "DefaultPages", "1");
    mdlCommon::PutIni(g.IniFile, "Info", "AskForCopies", "True");
    mdlCommon::GetDefaultsFromQuorvaINI();
    QStringList clipped = ClippedCaptions(mdiMain::instance());
    // QUORVA_CAPTION_SHOTS names a folder for a picture of each window, for a person to look at
    const QString shots = qEnvironmentVariable("QUORVA_CAPTION_SHOTS");
    const QStringList names = mdlCommon::RegisteredFormNames();
    for (const QString& name : names) {
        QPointer<QWidget> w = mdlCommon::CreateForm(name);
        if (!w)
            continue;
        if (name == "frmPrint")
            QMetaObject::invokeMethod(w, "PrintOne", Q_ARG(QString, " "), Q_ARG(QWidget*, nullptr));
        else
            w->show();
        QCoreApplication::processEvents();
        if (w)
            clipped << ClippedOnEveryTab(w) << ClippedTitle(w);
        if (w && !shots.isEmpty())
            w->grab().save(shots + "/" + name + ".png");
        if (w)
            w->close();
        if (w)
            delete w.data();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(clipped.isEmpty()) << clipped.size() << " clipped:\n" << clipped.join('\n').toStdString();
    delete mdiMain::instance();
    QApplication::setFont(desktop);
}
