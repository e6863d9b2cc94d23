/*
 * Turns the site's attachment setting into a byte limit, and byte counts into text for messages.
 */
#include "common/attachment_limit.h"
#include "common/process_state.h"
#include "common/settings_file.h"

#include <QRegularExpression>

namespace mdlCommon {
namespace {

constexpr qint64 kMegabyte = 1 << 20;
constexpr int kMostMB = 1 << 20;

} // namespace

std::optional<qint64> AttachmentLimit(QString* why)
{
    const QString text = GetIni(g.IniFile, "Email", "AttachmentLimit").trimmed();
    if (text.isEmpty())
        return kDefaultAttachmentMB * kMegabyte;
    // Seven digits are enough for 1048576 and too few to overflow toInt; signs, decimals and
    // longer numbers become 0 and fail the range check.
    static const QRegularExpression digits("^[0-9]{1,7}$");
    const int mb = digits.match(text).hasMatch() ? text.toInt() : 0;
    if (mb < 1 || mb > kMostMB) {
        if (why)
            *why = "The attachment limit '" + text + "' ([Email] AttachmentLimit of " + g.IniFile
                   + ") is not a whole number of megabytes from 1 to " + QString::number(kMostMB);
        return std::nullopt;
    }
    // kMegabyte is 64 bits wide, so the product is too.
    return mb * kMegabyte;
}

QString MegabytesText(qint64 bytes) { return QString::number(double(bytes) / kMegabyte, 'f', 1) + " MB"; }

} // namespace mdlCommon
