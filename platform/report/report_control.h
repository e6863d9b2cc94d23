#pragma once
// The report control of the listing windows: the windows set its properties (definition file,
// selection formula, title formulas, data file and login, destination, file type and name) and
// run it. Behind it, the engine reads the definition file (report_definition.h), runs the
// selection formula as bound SQL on the connection it is given (selection_formula.h) and sends
// the rows to a preview window, the printer, a PDF file or a fixed-width text file
// (report_output.h).
//
//   report::ReportControl rpt;
//   rpt.ReportFileName = appPath + "QVAHEAT.RPT";
//   rpt.SelectionFormula = formula;
//   rpt.connection = [] { return sharedConnection(); };
//   rpt.Destination = report::ToPrinter;
//   report::ReportResult r = rpt.Action(1);   // r.ok, or r.number / r.description

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

namespace report {

enum Destination : int { ToWindow = 0, ToPrinter = 1, ToFile = 2 };
enum PrintFileType : int { TextFile = 4, PdfFile = 31 };

// Error numbers of the engine.
namespace rpterr {
constexpr int DefinitionNotFound = 20501;   // no definition file of that name
constexpr int DefinitionUnreadable = 20504; // "Unrecognised report definition"
constexpr int BadFormula = 20515;           // the selection or a title formula is not understood
constexpr int NoConnection = 20599;         // no database connection to read from
constexpr int QueryFailed = 20597;          // the database refused the statement
constexpr int OutputFailed = 20545;         // the printer or the file could not be written
} // namespace rpterr

struct ReportResult {
    bool ok = true;
    int number = 0;
    QString description;
    qint64 rows = 0;   // rows listed
};

class ReportControl {
public:
    QString ReportFileName;      // full path; the file name matches without regard to case; where that
                                 // folder has none, the definition of that name beside the program serves
    QString SelectionFormula;    // "" lists every row
    QString DataFiles0;          // the database file (SQLite), kept for the record only
    QString UserName;            // login values; the engine reads through `connection`
    QString Password;            // never traced, shown or written
    QString Connect;             // connect text without a password
    int Destination = ToWindow;
    QPrinter* Printer = nullptr; // ToPrinter prints on it, on its queue and paper as the caller set them
                                 // up; the preview prints on it too
    int PrintFileType = TextFile;
    QString PrintFileName;
    QWidget* previewParent = nullptr;   // owner of the preview window

    // The open connection the rows are read from; the engine neither opens nor closes it.
    std::function<QSqlDatabase()> connection;

    // Numbered formulas of the definition (0 POTitle, 1 VendTitle, 2 MfgTitle in the listings):
    // "Name = 'text'". An index the definition does not have is refused when the report runs.
    void setFormulas(int index, const QString& text);
    QString Formulas(int index) const;

    // Runs the report (action 1; other actions do nothing). The preview is shown modeless and
    // owns a copy of the rows; the printer and file destinations draw page by page from the query.
    ReportResult Action(int action);

private:
    QStringList m_formulas;   // "" where not set
};

} // namespace report
