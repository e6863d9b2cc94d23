#pragma once
// Search criteria as the database runs them: a condition in the system's form with one "?" for
// every value, the values bound in order. Column names come only from the criteria's fixed
// search columns, so nothing typed into a search field ever becomes SQL text.

#include "common/criteria.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

namespace mdlDataAccess {

// The condition for `criteria` ("" when it is empty); its values are appended to `values`.
// Groups are joined by AND, the items of a list by OR. Texts compare without regard to case for
// every letter, through the folded twins of the columns and their indexes; a LIKE item takes "%"
// and "_" as wildcards. Info.[Image #] compares with a whole number, and
// an item that is none matches no entry. Throws RunError 5 for a column outside the search
// columns (criteria built by AddToQry have none).
QString CriteriaCondition(const mdlCommon::Criteria& criteria, QVariantList& values);
// The values of CriteriaCondition without its text, and the condition's shape: two criteria of
// the same shape have the same condition text (for one engine), whatever their values, so a
// statement built around the condition can be kept by its shape. Throws as CriteriaCondition.
void CriteriaValues(const mdlCommon::Criteria& criteria, QVariantList& values, QByteArray& shape);
// Whether criteria of this shape (as CriteriaValues gives it, after any leading letters of the
// caller's from `from` on) name only columns of Info and hold a group that an index of Info
// bounds: an image number, or a field whose every item is an exact value or a pattern that begins
// with text. Their matches are then read through that index, whatever the other groups.
bool InfoIndexBounded(const QByteArray& shape, qsizetype from = 0);

} // namespace mdlDataAccess

