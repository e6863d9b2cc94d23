#pragma once
// What every window and job says of a stored document that cannot be read whole: the document
// named by its file and image number, and the reader's reason, never a run-time error number.

#include <QString>

namespace mdlCommon {

// The reader's reason without the file's name (the text around it names the document).
QString ReasonWithoutPath(const QString& text, const QString& path);

// Why the document at `path` cannot be read whole (every page read as the jobs read it): "" when
// it can.
QString WhyNotWhole(const QString& path);

// "Document <path> (image number N) cannot be read whole: <why>"; without the image number when
// `imageNumber` is 0 or less. `why` may still name `path`: it is said once.
QString NotWholeText(qint32 imageNumber, const QString& path, const QString& why);

// Shows NotWholeText, followed by `after` on a line of its own when given, in a box with the title
// "Damaged Document".
void TellNotWhole(qint32 imageNumber, const QString& path, const QString& why, const QString& after = {});

} // namespace mdlCommon
