#pragma once
// Pieces of the viewer that its files share (not for other windows).

#include "platform/image/image_document.h"

#include <QCursor>
#include <QHash>
#include <QString>
#include <functional>

class QWidget;

namespace sys {
class DocumentLock;
}

namespace viewer {

// The page control's tool tips of the magnifier.
inline constexpr const char* kWholePageTip = "Click and drag around the area you want enlarged.";
inline constexpr const char* kMagnifiedTip = "Right click to return to full screen.";

// The pointers of the page control: "Rect", "Stamp", "Text", "Line" and "Select".
QHash<QString, QCursor> PointerIcons();

// Mouse buttons and modifier keys as the image control numbers them: 1 left, 2 right, 4 middle;
// 1 Shift, 2 Ctrl, 4 Alt.
int ButtonNumber(Qt::MouseButtons buttons);
int ShiftNumber(Qt::KeyboardModifiers modifiers);

// Loads the file into `doc` and shows page `page` (from 1; beyond the end the last page), reduced
// to two colours; PDF pages that must be rendered are rendered at HighDPI. Throws the engine's
// failure as a RunError.
void LoadPage(img::ImageDocument& doc, const QString& path, int page);
// The same page of a file that `doc` already holds; other files are loaded first.
void ShowPageOf(img::ImageDocument& doc, const QString& path, int page);
// Throws the engine's failure as a RunError.
void Check(const img::Status& status);

// Puts the pages of `from` in place of the document `to` through img::replaceDocument (with
// `pages` pages, any number when below 0; `held` when the caller holds the lock of `to`). Throws
// RunError on failure (53 when `from` is missing, else 75); the target is then unchanged.
void ReplaceDocument(const QString& from, const QString& to, int pages = -1, const sys::DocumentLock* held = nullptr);

// How a rebuild of a stored document ended.
enum class Rebuilt {
    Done,      // the document was replaced by the rebuilt one
    Busy,      // another user or window holds the document: nothing was done, nothing was shown
    NotDone,   // stopped without a change, after its box
};

// Writes one page into the rebuild file, with the index fields of the document's first page; the
// first page written starts the file.
using PageWriter = std::function<void(img::ImageDocument& page)>;
// Writes the new document's pages in order through `write`. `document` holds the old document
// (on its first page) and `pages` is its page count. False to stop without a change (after its
// own box).
using RebuildPages = std::function<bool(img::ImageDocument& document, int pages, const PageWriter& write)>;

// Rebuilds the stored document `path` into its "TV" sibling under the document's lock, with the
// pages `pages` writes, and puts the sibling in place of the document (ReplaceDocument, checked
// for the number of pages written). A rebuild that wrote no page or no file gives the box "Image
// file '...' was not created!" and NotDone. Failures throw RunError; the document then stays as
// it was. The "TV" file never stays behind.
Rebuilt RebuildDocument(const QString& path, const RebuildPages& pages);

// The box telling that the document `path` is being changed by another user or window:
// `notDone` says what did not happen ("Nothing was saved"), under the title `title`.
void TellBusy(const QString& path, const QString& notDone, const QString& title);

// The box telling that the document `path` has no page `page` (another workstation shortened it):
// `notDone` says what did not happen ("nothing was saved"), under the title `title`.
void TellNoPage(const QString& path, int page, const QString& notDone, const QString& title);

// The box telling that pages `from` to `to` chosen for the document `path` are not all there any
// more: it names the chosen pages past its end and the `count` pages it has now; `notDone` says
// what did not happen ("Nothing was printed"), under the title `title`.
void TellPagesGone(const QString& path, int from, int to, int count, const QString& notDone, const QString& title);

// The box telling that another workstation changed the document `path` since its page `page` was
// shown here: `notDone` says what did not happen ("your marks were not saved"), under `title`;
// the page is shown again as the file holds it now.
void TellChanged(const QString& path, int page, const QString& notDone, const QString& title);

// The angle a rotation command passes for the page shown, in hundredths of a degree
// counter-clockwise: the chosen angle plus the turn back from the display rotation (not reduced).
// Throws RunError 6 when the display rotation in hundredths does not fit 16 bits.
qint32 RotationAngle(qint32 chosen, qint16 viewRotation);

// Whether two paths name the same existing file (both resolved to their canonical form).
bool SameFile(const QString& a, const QString& b);

} // namespace viewer
