/*
 * Finds out whether a stored document can be read whole and words the message when it cannot. The
 * path is stripped from the reader's reason both when checking and when composing, so a reason
 * from either source can be passed in.
 */
#include "common/damaged_document.h"
#include "common/error_frame.h"
#include "platform/image/document_check.h"
#include "platform/sys/paths.h"

namespace mdlCommon {

QString ReasonWithoutPath(const QString& text, const QString& path)
{
    const QString native = sys::nativePath(path);
    QString why = text;
    // The reader may name the file in native form or as given, so both are removed, along with the
    // colon and blank before them.
    why.remove(": " + native).remove(": " + path);
    return why;
}

QString WhyNotWhole(const QString& path)
{
    const img::Status read = img::checkDocument(sys::nativePath(path));
    return read ? QString() : ReasonWithoutPath(read.text, path);
}

QString NotWholeText(qint32 imageNumber, const QString& path, const QString& why)
{
    const QString number = imageNumber > 0 ? " (image number " + QString::number(imageNumber) + ")" : QString();
    return "Document " + path + number + " cannot be read whole: " + ReasonWithoutPath(why, path);
}

void TellNotWhole(qint32 imageNumber, const QString& path, const QString& why, const QString& after)
{
    const QString text = NotWholeText(imageNumber, path, why) + (after.isEmpty() ? QString() : "\r" + after);
    MsgBox(text, ui::vbExclamation | ui::vbOKOnly, "Damaged Document");
}

} // namespace mdlCommon
