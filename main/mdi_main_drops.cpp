// Files and mail attachments dropped on the frame or its toolbar go to the batch window.

#include "main/mdi_main.h"
#include "common/error_frame.h"
#include "common/form_registry.h"
#include "main/mdi_main_internal.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMdiSubWindow>
#include <QMetaMethod>

namespace {

mdiMain::DropReader& Reader()
{
    static mdiMain::DropReader reader;
    return reader;
}

} // namespace

void mdiMain::SetDropReader(DropReader reader) { Reader() = std::move(reader); }

// A drop on a child window belongs to that window, not to the frame.
bool mdiMain::dropOnChild(const QPoint& pos) const
{
    for (QWidget* w = childAt(pos); w && w != this; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(w))
            return true;
    return false;
}

void mdiMain::dragEnterEvent(QDragEnterEvent* e)
{
    // Taken wherever the drag comes in, over a child window too: only the widget that took the
    // entry hears the moves that follow, so a drag that came in over a child window (the Find
    // window, say) could not be dropped on the empty workspace after it. The move that follows
    // every entry says whether a drop is possible where the pointer is.
    if (Reader())
        e->acceptProposedAction();
    else
        e->ignore();
}

void mdiMain::dragMoveEvent(QDragMoveEvent* e)
{
    if (Reader() && !dropOnChild(e->position().toPoint()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void mdiMain::dropEvent(QDropEvent* e)
{
    if (!Reader() || dropOnChild(e->position().toPoint())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    MDIForm_OLEDragDrop(e->mimeData());
}

void mdiMain::MDIForm_OLEDragDrop(const QMimeData* data)
{
    mdlCommon::Procedure p("MDIForm_OLEDragDrop", {objectName()});
    p.run([&] {
        bool fromMail = false;
        const QString files = Reader()(data, this, fromMail);
        if (files.isEmpty())
            return;
        // The batch window takes the files; the call opens it when it is not open.
        QWidget* batch = mdiMainParts::OpenForm("frmBatch", m_area);
        if (!batch) {
            batch = mdlCommon::CreateForm("frmBatch");
            if (!batch)
                return;
            batch->show();
        }
        const int index = batch->metaObject()->indexOfMethod("LoadFilesFromOLE(QString,bool)");
        if (index < 0)
            throw RunError(rt::NoSuchMember);
        batch->metaObject()->method(index).invoke(batch, Qt::DirectConnection, Q_ARG(QString, files),
                                                  Q_ARG(bool, fromMail));
    });
}
