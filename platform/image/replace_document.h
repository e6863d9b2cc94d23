#pragma once
// The one way a stored document file is replaced by new pages (a rescan, a reread, a save in the
// viewer, restoring the original, a page operation, a move, a convert, an import):
//
//   const img::ReplaceResult r = img::replaceDocument(workFile, document, pagesWritten);
//   if (r.busy) ... tell the user that someone else is saving it ...
//   else if (!r.ok()) ... r.status.text says why; the document and the work file are unchanged ...
//
// The work file is copied into a temporary sibling in the document's own folder (so it may lie in
// a local work folder on another file system), the copy is opened as a document and its page
// count checked, flushed to disk and renamed over the document, all while the document's lock
// (sys::DocumentLock) is held (in a folder that takes no new file, see sys::TempSibling). The old document is never removed first: until the rename it is
// there as it was, and after it the new one is complete. The work file is never touched.

#include "platform/image/image_types.h"

#include <QString>

namespace sys {
class DocumentLock;
class SyncBatch;
}

namespace img {

struct ReplaceResult {
    Status status;        // success when the document now holds the work file's pages
    bool busy = false;    // another writer holds the document's lock: nothing was done
    bool ok() const { return status.ok(); }
};

// Replaces `document` (a native path; it need not exist yet) with a copy of `workFile`.
// `expectedPages`: the number of pages the copy must have; below 0, any number from 1. `held`: the
// document's lock when the caller already holds it (the caller then keeps it); otherwise the
// routine takes it without waiting and reports a holder elsewhere as busy. Failures: NotFound or
// AccessDenied for the work file, BadFormat when the copy does not open as a document or has
// another page count, WriteFailed when the copy cannot be made or put in place (a document
// without write permission is never replaced).
// `deferred`: for many new documents at once (an import). The checked copy is not flushed nor
// put in place: it waits in `deferred` until its flush() puts all of them on disk and in place,
// only where no file has the name by then (sys::SyncBatch); as it never replaces a document, no
// document lock is taken. The copy's pages are counted, not decoded. A success means the copy waits.
ReplaceResult replaceDocument(const QString& workFile, const QString& document, int expectedPages = -1,
                              const sys::DocumentLock* held = nullptr, sys::SyncBatch* deferred = nullptr);

} // namespace img
