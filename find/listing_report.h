#pragma once
// What the two listing windows share: the date part of a selection formula, the login and
// definition file of the database in use, and running the report control with its failure
// raised as the procedure's error.

#include "platform/report/report_control.h"

#include <QString>
#include <initializer_list>

class QEvent;
class QLineEdit;
class QWidget;

namespace listing {

// "{Info.Entry Date} >= Date (2014,5,1)" / "<=" for the date typed (any date the system reads);
// throws RunError 13 when the text is not a date.
QString DateFormula(const QString& op, const QString& dateText);
// Checks the date boxes before a listing runs (whatever pressed its button): the first whose
// text is no date is refused ("Invalid Date") and takes the focus; false then.
bool DatesChecked(std::initializer_list<QLineEdit*> boxes);
// Appends " and " (when `formula` is not empty) and `part`.
void AppendFormula(QString& formula, const QString& part);
// The range of one text field: UpperCase({Info.<field>})>="FROM" and ...<="TO", each only when
// its box is not empty; a double quote inside a value is doubled.
void AppendRange(QString& formula, const QString& field, const QString& from, const QString& to);

// Points the control at the definition `baseName` (+ "SQL" on the database server) + `extension`
// in the program folder and gives it the login: the data file, user name and password for the
// embedded database (the latter two only when a user is set); for the server a connect text
// "DSN = <server>;UID = <user>;DSQ = Quorva" that holds no password (the password goes only into
// the control's Password). The rows are read on the program's own connection.
void SetLogin(report::ReportControl& rpt, const QString& baseName, const QString& extension);

// Runs the report; a failure of the control is thrown as RunError with its number and text.
void RunReport(report::ReportControl& rpt);

// The focus events of a listing window's boxes: the whole text is selected on entry; a date box
// (`isDate`) that is left for another control of its window is checked ("Invalid Date", the focus
// comes back), but not when the focus goes to `cancel` or the window is left or closing, so the
// window can always be ended.
void BoxFocusEvent(QLineEdit* box, QEvent* event, bool isDate, QWidget* cancel);

} // namespace listing
