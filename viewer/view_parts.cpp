// The viewer's pointers, its numbering of mouse buttons, and its page and file routines.

#include "viewer/view_parts.h"
#include "common/form_registry.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/form_routines.h"
#include "common/image_names.h"
#include "common/image_attributes.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/run_error.h"
#include "platform/sys/paths.h"
#include "platform/image/replace_document.h"
#include "platform/door/document_lock.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <algorithm>
#include <functional>

namespace viewer {
namespace {

// A 32 x 32 pointer drawn in black with a white edge; the hot spot at `hot`.
QCursor Pointer(QPoint hot, const std::function<void(QPainter&)>& draw)
{
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The same figure is drawn twice, wide in white and then narrow in black, which leaves about
    // 1.2 pixels of white on each side of a stroke and keeps it visible on dark and light pages.
    // The order matters: white drawn last would cover the black.
    for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 4.0}, std::pair{QColor(Qt::black), 1.6}}) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        draw(p);
    }
    // The painter has to let go of the pixmap before the cursor is made from it.
    p.end();
    return QCursor(pix, hot.x(), hot.y());
}

void Cross(QPainter& p)
{
    // The arms meet at (8, 8), the hot spot given to each pointer that uses this cross; move one
    // and the other must follow.
    p.drawLine(QPointF(2, 8), QPointF(14, 8));
    p.drawLine(QPointF(8, 2), QPointF(8, 14));
}

QHash<QString, QCursor> makeIcons();

} // namespace

QHash<QString, QCursor> PointerIcons()
{
    // drawn once for all viewers
    static const QHash<QString, QCursor> icons = makeIcons();
    // The hash is implicitly shared, so returning it by value does not copy the cursors.
    return icons;
}

namespace {

QHash<QString, QCursor> makeIcons()
{
    QHash<QString, QCursor> icons;
    // The hot spot is the centre of the lens, where the small plus is drawn. The other pointers
    // aim with the cross and carry their picture to its lower right.
    icons.insert("Select", Pointer({11, 11}, [](QPainter& p) {
        p.drawEllipse(QPointF(11, 11), 8, 8);
        p.drawLine(QPointF(17, 17), QPointF(28, 28));
        p.drawLine(QPointF(7, 11), QPointF(15, 11));
        p.drawLine(QPointF(11, 7), QPointF(11, 15));
    }));
    icons.insert("Rect", Pointer({8, 8}, [](QPainter& p) {
        Cross(p);
        p.drawRect(QRectF(14, 14, 14, 10));
    }));
    icons.insert("Stamp", Pointer({8, 8}, [](QPainter& p) {
        Cross(p);
        p.drawRect(QRectF(14, 22, 14, 5));
        p.drawRect(QRectF(18, 13, 6, 9));
    }));
    icons.insert("Text", Pointer({8, 8}, [](QPainter& p) {
        Cross(p);
        p.drawLine(QPointF(15, 14), QPointF(27, 14));
        p.drawLine(QPointF(21, 14), QPointF(21, 28));
    }));
    icons.insert("Line", Pointer({8, 8}, [](QPainter& p) {
        Cross(p);
        p.drawLine(QPointF(14, 14), QPointF(28, 28));
    }));
    return icons;
}

} // namespace

int ButtonNumber(Qt::MouseButtons buttons)
{
    // The values are bits and add up: left and right held together give 3.
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) | (buttons & Qt::MiddleButton ? 4 : 0);
}

int ShiftNumber(Qt::KeyboardModifiers modifiers)
{
    // Built the same way: Shift with Alt gives 5.
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
           | (modifiers & Qt::AltModifier ? 4 : 0);
}

void Check(const img::Status& status)
{
    if (!status.ok())
        throw mdlCommon::ImageRunError(status);
}

void LoadPage(img::ImageDocument& doc, const QString& path, int page)
{
    // A resolution the engine refuses (HighDPI not configured yet) leaves the one it has.
    doc.setPdfResolution(int(mdlCommon::RoundHalfEven(mdlCommon::LeadingNumber(g.HighDPI))));
    // Every page is reduced to two colours here: a PDF page is drawn as one.
    doc.setPdfBiLevel(true);
    Check(doc.open(sys::nativePath(path)));
    if (page > 1)
        Check(doc.setPageNumber(std::min(page, doc.pageCount()) - 1));
    // Comes after the page is selected, so that the colours tested are those of the page to be
    // shown.
    if (doc.imageColors() > 2)
        Check(doc.reduceToBiLevel());
}

void ShowPageOf(img::ImageDocument& doc, const QString& path, int page)
{
    // Compared in native form, the form in which LoadPage() opens the file. An empty path means
    // that nothing is loaded yet.
    if (doc.path().isEmpty() || doc.path() != sys::nativePath(path)) {
        LoadPage(doc, path, page);
        return;
    }
    doc.setPdfBiLevel(true);
    // Limited at both ends: for a four-page file, page 0 shows index 0 and page 9 shows index 3.
    Check(doc.setPageNumber(std::clamp(page, 1, doc.pageCount()) - 1));
    if (doc.imageColors() > 2)
        Check(doc.reduceToBiLevel());
}

void ReplaceDocument(const QString& from, const QString& to, int pages, const sys::DocumentLock* held)
{
    const img::ReplaceResult r = img::replaceDocument(sys::nativePath(from), sys::nativePath(to), pages, held);
    if (r.ok())
        return;
    if (r.status.failure == img::Failure::NotFound)
        throw RunError(rt::FileNotFound, r.status.text);
    throw RunError(rt::PathFileAccess, r.status.text);
}

Rebuilt RebuildDocument(const QString& path, const RebuildPages& pages)
{
    // Held until the function returns or throws, so reading the old pages, writing the new ones
    // and the replacement all happen under one lock.
    const sys::DocumentLock lock(sys::nativePath(path));
    if (!lock.locked()) {
        // A lock that someone else holds is an expected outcome and goes back to the caller as
        // Busy; failing to lock for another reason is an error.
        if (!lock.busy())
            throw RunError(rt::PathFileAccess, lock.error());
        return Rebuilt::Busy;
    }
    img::ImageDocument document;
    LoadPage(document, path, 1);
    // Every page takes the index fields of the document's first page, whichever page was shown.
    QString heat, part, po, vendor, mfg;
    mdlCommon::GetDataAttributes(document, heat, part, po, vendor, mfg);
    const QString tv = mdlCommon::GetNewName(path, "TV", true);
    const QString tvFile = sys::nativePath(tv);
    // Removes what an earlier run may have left, so the existence test further down can only find
    // a file written by this run.
    mdlCommon::KillFile(tv);
    int written = 0;
    const PageWriter write = [&](img::ImageDocument& page) {
        img::AttributesRef attributes;
        mdlCommon::SetDataAttributes(page, attributes, heat, part, po, vendor, mfg);
        // False for the first page, which starts the file, and true for those after it. The count
        // goes up only once the save has passed Check(), so it equals the pages really written and
        // can be checked in the replacement.
        page.setAppendImage(written > 0);
        Check(page.saveAs(tvFile, attributes.get()));
        ++written;
    };
    Rebuilt result = Rebuilt::NotDone;
    try {
        if (pages(document, document.pageCount(), write)) {
            // The old document is closed before its file is replaced.
            document.close();
            if (written == 0 || !QFileInfo::exists(tvFile)) {
                mdlCommon::MsgBox("Image file '" + QFileInfo(tvFile).absoluteFilePath() + "' was not created!",
                                  ui::vbExclamation | ui::vbOKOnly, "Error");
            } else {
                // The lock is handed on because this function already holds it for the target.
                ReplaceDocument(tv, path, written, &lock);
                result = Rebuilt::Done;
            }
        }
    } catch (...) {
        // The sibling is removed on failure too, and the error then goes on to the caller
        // unchanged.
        mdlCommon::KillFile(tv);
        throw;
    }
    mdlCommon::KillFile(tv);
    return result;
}

void TellBusy(const QString& path, const QString& notDone, const QString& title)
{
    // notDone opens a sentence here and so needs a capital, unlike in TellNoPage() and
    // TellChanged(), where it follows a semicolon.
    mdlCommon::MsgBox("The image file '" + path + "' is being changed by another user or window.\r\n" + notDone
                          + "; please try again later.",
                      ui::vbExclamation | ui::vbOKOnly, title);
}

void TellNoPage(const QString& path, int page, const QString& notDone, const QString& title)
{
    mdlCommon::MsgBox(QString("The image file '%1' has no page %2; %3.").arg(path).arg(page).arg(notDone),
                      ui::vbExclamation | ui::vbOKOnly, title);
}

void TellPagesGone(const QString& path, int from, int to, int count, const QString& notDone, const QString& title)
{
    // Names only the chosen pages that are missing: 3 to 8 with 5 pages left gives "pages 6 to 8
    // are", and 3 to 6 gives "page 6 is". The caller must have found that `to` lies beyond
    // `count`; otherwise the range would run backwards.
    const int first = std::max(from, count + 1);
    const QString gone = first == to ? QString("page %1 is").arg(to) : QString("pages %1 to %2 are").arg(first).arg(to);
    const QString has = count == 1 ? QString("1 page") : QString("%1 pages").arg(count);
    // One arg() call with all four strings fills the places in a single pass, so a percent sign
    // with a digit in the path is not taken for a place.
    mdlCommon::MsgBox(QString("The image file '%1' has %2 now; %3 gone.\r\n%4.").arg(path, has, gone, notDone),
                      ui::vbExclamation | ui::vbOKOnly, title);
}

void TellChanged(const QString& path, int page, const QString& notDone, const QString& title)
{
    // This only shows the box; loading the page again, as the text announces, is up to the caller.
    mdlCommon::MsgBox(QString("The image file '%1' was changed by another workstation since page %2 was shown here; "
                              "%3.\r\nThe page is shown again as it is stored now: look at it and try again.")
                          .arg(path)
                          .arg(page)
                          .arg(notDone),
                      ui::vbExclamation | ui::vbOKOnly, title);
}

bool SameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(sys::nativePath(a)).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist. Without the first test, two
    // different missing files would count as the same.
    return !ca.isEmpty() && ca == QFileInfo(sys::nativePath(b)).canonicalFilePath();
}

} // namespace viewer
