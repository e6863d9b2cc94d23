// The prompter of the interactive programs: Qt's own boxes and dialogs with the system's titles,
// texts, icons, buttons and default buttons.

#include "platform/ui/answering_prompter.h"
#include "platform/ui/printer.h"
#include "platform/ui/printer_setup.h"
#include "platform/ui/prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>

#include <cstdio>

namespace ui {
namespace {

// A message box sizes itself by its text alone; a short text leaves the desktop no room to show
// its title. The box is made wide enough for the title (in a title bar's bolder type) beside the
// caption's icon and buttons.
void makeRoomForTitle(QMessageBox& m)
{
    // Relies on QMessageBox laying itself out in a grid; with any other layout the box keeps its
    // own width.
    auto* grid = qobject_cast<QGridLayout*>(m.layout());
    if (!grid)
        return;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int caption = m.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &m);
    // Five title bar heights are allowed for icon and buttons: a title 200 pixels wide with a bar
    // of 30 asks for 350.
    const int width = QFontMetrics(font).horizontalAdvance(m.windowTitle()) + 5 * caption;
    // A spacer of no height in a new row across all columns forces the width without moving the
    // text or buttons. The grid takes ownership of it.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// A modal dialog comes first, so that a box opened from it lies over it. With no active window the
// result is null and the box has no parent.
QWidget* activeWindow() { return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow(); }

// "Text files (*.txt)|*.txt|All (*.*)|*.*" -> "Text files (*.txt);;All (*.*)". Patterns also
// match upper-case extensions, as file names here are case-sensitive.
QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split('|');
    QStringList out;
    // Parts go in pairs of description and patterns; a last description without patterns is
    // dropped. An empty filter gives an empty result.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList pats = parts[i + 1].split(';', Qt::SkipEmptyParts);
        QStringList all;
        for (const QString& p : pats) {
            const QString t = p.trimmed();
            all << t;
            // "*.txt" becomes "*.txt *.TXT", while "*.*" has no letters to change and is listed
            // once.
            if (t.toUpper() != t)
                all << t.toUpper();
        }
        QString desc = parts[i];
        const int paren = desc.indexOf('(');
        // The description's own pattern list is cut off because the full one is appended below:
        // "Text files (*.txt)" ends as "Text files (*.txt *.TXT)".
        if (paren > 0)
            desc = desc.left(paren).trimmed();
        out << desc + " (" + all.join(' ') + ")";
    }
    return out.join(";;");
}

// Holds no state between calls: each method builds its dialog, blocks until the user answers, and
// translates the result back into the prompter's terms.
class QtPrompter : public Prompter {
public:
    int message(const Box& box) override
    {
        QMessageBox m(activeWindow());
        m.setWindowTitle(box.title);
        m.setText(box.text);
        if (box.style & vbSystemModal)
            m.setWindowFlag(Qt::WindowStaysOnTopHint);
        // The icon bits are compared as one value, not tested singly: vbExclamation (48) is
        // vbCritical (16) and vbQuestion (32) together.
        switch (box.icon()) {
        case vbCritical: m.setIcon(QMessageBox::Critical); break;
        case vbQuestion: m.setIcon(QMessageBox::Question); break;
        case vbExclamation: m.setIcon(QMessageBox::Warning); break;
        case vbInformation: m.setIcon(QMessageBox::Information); break;
        default: m.setIcon(QMessageBox::NoIcon); break;
        }
        // Read in both directions: from answers to Qt buttons when the box is built, and from the
        // clicked button to the answer at the end.
        static const struct { int answer; QMessageBox::StandardButton qt; } map[] = {
            {vbOK, QMessageBox::Ok}, {vbCancel, QMessageBox::Cancel}, {vbAbort, QMessageBox::Abort},
            {vbRetry, QMessageBox::Retry}, {vbIgnore, QMessageBox::Ignore}, {vbYes, QMessageBox::Yes},
            {vbNo, QMessageBox::No},
        };
        const QStringList names = box.buttonsText().split(' ');
        for (const QString& n : names) {
            // The parse result is used unchecked, so each word buttonsText() can give must be one
            // that Answer::parse knows.
            const int answer = Answer::parse(n)->button;
            for (const auto& e : map)
                if (e.answer == answer)
                    m.addButton(e.qt);
        }
        // Has to follow the loop above, since Qt makes a standard button the default only if the
        // box already has it.
        const int def = box.defaultAnswer();
        for (const auto& e : map)
            if (e.answer == def)
                m.setDefaultButton(e.qt);
        // Measures the window title, so the title must be set before this call.
        makeRoomForTitle(m);
        const int clicked = m.exec();
        for (const auto& e : map)
            if (e.qt == clicked)
                return e.answer;
        // Reached when the result matches no row of the map: a box with OK alone counts as OK, any
        // other as Cancel, even a Yes/No box that shows no Cancel button.
        return box.buttons() == vbOKOnly ? vbOK : vbCancel;
    }

    std::optional<QString> text(const Box& box) override
    {
        switch (box.kind) {
        case BoxKind::Input: {
            bool ok = false;
            const QString t = QInputDialog::getText(activeWindow(), box.title, box.text, QLineEdit::Normal,
                                                    box.defaultText, &ok);
            // `ok` tells a cancelled box from one confirmed with an empty text, which is a valid
            // answer.
            return ok ? std::optional<QString>(t) : std::nullopt;
        }
        case BoxKind::OpenFile: {
            const QString f = QFileDialog::getOpenFileName(activeWindow(), box.title, box.defaultText, qtFilter(box.filter));
            // Qt reports a cancelled file dialog as an empty name, so emptiness alone means
            // cancelled here.
            return f.isEmpty() ? std::nullopt : std::optional<QString>(f);
        }
        case BoxKind::SaveFile: {
            const QString f = QFileDialog::getSaveFileName(activeWindow(), box.title, box.defaultText, qtFilter(box.filter));
            return f.isEmpty() ? std::nullopt : std::optional<QString>(f);
        }
        case BoxKind::Folder: {
            const QString d = QFileDialog::getExistingDirectory(activeWindow(), box.title, box.defaultText);
            return d.isEmpty() ? std::nullopt : std::optional<QString>(d);
        }
        // Message, font and printer boxes have methods of their own and get no text from this one.
        default: return std::nullopt;
        }
    }

    std::optional<QString> font(const Box& box, const QString& initialText) override
    {
        QFont initial;
        initial.fromString(initialText);
        bool ok = false;
        // only fonts that scale to any size: stamps are drawn at any height
        const QFont f = QFontDialog::getFont(&ok, initial, activeWindow(), box.title, QFontDialog::ScalableFonts);
        return ok ? std::optional<QString>(f.toString()) : std::nullopt;
    }

    std::optional<PrinterChoice> printer(const Box& box, const PrinterChoice& initial) override
    {
        if (initial.maxPage <= 0)
            return showPrinterSetup(activeWindow(), box.title, initial);
        // Declared before the dialog, which keeps a pointer to it, so that the printer is
        // destroyed after the dialog.
        const std::unique_ptr<QPrinter> own = newPrinter(initial.printer);
        QPrinter& p = *own;
        p.setCopyCount(initial.copies);
        QPrintDialog d(&p, activeWindow());
        d.setWindowTitle(box.title);
        d.setOption(QAbstractPrintDialog::PrintSelection, false);
        d.setOption(QAbstractPrintDialog::PrintToFile, false);
        // Pages count from 1, so a minPage left at its default 0 is raised to 1.
        d.setMinMax(std::max(1, initial.minPage), initial.maxPage);
        p.setFromTo(initial.fromPage, initial.toPage);
        if (d.exec() != QDialog::Accepted)
            return std::nullopt;
        PrinterChoice c = initial;
        c.printer = p.printerName();
        c.copies = p.copyCount();
        // Page numbers are read back only when the user picked a range; otherwise `c` keeps the
        // ones from `initial`.
        if (p.printRange() == QPrinter::PageRange) {
            c.fromPage = p.fromPage();
            c.toPage = p.toPage();
        }
        // the paper source chosen among the printer's options; a new printer starts on its own
        c.bin = chosenPaperBin(p, c.printer == initial.printer ? initial.bin : 0);
        return c;
    }
};

} // namespace

void installProgramPrompter(bool unattended, std::function<void(const QString&)> log)
{
    const QString platform = QGuiApplication::platformName();
    // The cast fails both without an application object and with one that is not a QApplication,
    // which cannot show widgets.
    const bool noScreen = !qobject_cast<QApplication*>(QCoreApplication::instance()) || platform == "offscreen"
                          || platform == "minimal";
    // Captures `log` by value because the static prompters below are given this function and
    // outlive the call. An empty `log` is allowed; stderr still gets the line.
    auto tell = [log](const QString& line) {
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        if (log)
            log(line);
    };
    const QString answers = qEnvironmentVariable("QUORVA_ANSWERS");
    // An empty variable counts as not set.
    if (!answers.isEmpty()) {
        // Static because setPrompter() keeps only a pointer. It is built once, so a second call
        // adds the file's answers to the same object and keeps the first call's `tell`.
        static AnsweringPrompter scripted(tell, AnsweringPrompter::KeepSeen::No);
        scripted.queueFromFile(answers);
        setPrompter(&scripted);
    } else if (unattended || noScreen) {
        static AnsweringPrompter quiet(tell, AnsweringPrompter::KeepSeen::No);
        setPrompter(&quiet);
    } else {
        setPrompter(&dialogPrompter());
    }
}

Prompter& dialogPrompter()
{
    // Built on first use and kept until the process exits, so the pointer installed above stays
    // valid.
    static QtPrompter boxes;
    return boxes;
}

} // namespace ui
