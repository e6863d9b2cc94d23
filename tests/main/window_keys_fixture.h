#pragma once
// The fixture of the main program's key and focus tests: the program started on a fresh
// installation, its windows opened by name as their menus and buttons open them.

#include "common/form_registry.h"
#include "common/window_keys.h"
#include "main/mdi_main.h"
#include "main/mdl_quorva.h"
#include "tests/main/main_window_fixture.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>
#include <gtest/gtest.h>

// The main program on a fresh installation with one stored document, image 1 ("H1", "P1"), the
// current document.
class MainProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_boxes.allowDefaults();   // what the windows ask on an empty installation is not the point
        m_boxes.queue(ui::vbOK);   // initialise the settings of the first run
        mdlCommon::UseProgramKeys();   // as the program does when it starts its windows
        ASSERT_TRUE(mdlQuorva::Main(""));
        StoreOneDocument(m_inst);
    }
    void TearDown() override
    {
        delete mdiMain::instance();
        QCoreApplication::processEvents();
    }

    // Opens a window by its name as its menu or button does, lets it take the focus and returns it.
    QWidget* open(const QString& name)
    {
        QWidget* w = mdlCommon::CreateForm(name);
        if (!w)
            return nullptr;
        w->show();
        activate(w);
        return w;
    }
    static void activate(QWidget* w)
    {
        QApplication::setActiveWindow(w->window());
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            sub->mdiArea()->setActiveSubWindow(sub);
        QCoreApplication::processEvents();
    }

    // The shown window of that name, top-level or in the workspace.
    static QWidget* shownWindow(const QString& name)
    {
        const auto all = QApplication::allWidgets();
        for (QWidget* w : all)
            if (w->objectName() == name && w->isVisible())
                return w;
        return nullptr;
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    Installation m_inst;
    ScriptedPrompter m_boxes;
};
