#pragma once
// Report definition files: a small text format of our own, one "Key=value" a line.
//
//   QUORVA REPORT
//   Title=Test Reports by Heat Number
//   Column=Heat #|Heat #|16          field | heading | width in characters
//   Column=P/O #|{POTitle}|16        a heading in braces takes the value of that formula
//   Sort=Heat #,Entry Date
//   Group=Heat #                     optional: a group line where the value changes
//   Formula=POTitle = 'P/O #'        numbered formulas, index 0 first
//
// Fields are the columns of table Info: Heat #, Part #, P/O #, Vend Name, Mfg Name, Entry Date,
// Image #.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace report {

struct ReportColumn {
    QString field;
    QString heading;
    int width = 10;
};

struct ReportFormula {
    QString name;
    QString text;   // the quoted value
};

struct ReportDefinition {
    QString title;
    QList<ReportColumn> columns;
    QStringList sort;
    QString group;
    QList<ReportFormula> formulas;

    // The heading as shown: "{Name}" gives that formula's text.
    QString headingOf(const ReportColumn& c) const;
};

// The fields a definition and a formula may name.
const QStringList& ReportFields();

// The path of the file in its folder matched without regard to case; nullopt when none.
std::optional<QString> FindDefinitionFile(const QString& path);

// Parses a definition; nullopt for anything that is not one (wrong first line, an unknown key or
// field, no column).
std::optional<ReportDefinition> ParseDefinition(const QByteArray& bytes);

// "Name = 'text'" -> name and text; nullopt when it is not of that form.
std::optional<ReportFormula> ParseTitleFormula(const QString& formula);

} // namespace report
