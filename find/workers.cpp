// The run over the found set that the Delete, Move and Export windows share.

#include "find/workers.h"
#include "find/document_files.h"
#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/long_run.h"
#include "common/process_state.h"
#include "common/window_keys.h"
#include "database/document_lists.h"
#include "database/document_place.h"
#include "database/images.h"
#include "common/damaged_document.h"
#include "platform/sys/paths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

namespace find {

namespace {

// Shows a box of a run without the run's hourglass, which comes back after it.
void WithoutHourglass(const std::function<void()>& box)
{
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting)
        QApplication::restoreOverrideCursor();
    box();
    if (waiting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TellDuringRun(const QString& text, const QString& title)
{
    WithoutHourglass([&] { mdlCommon::MsgBox(text, ui::vbExclamation | ui::vbOKOnly, title); });
}

} // namespace

FoundSetWindow::FoundSetWindow(QWidget* owner, const QString& name)
    : QWidget(owner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint),
      lstImages(new QListWidget(this)),
      cmdCancel(new QPushButton(this)),
      prgRun(new QProgressBar(this))
{
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose);
    lstImages->setObjectName("lstImages");
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setText("&Cancel");
    cmdCancel->setAutoDefault(false);
    prgRun->setObjectName("prgRun");
    prgRun->setTextVisible(true);
    prgRun->setFormat("%v of %m");
    prgRun->hide();
    connect(cmdCancel, &QPushButton::clicked, this, &FoundSetWindow::cmdCancel_Click);
    mdlCommon::UseDialogKeys(this, cmdCancel);
    connect(lstImages, &QListWidget::itemClicked, this, &FoundSetWindow::lstImages_Click);
}

void FoundSetWindow::Form_Load(const std::function<void()>& first)
{
    mdlCommon::Procedure p("Form_Load", {objectName()});
    p.run([&] {
        if (first)
            first();
        m_cancelled = false;
        m_busy = false;
        mdlDataAccess::LoadImages(lstImages, g.FindCriteria, false);
        // The rows come in ascending number, each once; they are sorted and a repeated number
        // dropped only where that does not hold (a sorted insert of each row costs more).
        using mdlDataAccess::ListedImageNumber;
        bool ascending = true;
        for (int i = 1, n = lstImages->count(); i < n && ascending; ++i)
            ascending = ListedImageNumber(lstImages->item(i - 1)) < ListedImageNumber(lstImages->item(i));
        if (!ascending) {
            lstImages->sortItems();
            for (int i = lstImages->count() - 1; i > 0; --i)
                if (ListedImageNumber(lstImages->item(i)) == ListedImageNumber(lstImages->item(i - 1)))
                    delete lstImages->takeItem(i);
        }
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
    for (QWidget* b : m_actions)
        b->setEnabled(!busy);
    prgRun->setVisible(busy);
}

void FoundSetWindow::RunOver(const std::function<Step(Documents)>& handle, const std::function<void(Step)>& finish)
{
    // The numbers are taken once: the steps never read the list, whose rows leave it in batches.
    QList<qint32> numbers;
    numbers.reserve(lstImages->count());
    for (int row = 0; row < lstImages->count(); ++row)
        numbers << mdlDataAccess::ListedImageNumber(lstImages->item(row));
    const Documents documents(numbers.constData(), size_t(numbers.size()));
    m_ignoreMissing = false;
    m_refused = 0;
    setBusy(true);
    // Busy ends however the run ends, a failure thrown to the caller's boundary included; the
    // list then keeps the document in hand and those after it.
    qsizetype handled = 0, dropped = 0;
    const std::function<void()> dropHandled = [&] {
        if (handled > dropped)
            lstImages->model()->removeRows(0, int(handled - dropped));
        dropped = handled;
    };
    struct Idle {
        FoundSetWindow* w;
        const std::function<void()>& dropHandled;
        ~Idle()
        {
            dropHandled();
            w->setBusy(false);
        }
    } idle{this, dropHandled};
    LongRun run(prgRun, {}, int(documents.size()), m_cancelled);
    QElapsedTimer sinceDropped;   // the rows go when the events run (the same pace as LongRun's)
    Step ended = Step::Next;
    for (size_t i = 0; i < documents.size(); ++i) {
        ended = handle(documents.subspan(i));
        if (ended == Step::Fail)
            break;
        handled = qsizetype(i + 1);
        if (ended == Step::End)
            break;
        if (!sinceDropped.isValid() || sinceDropped.elapsed() >= 25 || LongRun::stepHook())
            dropHandled();
        const bool cancelled = run.stepDone();
        if (dropped == handled)
            sinceDropped.start();
        if (cancelled)
            break;
    }
    dropHandled();
    setBusy(false);
    if (m_refused > 0)
        TellDuringRun(m_refused == 1 ? "1 document could not be read whole and was " + m_refusedNotDone + "."
                                     : QString::number(m_refused) + " documents could not be read whole and were "
                                           + m_refusedNotDone + ".",
                      "Damaged Documents");
    if (finish)
        finish(ended);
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

FoundSetWindow::Step FoundSetWindow::BeingDeleted(qint32 imageNumber)
{
    WithoutHourglass([&] { mdlDataAccess::TellDocumentBeingDeleted(imageNumber, windowTitle()); });
    return Step::Next;
}

bool FoundSetWindow::ReadsWhole(qint32 imageNumber, const QString& path, const QString& notDone)
{
    const QString why = mdlCommon::WhyNotWhole(path);
    if (why.isEmpty())
        return true;
    ++m_refused;
    m_refusedNotDone = notDone;
    TellDuringRun(mdlCommon::NotWholeText(imageNumber, path, why) + "\rIt is " + notDone
                      + "; the run goes on with the other documents.",
                  "Damaged Document");
    return false;
}

FoundSetWindow::Step FoundSetWindow::Refused(qint32 imageNumber, const mdlDataAccess::ImageRead& read)
{
    if (read.beingDeleted())
        return BeingDeleted(imageNumber);
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting)
        QApplication::restoreOverrideCursor();
    mdlCommon::MsgBox(read.busyText() + ".", ui::vbExclamation | ui::vbOKOnly, windowTitle());
    if (waiting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    return Step::Next;
}

void FoundSetWindow::CopyFailed(const QString& target, const QString& description)
{
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    // No partial file stands at the target: a Move copies through a temporary sibling and keeps
    // a file that stood there; an Export takes away what stands there before and after its copy.
    Q_UNUSED(target);
    mdlCommon::MsgBox("Error: " + description + "\rThe remaining files cannot be copied to the disk.",
                      ui::vbCritical | ui::vbOKOnly, "Error moving file!");
}

bool FoundSetWindow::TargetFolderThere(const QString& folder, const QString& title, bool offer)
{
    return mdlCommon::FolderThere(folder, title, offer);
}

} // namespace find
