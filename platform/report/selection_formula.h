#pragma once
// Record-selection formulas of the listing windows, parsed into a syntax tree and run as a
// bound SQL condition. The language is the subset the windows build:
//   {Info.Entry Date} >= Date (2014,5,1)
//   UpperCase({Info.Heat #})>="A12"           a doubled "" inside the quotes is one "
//   <comparison> and <comparison> ...
// Comparisons: >=, <=, =, >, <. A date bound compares the entry's day: "<= Date (2014,5,1)"
// takes every time of 1 May 2014. Field names come from ReportFields() only; values are bound.

#include <QDate>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

namespace report {

struct FormulaNode {
    enum Kind { And, Compare } kind = Compare;
    std::unique_ptr<FormulaNode> left, right;   // And
    QString field;                              // Compare
    bool upper = false;                         // UpperCase(...) around the field
    QString op;                                 // ">=", "<=", "=", ">", "<"
    std::optional<QDate> date;                  // Date (y,m,d), or
    QString text;                               // a quoted text
};

// The tree of a formula; nullptr for the empty formula. Throws std::invalid_argument with a
// description for anything outside the language.
std::unique_ptr<FormulaNode> ParseFormula(const QString& formula);

// The SQL condition of the tree ("" for none), fields as quoted column names of table Info,
// values appended to `values` (dates in the stored form "yyyy-MM-dd HH:mm:ss").
QString ConditionSql(const FormulaNode* tree, QVariantList& values);

// A formula text for a value: the text between double quotes, an inner " doubled.
QString FormulaText(const QString& value);

} // namespace report
