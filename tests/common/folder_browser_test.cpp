/*
 * Runs the folder dialog with scripted answers and checks what reaches the text field.
 * GetDirectory starts from the field's text, which it also leaves in g.BrowseStartFolder, and
 * writes back only an answer that is an existing folder. BrowseDirectoryPath returns the chosen
 * path instead of filling a field.
 */
#include "common/folder_browser.h"
#include "common/process_state.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace mdlBrowse;

TEST(FolderBrowser, ChoosingCancellingAndNoFolder)
{
    Installation inst;
    inst.writeFile("export/readme.txt", "x");
    const QString folder = inst.path("export");

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* txtExport = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(txtExport);
    layout->addWidget(other);
    window.show();
    // Qt reports a focus widget only for the active window, so without this the focus check would
    // see null.
    QApplication::setActiveWindow(&window);

    // An empty result means the field keeps its text. A trailing slash is dropped, except for "/",
    // which would otherwise become empty.
    const struct { std::optional<QString> answer; QString result; } cases[] = {
        {folder, folder},
        {folder + "/", folder},
        {QString("/"), "/"},
        {std::nullopt, ""},                          // cancelled
        {inst.path("export/readme.txt"), ""},        // no folder
        {inst.path("nowhere"), ""},
    };
    for (const auto& c : cases) {
        // Puts the focus outside the field being filled, so that its return can be seen.
        other->setFocus();
        txtExport->setText("/start/here");
        ScriptedPrompter boxes;
        if (c.answer)
            boxes.queueText(*c.answer);
        else
            boxes.queue(ui::vbCancel);
        GetDirectory(&window, txtExport, "Current Export Directory");
        EXPECT_EQ(txtExport->text(), c.result.isEmpty() ? QString("/start/here") : c.result);
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].kind, ui::BoxKind::Folder);
        EXPECT_EQ(boxes.seen()[0].title, "Current Export Directory");
        EXPECT_EQ(boxes.seen()[0].defaultText, "/start/here");
        EXPECT_EQ(g.BrowseStartFolder, "/start/here");
        EXPECT_EQ(QApplication::focusWidget(), other) << "the focus comes back";
    }

    ScriptedPrompter boxes;
    boxes.queueText(folder);
    EXPECT_EQ(BrowseDirectoryPath(&window, "", "Image Directory"), folder);
}
