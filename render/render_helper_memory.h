#pragma once
// Every allocation of the drawing helper, its libraries' included, comes to the helper's own
// malloc (render_helper_memory.cpp): a block of 2 MB or more is a mapping of its own, advised as
// large pages, and one that cannot be had under the limit on memory is noted. Internal to
// quorva-render.

#include <atomic>

namespace img::detail {

// Set when an allocation could not be had (or the renderer said it refused one): what it was for
// is missing from what is being drawn. The caller clears it before the work it judges.
extern std::atomic<bool> allocationFailed;

// The C library's heap set to grow on large pages from here on, for the PDF side (a TIFF file's
// pages need too little of it for a large page to pay for its clearing).
void startLargePageHeap();

} // namespace img::detail
