#pragma once
// Drawing on the current page of an ImageDocument with QPainter: pens, brushes, rectangles,
// fonts, text and other images (with QPainter's composition modes, e.g. RasterOp_SourceOrDestination
// for an image ORed onto the page). A bi-level page is drawn on as a grey working copy that is
// turned back into two colours (below the middle grey is black) when the canvas ends; grey and
// colour pages are drawn on directly.
//
//   img::PageCanvas canvas(doc);
//   if (QPainter* p = canvas.painter()) {
//       p->setPen(QPen(Qt::black, 3));
//       p->drawLine(x1, y1, x2, y2);
//   }
//   canvas.end();                     // or let it go out of scope

#include <QImage>
#include <memory>

class QPainter;

namespace img {

class ImageDocument;

class PageCanvas {
public:
    explicit PageCanvas(ImageDocument& document);
    ~PageCanvas();   // ends the canvas
    PageCanvas(const PageCanvas&) = delete;
    PageCanvas& operator=(const PageCanvas&) = delete;

    // The painter on the working copy; null when the document holds no image or after end().
    QPainter* painter();
    // Ends painting and puts the result into the document.
    void end();

private:
    ImageDocument& m_document;
    QImage m_work;
    std::unique_ptr<QPainter> m_painter;
    bool m_biLevel = false;
};

} // namespace img
