// What an e-mail may attach: documents read whole, together within the site's limit. Every way a
// message leaves (the mail server, the mail client, the sendmail program) passes this check.

#include "output/frm_common.h"
#include "common/attachment_limit.h"
#include "platform/image/document_check.h"
#include "platform/sys/paths.h"

#include <QFileInfo>

using namespace mdlCommon;

namespace frmCommon {

QString CheckAttachments(const QStringList& files)
{
    const QString nothingSent = "; nothing was sent";
    QString why;
    const std::optional<qint64> limit = AttachmentLimit(&why);
    if (!limit)
        return why + nothingSent;
    // The sizes first: a file too large for any message is never read, copied or streamed.
    qint64 total = 0;
    for (const QString& file : files) {
        total += std::max<qint64>(QFileInfo(sys::nativePath(file)).size(), 0);
        if (total > *limit)
            return "The attachments come to " + MegabytesText(total) + " with " + file + ", more than the "
                   + QString::number(*limit >> 20) + " MB a message may carry ([Email] AttachmentLimit)" + nothingSent;
    }
    for (const QString& file : files) {
        // This process's own copies were made from pages it read whole.
        if (IsOutputCopy(file))
            continue;
        if (const img::Status s = img::checkDocument(sys::nativePath(file)); !s) {
            QString reason = s.text;
            reason.remove(": " + sys::nativePath(file)).remove(": " + file);
            return "The document " + file + " cannot be attached: " + reason + nothingSent;
        }
    }
    return {};
}

} // namespace frmCommon
