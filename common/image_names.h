#pragma once
// Names of document files: a prefix ("TR" stored document, "OR" original copy, "TM", "TP", ...),
// the image number in 6 digits (up to 999999) or 9 digits (up to 999999999; larger numbers keep
// all their digits) and ".TIF" or ".PDF" by the file-type code ("P" PDF, anything else TIFF).
// Every routine has the standard error handler and traces its name.

#include <QString>
#include <QVariant>
#include <optional>

namespace mdlCommon {

// The file name without folder. fileType defaults to GetType(), prefix to "TR". An image number
// that is no whole number fitting 32 bits, or is negative, shows the error box and gives "".
QString GetImageName(const QVariant& imageNumber, const std::optional<QString>& fileType = std::nullopt,
                     const std::optional<QString>& prefix = std::nullopt);

// The file name after its prefix (the digits and the extension) of a number of 0 or more, as
// GetImageName writes it: GetImageName(n, type, prefix) is prefix + ImageNameTail(n, type). No
// procedure frame, for names made many at a time.
QString ImageNameTail(qint32 imageNumber, const QString& fileType);

// The same name with another prefix (the old one is taken as two characters), with or without
// its folder. A name with only digits before its extension gives the new prefix and the whole
// text; with the folder asked for, the error box is shown as well.
QString GetNewName(const QString& path, const QString& newPrefix, bool withFolder);

// The image number in a file name or path; 0 after the error box when it has none.
qint32 GetImageNumber(const QString& path);

// ".PDF" for the code "P" exactly, ".TIF" for every other code.
QString GetExtension(const QString& fileType);

// Folder and file name joined with one separator: "\" when the folder is written with "\", "/"
// otherwise; a folder that already ends with "\" or "/" gets none added.
QString GetPath(const QString& folder, const QString& fileName);

// The folder of a path, without trailing separator ("\" or "/"); "" when there is none. The
// last four characters are never taken as a separator.
QString GetDir(const QString& path);

// The file-type code of new documents: "P" when SaveExtension is ".PDF", "4" otherwise.
QString GetType();

// The file-type code of a file: "P" for a name ending in "pdf" in any case, "4" otherwise.
QString GetFileType(const QString& path);

} // namespace mdlCommon
