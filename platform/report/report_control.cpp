/*
 * Runs a listing report from a definition file to a preview window, a printer, a PDF or a text
 * file. Action loads the definition, lays the caller's title formulas over it, turns the selection
 * formula into a condition with bound values, runs a SELECT on Info and hands the rows to the
 * chosen output. The outputs read rows through RowSource, either straight from the query or, for
 * the preview, from a stored copy. Properties must be set before Action, which stops at the first
 * failed step and returns its error number and text.
 */
#include "platform/report/report_control.h"
#include "platform/door/door_folder.h"
#include "platform/report/report_output.h"
#include "platform/report/selection_formula.h"
#include "platform/sys/work_files.h"
#include "platform/ui/printer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QScopeGuard>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdexcept>
#include <vector>

namespace report {

namespace {

// The row count stays 0 in a failed result, even when some rows had already been drawn.
ReportResult Failed(int number, const QString& description)
{
    ReportResult r;
    r.ok = false;
    r.number = number;
    r.description = description;
    return r;
}

// A null becomes an empty cell, and a date loses its time: "2014-05-01 13:30:00" gives
// "2014-05-01".
QString CellText(const QVariant& v, bool isDate)
{
    if (v.isNull())
        return {};
    if (isDate) {
        // SQLite keeps "yyyy-MM-dd HH:mm:ss"; PostgreSQL gives a date and time.
        if (v.typeId() == QMetaType::QString)
            return v.toString().left(10);
        return v.toDateTime().toString("yyyy-MM-dd");
    }
    return v.toString();
}

// Reads straight from the executed query, so the rows can be walked once and the query must
// outlive this object. Cells are fetched by position, which works because Action builds the SELECT
// list from the same columns in the same order.
class QueryRows : public RowSource {
public:
    QueryRows(QSqlQuery& q, const ReportDefinition& d) : m_q(q)
    {
        for (const ReportColumn& c : d.columns)
            m_isDate.push_back(c.field == QLatin1String("Entry Date"));
    }
    bool next(QStringList& row) override
    {
        if (!m_q.next())
            return false;
        row.resize(qsizetype(m_isDate.size()));
        for (size_t i = 0; i < m_isDate.size(); ++i)
            row[qsizetype(i)] = CellText(m_q.value(int(i)), m_isDate[i]);
        return true;
    }

private:
    QSqlQuery& m_q;
    std::vector<bool> m_isDate;
};

// Walks rows kept elsewhere, starting at the first for each new object; the list must outlive it.
class StoredRows : public RowSource {
public:
    explicit StoredRows(const std::vector<QStringList>& rows) : m_rows(rows) {}
    bool next(QStringList& row) override
    {
        if (m_at >= m_rows.size())
            return false;
        row = m_rows[m_at++];
        return true;
    }

private:
    const std::vector<QStringList>& m_rows;
    size_t m_at = 0;
};

QString Quoted(const QString& field) { return "\"" + field + "\""; }

// Draws into a PDF beside the target and renames it over the target when done: the work file is
// made, written and renamed in the target's folder as the door reached it.
bool WritePdf(const QString& path, const ReportDefinition& d, RowSource& rows, qint64& count, QString& error)
{
    QString name;
    const sys::DoorFolder folder = sys::DoorFolder::parentOf(path, &name);
    if (!folder.ok()) {
        error = folder.error();
        return false;
    }
    // A work file of this process beside the target: what a killed run left goes with a later
    // clean-up of the folder.
    const QString work = QFileInfo(sys::newWorkFile(folder.path(), name)).fileName();
    // O_EXCL makes the open fail if the name already exists, so no existing file is written into.
    sys::OpenedFile opened = folder.openFile(work, O_WRONLY | O_CREAT | O_EXCL);
    QFile temp;
    if (!opened.ok() || !temp.open(opened.fd.get(), QIODevice::WriteOnly)) {
        error = opened.ok() ? temp.errorString() : opened.error;
        // The guard that removes the work file is not set up yet, so this exit removes it itself.
        if (opened.ok())
            folder.remove(work);
        return false;
    }
    bool placed = false;
    const auto removeWork = qScopeGuard([&] {
        if (!placed)
            folder.remove(work);
    });
    {
        // The writer has a block of its own so that it is done with the file before the flush is
        // checked. Page size and resolution come before DrawReport, which measures its layout from
        // the device.
        QPdfWriter writer(&temp);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setResolution(300);
        writer.setTitle(d.title);
        count = DrawReport(writer, d, rows);
    }
    if (!temp.flush()) {
        error = temp.errorString();
        return false;
    }
    // QFile does not close a descriptor it was handed, so the descriptor is still open for the
    // mode change, which is made before the file appears under the target's name.
    temp.close();
    ::fchmod(opened.fd.get(), 0644);
    if (const sys::Step renamed = folder.renameOver(work, name); !renamed) {
        error = renamed.error;
        return false;
    }
    placed = true;
    return true;
}

} // namespace

// An index outside 0 to 99 is ignored. The list is padded with empty entries: setting 2 on an
// empty list gives three entries, the first two unset. An empty text unsets a formula, since
// Action skips it.
void ReportControl::setFormulas(int index, const QString& text)
{
    if (index < 0 || index > 99)
        return;
    while (m_formulas.size() <= index)
        m_formulas.append(QString());
    m_formulas[index] = text;
}

QString ReportControl::Formulas(int index) const { return m_formulas.value(index); }

ReportResult ReportControl::Action(int action)
{
    if (action != 1)
        return {};
    auto file = FindDefinitionFile(ReportFileName);
    if (!file)   // an installation that keeps no definitions of its own uses those beside the program
        file = FindDefinitionFile(QCoreApplication::applicationDirPath() + "/" + QFileInfo(ReportFileName).fileName());
    if (!file)
        return Failed(rpterr::DefinitionNotFound, "Report definition not found: " + ReportFileName);
    const std::optional<QByteArray> bytes = sys::readNoForeignLinks(*file, nullptr, 1 << 20);
    if (!bytes)
        return Failed(rpterr::DefinitionUnreadable, "Unrecognised report definition");
    auto definition = ParseDefinition(*bytes);
    if (!definition)
        return Failed(rpterr::DefinitionUnreadable, "Unrecognised report definition");
    ReportDefinition& d = *definition;
    // A formula set by the caller replaces the definition's formula at that index, name included.
    // Headings look formulas up by name, so {POTitle} shows the new text when the new formula is
    // also named POTitle. If the definition has three formulas, index 3 is refused.
    for (int i = 0; i < m_formulas.size(); ++i) {
        if (m_formulas[i].isEmpty())
            continue;
        const auto f = ParseTitleFormula(m_formulas[i]);
        if (!f || i >= d.formulas.size())
            return Failed(rpterr::BadFormula, "Error in formula " + QString::number(i) + ": " + m_formulas[i]);
        d.formulas[i] = *f;
    }

    QVariantList values;
    QString condition;
    // The parser reports errors by throwing; they become a result here, before the connection is
    // asked for.
    try {
        const auto tree = ParseFormula(SelectionFormula);
        condition = ConditionSql(tree.get(), values);
    } catch (const std::invalid_argument& e) {
        return Failed(rpterr::BadFormula, "Error in formula: " + QString::fromStdString(e.what()));
    }

    // Calling an empty std::function would throw, so it is tested first.
    if (!connection)
        return Failed(rpterr::NoConnection, "No database connection");
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return Failed(rpterr::NoConnection, "No database connection");
    QStringList columns, order;
    for (const ReportColumn& c : d.columns)
        columns << Quoted(c.field);
    for (const QString& s : d.sort)
        order << Quoted(s);
    // Column names cannot be bound, so they are quoted into the text; both parsers accept only
    // names from ReportFields(). Columns Heat # and Entry Date give SELECT "Heat #", "Entry Date"
    // FROM "Info".
    QString sql = "SELECT " + columns.join(", ") + " FROM \"Info\"";
    if (!condition.isEmpty())
        sql += " WHERE " + condition;
    if (!order.isEmpty())
        sql += " ORDER BY " + order.join(", ");

    QSqlQuery q(db);
    // Has to be set before the query is prepared. Forward-only is enough because each row is read
    // once.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return Failed(rpterr::QueryFailed, q.lastError().text());
    // The values are in the order ConditionSql appended them, which is the order of the question
    // marks.
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return Failed(rpterr::QueryFailed, q.lastError().text());
    QueryRows rows(q, d);

    ReportResult result;
    QString error;
    switch (Destination) {
    case ToFile: {
        const bool ok = PrintFileType == PdfFile ? WritePdf(PrintFileName, d, rows, result.rows, error)
                                                 : WriteTextReport(PrintFileName, d, rows, result.rows, error);
        if (!ok)
            return Failed(rpterr::OutputFailed, "Cannot write " + PrintFileName + ": " + error);
        break;
    }
    case ToPrinter: {
        if (!Printer || !Printer->isValid())
            return Failed(rpterr::OutputFailed, "No printer is set up");
        Printer->setDocName(d.title);
        result.rows = DrawReport(*Printer, d, rows);
        // DrawReport returns a row count and no error, so the job is checked once drawing is over.
        if (const QString why = ui::jobRefusal(*Printer); !why.isEmpty())
            return Failed(rpterr::OutputFailed, why);
        break;
    }
    // Any value other than ToFile and ToPrinter ends up here, not just ToWindow.
    default: {
        // The preview draws again whenever it is asked to, so it keeps its own copy of the rows.
        auto stored = std::make_shared<std::vector<QStringList>>();
        QStringList row;
        while (rows.next(row))
            stored->push_back(row);
        result.rows = qint64(stored->size());
        // What is turned or set in the preview stays with it: it draws on a printer of its own, on the
        // chosen printer and its paper, and the chosen printer is left as it was found.
        std::shared_ptr<QPrinter> own = ui::newPrinter(Printer ? Printer->printerName() : QString());
        auto* preview = new QPrintPreviewDialog(own.get(), previewParent);
        preview->setAttribute(Qt::WA_DeleteOnClose);
        // The dialog does not own its printer. The connection holds a reference, which keeps the
        // printer alive until the dialog is destroyed, long after this function has returned.
        QObject::connect(preview, &QObject::destroyed, [own] {});
        preview->setWindowTitle(d.title);
        // The definition is captured by copy because it is local to Action. A new StoredRows for
        // each request starts again at the first row.
        QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview, [stored, d](QPrinter* printer) {
            StoredRows again(*stored);
            DrawReport(*printer, d, again);
        });
        preview->show();
        break;
    }
    }
    return result;
}

} // namespace report
