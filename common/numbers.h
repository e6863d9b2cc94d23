#pragma once
// Numbers read from text (settings values, page lists, fields of text files): the text's leading
// number, blanks ignored, 0 when there is none, rounded to the nearest whole number with a half
// going to the even neighbour, then held in a 16-bit or 32-bit signed integer.

#include <QString>
#include <QtGlobal>

namespace mdlCommon {

// The value of the text's leading number. Blanks, tabs and line feeds anywhere are skipped; an
// optional sign, digits, one decimal point and an exponent (E or D, optional sign, digits) are
// read; reading stops at the first character that cannot continue the number. 0 when the text
// starts with no number. A value too large for a double is +/- infinity.
double LeadingNumber(const QString& text);

// Rounds to the nearest whole number, a half to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double value);

// The leading number rounded half to even. Throws RunError 6 (overflow) when the result lies
// outside the range of the type.
qint16 ToInt16(const QString& text);
qint32 ToInt32(const QString& text);

// The value of a text that is wholly one number, blanks around it allowed ("12", " 1.5 ",
// "-3e2"). Throws RunError 13 (type mismatch) for any other text, "12abc" and "" among them.
double WholeNumber(const QString& text);

// The same for a value already in hand.
qint16 ToInt16(double value);
qint32 ToInt32(double value);

} // namespace mdlCommon
