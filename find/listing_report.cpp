/*
 * Builds a listing's selection formula piece by piece, points the report control at its definition
 * and login, and runs it. The formula grows in the caller's string, with AppendFormula joining the
 * conditions. SetLogin has to come before RunReport: it leaves in the control the function that
 * opens the shared connection, which RunReport closes once the control returns. Date boxes get the
 * same CheckDate when they are left and again before a run.
 */
#include "find/listing_report.h"
#include "common/dates.h"
#include "common/process_state.h"
#include "common/run_error.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "platform/report/selection_formula.h"
#include "common/window_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace listing {

QString DateFormula(const QString& op, const QString& dateText)
{
    const auto date = mdlCommon::TextToDate(dateText);
    if (!date)
        throw RunError(rt::TypeMismatch);
    return "{Info.Entry Date} " + op + " Date (" + date->date().toString("yyyy,M,d") + ")";
}

bool DatesChecked(std::initializer_list<QLineEdit*> boxes)
{
    for (QLineEdit* box : boxes) {
        QString copy = box->text();
        if (!mdlQuorva::CheckDate(copy)) {
            box->setFocus();
            return false;
        }
    }
    return true;
}

void AppendFormula(QString& formula, const QString& part)
{
    if (!formula.isEmpty())
        formula += " and ";
    formula += part;
}

void AppendRange(QString& formula, const QString& field, const QString& from, const QString& to)
{
    // Both sides are upper-cased, so case does not matter, and both ends are included: field Part
    // from a1 to b2 gives UpperCase({Info.Part})>="A1" and UpperCase({Info.Part})<="B2".
    if (!from.isEmpty())
        AppendFormula(formula, "UpperCase({Info." + field + "})>=" + report::FormulaText(from.toUpper()));
    if (!to.isEmpty())
        AppendFormula(formula, "UpperCase({Info." + field + "})<=" + report::FormulaText(to.toUpper()));
}

void SetLogin(report::ReportControl& rpt, const QString& baseName, const QString& extension)
{
    QString user = mdlCommon::GetIni(g.ServerIniFile, "Data", "UserID");
    QString password = mdlCommon::GetIni(g.ServerIniFile, "Data", "Password");
    // User and password are replaced together, so a password from one settings file is never
    // paired with a user from the other.
    if (user.isEmpty()) {
        user = mdlCommon::GetIni(g.IniFile, "Data", "UserID");
        password = mdlCommon::GetIni(g.IniFile, "Data", "Password");
    }
    if (g.DatabaseType == QLatin1String("Access")) {
        rpt.DataFiles0 = g.DatabasePath;
        rpt.ReportFileName = g.AppPath + baseName + extension;
        if (!user.isEmpty()) {
            rpt.UserName = user;
            rpt.Password = password;
        }
    } else {
        rpt.Connect = "DSN = " + mdlCommon::GetIni(g.ServerIniFile, "Data", "Server") + ";UID = " + user +
                      ";DSQ = Quorva";
        rpt.UserName = user;
        rpt.Password = password;
        rpt.ReportFileName = g.AppPath + baseName + "SQL" + extension;
    }
    rpt.connection = [] {
        mdlDataAccess::OpenConnection();
        return mdlDataAccess::ConnectionOpen() ? mdlDataAccess::SharedConnection() : QSqlDatabase();
    };
}

void RunReport(report::ReportControl& rpt)
{
    const report::ReportResult r = rpt.Action(1);
    // Closed before the result is examined, so a failed report does not leave the connection open
    // when the error is thrown.
    mdlDataAccess::CloseConnection();
    if (!r.ok)
        throw RunError(r.number, r.description);
}

void BoxFocusEvent(QLineEdit* box, QEvent* event, bool isDate, QWidget* cancel)
{
    // Selecting waits for the event loop, because the mouse press that brought the focus would
    // otherwise clear the selection again.
    if (event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    if (event->type() != QEvent::FocusOut || !isDate)
        return;
    if (!mdlCommon::LeftForACheck(box, event, cancel))
        return;
    QString copy = box->text();
    // The focus change is still under way here, so taking the focus back is put off until it has
    // finished.
    if (!mdlQuorva::CheckDate(copy))
        QTimer::singleShot(0, box, [box] { box->setFocus(); });
}

} // namespace listing
