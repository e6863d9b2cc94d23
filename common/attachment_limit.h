#pragma once
// How much an e-mail may carry: the site's limit on the attachments of one message.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace mdlCommon {

// The megabytes the attachments of one message may come to when the site sets none.
constexpr int kDefaultAttachmentMB = 25;

// The limit in bytes: [Email] AttachmentLimit of the local settings file, a whole number of
// megabytes (1 MB = 1048576 bytes) from 1 to 1048576, or kDefaultAttachmentMB when the key is
// empty. std::nullopt, with why in `why`, for any other value: a limit that cannot be read stops
// the send rather than letting everything through.
std::optional<qint64> AttachmentLimit(QString* why);

// `bytes` as a message gives a size: megabytes with one decimal ("3072.0 MB").
QString MegabytesText(qint64 bytes);

} // namespace mdlCommon
