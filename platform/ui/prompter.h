#pragma once
// Every message box, input box and file/folder/font/printer dialog of the three programs goes
// through one prompter. The programs show Qt dialogs; an unattended program writes the box to
// stderr and the trace log and takes its default answer; tests answer from a script.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace ui {

// Message box flags and answers, numbered as the system's message boxes number them.
enum MsgBoxStyle : int {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4, vbRetryCancel = 5,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton1 = 0, vbDefaultButton2 = 256, vbDefaultButton3 = 512,
    vbSystemModal = 4096,   // kept above every other window until answered
};
enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

enum class BoxKind { Message, Input, OpenFile, SaveFile, Folder, Font, Printer };

// One box as it was asked for; tests and the unattended log see exactly this.
struct Box {
    BoxKind kind = BoxKind::Message;
    QString title;
    QString text;             // message text, input prompt or dialog caption
    int style = vbOKOnly;     // message boxes: buttons + icon + default button
    QString defaultText;      // input box default, dialog start file or folder, filter text
    QString filter;           // file dialogs: "Description|*.ext|Description|*.ext"
    QString buttonsText() const;   // "OK", "Yes No Cancel", ...
    int buttons() const { return style & 7; }
    int icon() const { return style & 0x70; }
    int defaultAnswer() const;     // the answer of the default button of a message box
    int endingAnswer() const;      // the button that ends what the box offers: Cancel, Abort or No (OK alone: OK)
};

// What a printer dialog starts from and gives back. With maxPage 0 the dialog offers no page
// choice (the set-up form).
struct PrinterChoice {
    QString printer;
    int bin = 0;
    int minPage = 0, maxPage = 0;
    int fromPage = 0, toPage = 0;
    int copies = 1;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    // Returns one of MsgBoxResult.
    virtual int message(const Box& box) = 0;
    // Input, file and folder boxes: the text chosen, std::nullopt when cancelled.
    virtual std::optional<QString> text(const Box& box) = 0;
    // The font box speaks a font's description (QFont::toString()), so that the prompter's users
    // need no GUI library; the chosen description, std::nullopt when cancelled.
    virtual std::optional<QString> font(const Box& box, const QString& initial) = 0;
    virtual std::optional<PrinterChoice> printer(const Box& box, const PrinterChoice& initial) = 0;
};

// The prompter in force. Never null: until one is installed, boxes are answered unattended.
Prompter& prompter();
// Installs a prompter for the whole process; returns the one it replaces (may be null).
Prompter* setPrompter(Prompter* p);

// Chooses the prompter a program runs with: answers from the file named by QUORVA_ANSWERS when
// that is set, otherwise unattended when asked to be or when there is no screen to show boxes on,
// otherwise Qt dialogs. `log` receives one line per box in the unattended and scripted modes.
void installProgramPrompter(bool unattended, std::function<void(const QString&)> log);

// The prompter of the interactive programs: Qt's dialogs (one instance for the process).
Prompter& dialogPrompter();

// The common calls, in the system's own form.
int MsgBox(const QString& prompt, int style, const QString& title);
std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString& defaultText = {});
// File dialogs take the system's filter form "Text (*.ini)|*.ini"; "" when cancelled.
QString GetOpenFileName(const QString& title, const QString& filter, const QString& startPath = {});
QString GetSaveFileName(const QString& title, const QString& filter, const QString& startPath = {});
QString BrowseForFolder(const QString& title, const QString& startFolder);

// Sets the default mouse pointer back for the whole program (undoes every override).
void ResetPointer();

// A one-line rendering of a box for logs: kind, title, text with line breaks shown as "|".
QString describe(const Box& box);

} // namespace ui
