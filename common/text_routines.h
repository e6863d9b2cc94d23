#pragma once
// Field values as stored or shown texts, and word lists: heat, part and purchase-order numbers
// typed as words separated by blanks.

#include <QString>
#include <QVariant>

namespace mdlCommon {

// The text without blanks (character 32 only) at both ends.
QString TrimBlanks(const QString& text);

// The text cut to at most `size` characters, as a value is stored in a column of that size; whole
// for a size of 0 or less. A character outside the Basic Multilingual Plane (two UTF-16 units)
// counts as one and is never split.
QString CutToWidth(const QString& text, qint16 size);

// A value as text: Null or invalid gives ""; dates as the regional date text (with the time when
// it is not midnight), truth values as "True"/"False", numbers in decimal.
QString VariantText(const QVariant& value);

// The value as trimmed text; one blank (" ") when it is Null, empty or only blanks. The form in
// which an empty P/O number, vendor or manufacturer name is stored and compared.
QString NullToBlank(const QVariant& value);

// The value as text, untrimmed; "" when it is Null.
QString NullToEmpty(const QVariant& value);

// Takes the first word off a blank-separated list: returns it and leaves the rest (trimmed) in
// `text`. Control characters at the end of the list are not part of its last word. A text that
// begins with a blank yields "" and the trimmed rest. Standard error handler.
QString GetNext(QString& text);

// The number of words of a blank-separated list; 0 for a text that is empty or holds only blanks
// and control characters. No boundary of its own.
qint32 CountWords(const QString& text);

} // namespace mdlCommon
