#pragma once
// The program's print document on the current printer (ui::currentPrinter()), written the way the
// job windows and PrintDoc write it: lines of text in a font with tab columns, new pages, page
// images, and the end of the document, which hands everything printed since it began to the print
// system as one job. A document begins with its first output and stays open until endDoc, so a
// cover sheet and the page printed after it leave as one job.
//
// Positions are device pixels from the paper's top left; text starts at the printer's margins.

#include <QFont>
#include <QString>
#include <memory>

class QPainter;

namespace frmCommon {

class PrinterSession {
public:
    PrinterSession();
    ~PrinterSession();
    PrinterSession(const PrinterSession&) = delete;
    PrinterSession& operator=(const PrinterSession&) = delete;

    bool isOpen() const;
    // The title in the print queue of the next document that begins.
    void setDocName(const QString& name);

    // The font of the text that follows (the family is matched by the font system: "Arial" gives
    // its metric twin).
    void setFont(const QString& family, double pointSize);
    // Text at the current position, which moves to its end. A line that would not fit below the
    // last one goes on a new page.
    void print(const QString& text);
    // Moves to text column `column` of the current font (columnWidth() apart, 1 at the left
    // margin); a column the line has already passed is taken on the next line.
    void tab(int column);
    // The width of a text column in the current font: its average character width.
    double columnWidth() const;
    // Ends the line: the position goes to the left margin of the next line.
    void newLine();
    // Ends the page; what is output next goes on a new page of the same document. Nothing is
    // added for a page nothing is drawn on.
    void newPage();

    // The painter of the current page, beginning the document when none is open. Throws RunError
    // (482) when the printer refuses the job.
    QPainter& painter();

    // Ends the document, which goes to the print system. "" when the print system took it (or
    // none was open), else why not. The printer's page layout is as it was before the document
    // began.
    QString endDoc();

    double currentX() const { return m_x; }
    double currentY() const { return m_y; }
    // The left and top margin of the open document.
    double leftMargin() const { return m_left; }
    double topMargin() const { return m_top; }

private:
    void begin();
    void startPendingPage();
    double lineSpacing() const;

    struct State;
    std::unique_ptr<State> d;
    QFont m_font;
    QString m_docName;
    bool m_pendingPage = false;
    double m_x = 0, m_y = 0, m_left = 0, m_top = 0, m_bottom = 0;
};

// The one session of the process.
PrinterSession& printerSession();

// Ends an open document when it goes: the programs keep one for their whole run, so whatever
// they began printing is always handed to the print system at the end.
struct PrinterSessionEnd {
    PrinterSessionEnd() = default;
    ~PrinterSessionEnd();
    PrinterSessionEnd(const PrinterSessionEnd&) = delete;
    PrinterSessionEnd& operator=(const PrinterSessionEnd&) = delete;
};

} // namespace frmCommon
