// The batch window's page image: showing a page of the work file, turning it, and the magnifier
// that follows the mouse while its button is held down.
#include "batch/frm_batch.h"
#include "common/error_frame.h"
#include "common/image_attributes.h"
#include "common/numbers.h"

#include <cmath>

using namespace mdlCommon;

namespace batch {

int frmBatch::pageTurns(int page) const
{
    return page > 0 && page < int(m_turns.size()) ? m_turns[page] : 0;
}

void frmBatch::ShowPage(int page)
{
    const img::Status s = m_imcCopy.setPageNumber(page - 1);
    if (!s)
        throw ImageRunError(s);
    img::ImageDocument& shown = imcMain->doc();
    shown.copyFrom(m_imcCopy);
    // A page turned earlier is shown as it will be stored.
    if (const int turns = pageTurns(page))
        shown.rotate(27000 * turns, Qt::white);
    lblPage->setText("Page " + QString::number(page));
    imcMain->Refresh();
    SetMagnifier();
}

void frmBatch::SetMagnifier()
{
    const QImage& page = imcMain->doc().image();
    imcView->setImage(page);
    if (page.isNull() || page.width() == 0) {
        m_region = {};
        return;
    }
    const int ratio = int(RoundHalfEven(page.height() * 1000.0 / page.width()));
    const int width = int(RoundHalfEven(2 * imcMain->doc().xResolution()));
    const int height = int(RoundHalfEven(width * double(ratio) / 1000));
    m_region = QRect(0, 0, width, height);
    imcView->setViewRect(m_region);
}

void frmBatch::imcMain_DblClick()
{
    img::ImageDocument& shown = imcMain->doc();
    if (!shown.hasImage())
        return;
    shown.rotate(27000, Qt::white);
    imcMain->Refresh();
    // The turn goes with the page when it is stored.
    if (CurPage > 0 && CurPage < int(m_turns.size()))
        m_turns[CurPage] = (m_turns[CurPage] + 1) % 4;
    SetMagnifier();
}

void frmBatch::imcMain_MouseDown()
{
    m_magnifyOn = true;
    imcMain->setCursor(Qt::CrossCursor);
    imcMain->setToolTip("");
}

void frmBatch::imcMain_MouseMove(const QPointF& at)
{
    if (!m_magnifyOn || m_region.isEmpty())
        return;
    const QImage& page = imcMain->doc().image();
    int left = std::max(0, int(RoundHalfEven(at.x() - m_region.width() / 2.0)));
    int top = std::max(0, int(RoundHalfEven(at.y() - m_region.height() / 2.0)));
    if (left + m_region.width() > page.width() - 1)
        left = page.width() - m_region.width() - 1;
    if (top + m_region.height() > page.height() - 1)
        top = page.height() - m_region.height() - 1;
    m_region.moveTo(left, top);
    imcView->setViewRect(m_region);
}

void frmBatch::imcMain_MouseUp()
{
    m_magnifyOn = false;
    imcMain->unsetCursor();
    imcMain->setToolTip("Hold mouse button down to magnify, double click to rotate.");
}

} // namespace batch
