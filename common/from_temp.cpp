// The work copy put back in the document's place: apart from the other file routines, since it
// needs the image layer.

#include "common/error_frame.h"
#include "common/files.h"
#include "common/process_state.h"
#include "platform/image/replace_document.h"
#include "platform/sys/paths.h"

#include <QFileInfo>

namespace mdlCommon {
namespace {

// Puts the reason in brackets behind the standard text for the number, as in "standard text (disk
// full)"; an empty reason adds nothing.
RunError copyError(qint32 number, const QString& reason)
{
    QString text = RunError::standardDescription(number);
    if (!reason.isEmpty())
        text += " (" + reason + ")";
    return RunError(number, text);
}

} // namespace

bool FromTemp() { return FromTemp(nullptr); }

bool FromTemp(HeldFailure* hold)
{
    bool result = false;
    Procedure p("FromTemp");
    p.run([&] {
        // Equal paths, whatever their case, mean there is no separate work copy, so nothing is
        // copied and the call succeeds.
        if (g.CurImagePath.compare(g.CurTempPath, Qt::CaseInsensitive) == 0) {
            result = true;
            return;
        }
        p.step("Copy " + g.CurTempPath + " to " + g.CurImagePath);
        const QString work = sys::nativePath(g.CurTempPath);
        // The checks before the replacement give each common cause its own error number; what
        // fails later is reported as a path or file access error.
        if (!QFileInfo(work).isFile())
            throw copyError(rt::FileNotFound, {});
        if (!QFileInfo(work).isReadable())
            throw copyError(rt::PermissionDenied, {});
        const QString target = sys::nativePath(g.CurImagePath);
        // Only the folder has to exist here, not the document itself.
        if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
            throw copyError(rt::PathNotFound, {});
        const img::ReplaceResult replaced = img::replaceDocument(work, target);
        if (!replaced.ok())
            throw copyError(rt::PathFileAccess, replaced.status.text);
        // Reached only when nothing was thrown, so every failure returns false.
        result = true;
    }, hold);
    return result;
}

} // namespace mdlCommon
