// The header values read from an output window's text boxes: apart from the message strings,
// which need no GUI library.

#include "common/error_frame.h"
#include "common/messages.h"
#include "common/process_state.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace mdlCommon {
namespace {

// The text of a text box found by name; RunError 438 when the window has none of that name.
QString boxText(QWidget* window, const char* name)
{
    QObject* box = window->findChild<QObject*>(QString::fromLatin1(name));
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(box))
        return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(box))
        return rich->toPlainText();
    const QVariant text = box ? box->property("text") : QVariant();
    if (!text.isValid())
        throw RunError(rt::NoSuchMember);
    return text.toString();
}

} // namespace

void SetMessageFields(QWidget* window)
{
    Procedure p("SetMessageFields", {window ? window->objectName() : QString()});
    p.run([&] {
        if (!window)
            throw RunError(91);
        g.MsgOrder = boxText(window, "txtOrder");
        g.MsgCustPO = boxText(window, "txtCustPO");
        g.MsgInvoice = boxText(window, "txtInvoice");
        g.MsgLineNum = boxText(window, "txtLineNum");
        g.MsgPartDesc = boxText(window, "txtPartDesc");
        g.MsgQuantity = boxText(window, "txtQuantity");
        g.MsgToCompany = boxText(window, "txtComp");
        g.MsgHeat = boxText(window, "txtHeat");
        g.MsgTag = boxText(window, "txtTag");
    });
}

} // namespace mdlCommon
