/*
 * Asks for a folder through the prompter and accepts only one that exists. GetDirectory feeds a
 * text box's content in as the start folder and writes back a non-empty answer.
 */
#include "common/folder_browser.h"
#include "common/error_frame.h"
#include "common/process_state.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

using mdlCommon::Procedure;

namespace mdlBrowse {

QString BrowseDirectoryPath(QWidget* owner, const QString& startFolder, const QString& title)
{
    QString result;
    Procedure p("BrowseDirectoryPath");
    p.run([&] {
        g.BrowseStartFolder = startFolder;
        // The QPointer turns null if the widget is destroyed while the dialog is open, so the
        // focus is not given to a dead widget.
        QPointer<QWidget> focused = QApplication::focusWidget();
        QString chosen = ui::BrowseForFolder(title, startFolder);
        if (focused)
            focused->setFocus();
        while (chosen.size() > 1 && (chosen.endsWith('/') || chosen.endsWith('\\')))
            chosen.chop(1);
        // Only a folder of the file system is an answer.
        if (!chosen.isEmpty() && QFileInfo(chosen).isDir())
            result = chosen;
    });
    return result;
}

void GetDirectory(QWidget* owner, QLineEdit* textBox, const QString& title)
{
    Procedure p("GetDirectory");
    p.run([&] {
        if (!textBox)
            throw RunError(91);
        // A failure in there is shown by its own boundary and comes back as "", so the box keeps
        // its text.
        const QString chosen = BrowseDirectoryPath(owner, textBox->text(), title);
        if (!chosen.isEmpty())
            textBox->setText(chosen);
    });
}

} // namespace mdlBrowse
