/*
 * Hands the held document's current image to the view that shows it.
 */
#include "capture/scan_image.h"

namespace mdlViewScan {

ScanImageControl::ScanImageControl(QWidget* parent) : img::ImageView(parent) {}

void ScanImageControl::Refresh()
{
    setImage(m_doc.image());
}

} // namespace mdlViewScan
