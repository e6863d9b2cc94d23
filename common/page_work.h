#pragma once
// The image work on a page that a scan hands to its window: cleaning the page and storing it.
// While the page loop hands a page over, it opens a PageWorkBesideEvents scope for the window's
// page document; the work on that document that goes through PageWork then runs on a worker
// thread, and the calling (user-interface) thread keeps handling its events until it is done:
// windows repaint, timers and queued calls run. Input (keys, the mouse, the close box) waits
// until the work is done, and is handled between pages as it always was, so that nothing the user
// does reaches the document while the worker has it. Outside such a scope, and for any other
// document, PageWork runs the work where it is called: every other caller of the routines that
// use it (saving a page of an import, a copy, a barcode store) stays as it was.
//
//   PageWork(doc, [&] { check(doc.deskew()); });    // a RunError thrown there reaches the caller
//
// The work touches nothing but the document and values of its own: no window, no box, no trace
// line, no settings file. Whatever shows a box does so after the work, on the calling thread.

#include <functional>

namespace img {
class ImageDocument;
}

namespace mdlCommon {

class PageWorkBesideEvents {
public:
    explicit PageWorkBesideEvents(const img::ImageDocument& page);
    ~PageWorkBesideEvents();
    PageWorkBesideEvents(const PageWorkBesideEvents&) = delete;
    PageWorkBesideEvents& operator=(const PageWorkBesideEvents&) = delete;

private:
    const img::ImageDocument* m_outer;
};

// Runs `work` on `page`: beside the events (see above) inside a scope of that document on this
// thread, else here. Returns once the work has finished; an exception it threw is thrown again.
void PageWork(const img::ImageDocument& page, const std::function<void()>& work);

// Runs `work` on a worker thread while the calling thread handles its events other than input;
// returns once the work has finished, throwing again an exception it threw. Should the event
// loops be told to end meanwhile (the program quits), the rest of the work is waited for without
// events.
void RunBesideEvents(const std::function<void()>& work);

} // namespace mdlCommon
