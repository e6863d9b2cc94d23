// The run over the found set that the Delete and Move windows share.

#include "find/workers.h"
#include "find/document_files.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "database/document_lists.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

namespace find {

FoundSetWindow::FoundSetWindow(QWidget* owner, const QString& name)
    : QWidget(owner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint),
      lstImages(new QListWidget(this)),
      cmdCancel(new QPushButton(this)),
      prgRun(new QProgressBar(this))
{
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose);
    lstImages->setObjectName("lstImages");
    lstImages->setSortingEnabled(true);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setText("&Cancel");
    cmdCancel->setAutoDefault(false);
    prgRun->setObjectName("prgRun");
    prgRun->setTextVisible(true);
    prgRun->hide();
    connect(cmdCancel, &QPushButton::clicked, this, &FoundSetWindow::cmdCancel_Click);
    connect(lstImages, &QListWidget::itemClicked, this, &FoundSetWindow::lstImages_Click);
}

void FoundSetWindow::Form_Load()
{
    mdlCommon::Procedure p("Form_Load", {objectName()});
    p.run([&] {
        m_cancelled = false;
        m_busy = false;
        mdlDataAccess::LoadImages(lstImages, g.FindCriteria, false);
        using mdlDataAccess::ListedImageNumber;
        for (int row = lstImages->count() - 1; row > 0; --row)
            if (ListedImageNumber(lstImages->item(row)) == ListedImageNumber(lstImages->item(row - 1)))
                delete lstImages->takeItem(row);
    });
}

void FoundSetWindow::cmdCancel_Click()
{
    if (!m_busy)
        close();
    m_cancelled = true;
}

void FoundSetWindow::lstImages_Click()
{
    if (lstImages->currentItem())
        lstImages->clearSelection();
}

void FoundSetWindow::closeEvent(QCloseEvent* e)
{
    if (m_busy) {
        // The close box during a run: the run stops after the document in hand and closes us.
        m_cancelled = true;
        e->ignore();
        return;
    }
    e->accept();
}

void FoundSetWindow::setBusy(bool busy)
{
    m_busy = busy;
    for (QPushButton* b : m_actions)
        b->setEnabled(!busy);
    prgRun->setVisible(busy);
}

void FoundSetWindow::RunOver(const std::function<Step(qint32)>& handle, bool eventsBefore)
{
    const int n = lstImages->count();
    m_ignoreMissing = false;
    setBusy(true);
    // Busy ends however the run ends, a failure thrown to the caller's boundary included.
    struct Idle {
        FoundSetWindow* w;
        ~Idle() { w->setBusy(false); }
    } idle{this};
    prgRun->setRange(0, n);
    prgRun->setValue(0);
    Step ended = Step::Next;
    for (int i = 0; i < n && lstImages->count() > 0; ++i) {
        if (eventsBefore)
            QApplication::processEvents();
        prgRun->setFormat(QString("%1 of %2").arg(i + 1).arg(n));
        ended = handle(mdlDataAccess::ListedImageNumber(lstImages->item(0)));
        if (ended == Step::Fail)
            break;
        delete lstImages->takeItem(0);
        prgRun->setValue(i + 1);
        if (ended == Step::End)
            break;
        QApplication::processEvents();
        if (m_cancelled)
            break;
    }
    setBusy(false);
    if (ended != Step::Fail)
        close();   // the window stays only after a failure, with the documents not yet handled
}

FoundSetWindow::Step FoundSetWindow::MissingFile(const QString& path, const QString& retryLine)
{
    if (m_ignoreMissing)
        return Step::Next;
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting)
        QApplication::restoreOverrideCursor();
    const QString text = "Warning: " + path + " does not exist!\rClick:\r" + retryLine +
                         "\r  'IGNORE' to ignore any more errors\r  'ABORT' to stop";
    const int answer = mdlCommon::MsgBox(text, ui::vbCritical | ui::vbAbortRetryIgnore, "File does not exist!");
    if (answer == ui::vbAbort)
        return Step::End;
    if (answer == ui::vbIgnore)
        m_ignoreMissing = true;
    if (waiting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    return Step::Next;
}

void FoundSetWindow::CopyFailed(const QString& target, const QString& description)
{
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    // A copy goes through a temporary sibling, so no partial file ever stands at the target; a
    // file there now is the one that stood there before and stays.
    Q_UNUSED(target);
    mdlCommon::MsgBox("Error: " + description + "\rThe remaining files cannot be copied to the disk.",
                      ui::vbCritical | ui::vbOKOnly, "Error moving file!");
}

} // namespace find
