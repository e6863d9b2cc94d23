#pragma once
// Page lists and output queues.
//
// A page list is "All" or "" for every page, otherwise page numbers from 1 to 999 separated by
// commas. An output queue is a pair of texts: the file list (path ";" pages ";" path ";" pages ...)
// and the message list (one message string per queued file, joined by ";"). Neither a path nor a
// page list may hold ";".

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace mdlCommon {

// Flags 0 to 999; flag n is set when page n is to be sent (flag 0 belongs to no page).
using PageFlags = std::array<bool, 1000>;

// The flags of a page list. "" and "All" (exactly) set every flag; otherwise each item's leading
// number (blanks ignored, rounded half to even) sets its flag, and an item without a number sets
// flag 0. A number outside 0 to 999 shows the error box (error 9; error 6 beyond 16 bits) and
// gives no flags at all.
std::optional<PageFlags> CheckPages(const QString& pageList);

// The paths of a queue's file list joined by `delimiter`; `somePages` is set when any page list
// is neither "" nor "All". A list with a path lacking its page list shows the error box (error 9)
// and gives "", with `somePages` as the pairs before it left it.
QString BuildFileList(const QString& fileList, const QString& delimiter, bool& somePages);
// The same paths as a list, which no character of a path can break (empty after the error box).
QStringList BuildFileList(const QString& fileList, bool& somePages);

// Deletes the temporary output copies in a list joined by `delimiter`. Only files inside TempDir
// are deleted; any other item, and files that are missing or cannot be deleted, are passed over
// silently.
void DeleteTempFiles(const QString& list, const QString& delimiter);
void DeleteTempFiles(const QStringList& files);

// Queues the current document (CurImagePath) with the page list and the message string of the
// current header values. Nothing happens while no document is current. A path or page list
// holding ";" is refused with a message, leaving both lists as they were. True when queued.
bool AddFileAndMessage(QString& fileList, QString& messageList, const QString& pageList);

} // namespace mdlCommon
