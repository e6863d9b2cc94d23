/*
 * Turns the plain calls (MsgBox, InputBox, the file dialogs) into a Box and hands it to the one
 * process-wide prompter, or to an unattended one while none is installed. Box works out its
 * buttons and answers from the style bits alone. The global pointer is not owned here and has no
 * lock.
 */
#include "platform/ui/prompter.h"
#include "platform/ui/answering_prompter.h"

namespace ui {
namespace {

Prompter* g_prompter = nullptr;

Prompter& fallback()
{
    static AnsweringPrompter unattended({}, AnsweringPrompter::KeepSeen::No);
    return unattended;
}

} // namespace

QString Box::buttonsText() const
{
    switch (buttons()) {
    case vbOKCancel: return "OK Cancel";
    case vbAbortRetryIgnore: return "Abort Retry Ignore";
    case vbYesNoCancel: return "Yes No Cancel";
    case vbYesNo: return "Yes No";
    case vbRetryCancel: return "Retry Cancel";
    default: return "OK";
    }
}

int Box::defaultAnswer() const
{
    // One row per button set, one column per default button; sets with fewer than three buttons
    // repeat their last one.
    static const int order[6][3] = {
        {vbOK, vbOK, vbOK},           {vbOK, vbCancel, vbCancel},  {vbAbort, vbRetry, vbIgnore},
        {vbYes, vbNo, vbCancel},      {vbYes, vbNo, vbNo},         {vbRetry, vbCancel, vbCancel},
    };
    // buttons() can be as high as 7, so it is capped to the last row. Example: style 259
    // (vbYesNoCancel + vbDefaultButton2) gives row 3, column 1, which is vbNo.
    const int b = std::min(buttons(), 5);
    const int which = (style & vbDefaultButton3) ? 2 : (style & vbDefaultButton2) ? 1 : 0;
    return order[b][which];
}

int Box::endingAnswer() const
{
    static const int ending[6] = {vbOK, vbCancel, vbAbort, vbCancel, vbNo, vbCancel};
    return ending[std::min(buttons(), 5)];
}

Prompter& prompter() { return g_prompter ? *g_prompter : fallback(); }

// The old pointer is handed back so that a caller can reinstall it; `p` must outlive its time as
// the prompter.
Prompter* setPrompter(Prompter* p)
{
    Prompter* old = g_prompter;
    g_prompter = p;
    return old;
}

int MsgBox(const QString& prompt, int style, const QString& title)
{
    Box b;
    b.kind = BoxKind::Message;
    b.title = title;
    b.text = prompt;
    b.style = style;
    return prompter().message(b);
}

std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    Box b;
    b.kind = BoxKind::Input;
    b.title = title;
    b.text = prompt;
    b.defaultText = defaultText;
    return prompter().text(b);
}

static QString fileBox(BoxKind kind, const QString& title, const QString& filter, const QString& start)
{
    Box b;
    b.kind = kind;
    b.title = title;
    b.text = title;
    b.filter = filter;
    b.defaultText = start;
    // A cancelled dialog becomes an empty string here, so callers test for emptiness.
    return prompter().text(b).value_or(QString());
}

QString GetOpenFileName(const QString& title, const QString& filter, const QString& startPath)
{
    return fileBox(BoxKind::OpenFile, title, filter, startPath);
}

QString GetSaveFileName(const QString& title, const QString& filter, const QString& startPath)
{
    return fileBox(BoxKind::SaveFile, title, filter, startPath);
}

QString BrowseForFolder(const QString& title, const QString& startFolder)
{
    return fileBox(BoxKind::Folder, title, {}, startFolder);
}

QString describe(const Box& box)
{
    // Indexed by BoxKind, so the names must keep the enum's order.
    static const char* kinds[] = {"MsgBox", "InputBox", "OpenFile", "SaveFile", "Folder", "Font", "Printer"};
    QString text = box.text;
    // The pair "\r\n" goes first; replaced singly, it would show as two bars.
    text.replace("\r\n", "|").replace('\n', '|').replace('\r', '|').replace('\t', ' ');
    QString line = QString("%1 [%2] %3").arg(kinds[int(box.kind)], box.title, text);
    if (box.kind == BoxKind::Message)
        line += " (" + box.buttonsText() + ")";
    return line;
}

} // namespace ui
