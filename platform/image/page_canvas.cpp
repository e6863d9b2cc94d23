/*
 * Lets a QPainter draw on a working copy of a document's page and puts the copy back when drawing
 * ends. The constructor makes the copy and its painter; end(), which the destructor also calls,
 * replaces the document's image. The document is held by reference and must outlive the canvas.
 */
#include "platform/image/page_canvas.h"
#include "platform/image/bilevel.h"
#include "platform/image/image_document.h"

#include <QPainter>

namespace img {

PageCanvas::PageCanvas(ImageDocument& document) : m_document(document)
{
    if (!document.hasImage())
        return;
    const QImage& page = document.image();
    m_biLevel = detail::isBiLevel(page);
    if (m_biLevel)
        m_work = detail::biLevelToGrey(detail::canonicalBiLevel(page));
    else if (page.format() == QImage::Format_Grayscale8 || page.format() == QImage::Format_RGB32)
        m_work = page.copy();
    else
        m_work = page.convertToFormat(QImage::Format_RGB32);
    if (!m_work.isNull())
        m_painter = std::make_unique<QPainter>(&m_work);
}

PageCanvas::~PageCanvas() { end(); }

QPainter* PageCanvas::painter() { return m_painter && m_painter->isActive() ? m_painter.get() : nullptr; }

void PageCanvas::end()
{
    if (!m_painter)
        return;
    // The painter must let go of m_work before it is read. With the painter reset, a second end()
    // returns early and replaces nothing.
    m_painter->end();
    m_painter.reset();
    m_document.replaceImage(m_biLevel ? detail::greyToBiLevel(m_work) : m_work);
    m_work = QImage();
}

} // namespace img
