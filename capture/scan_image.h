#pragma once
// The image control of a scanning window (its imcMain): the document holding the page just
// scanned, shown in the window. A window that scans offers it through ScanPageHolder, so that the
// scan driver cleans the page in it and the Scan Next Page question can invert it.

#include "platform/image/image_document.h"
#include "platform/image/image_view.h"

namespace mdlViewScan {

class ScanImageControl : public img::ImageView {
public:
    explicit ScanImageControl(QWidget* parent = nullptr) : img::ImageView(parent) {}

    img::ImageDocument& doc() { return m_doc; }
    const img::ImageDocument& doc() const { return m_doc; }
    // Redraws the control with the document's current image.
    void Refresh() { setImage(m_doc.image()); }

private:
    img::ImageDocument m_doc;
};

// Every scanning window implements this: its image control with the current page.
class ScanPageHolder {
public:
    virtual ~ScanPageHolder() = default;
    virtual ScanImageControl& ScanImage() = 0;
};

} // namespace mdlViewScan
