/*
 * Reads report definitions and answers questions about them: where the file is, what it contains
 * and which heading a column shows. ParseDefinition goes line by line and gives up on the whole
 * file at the first line it does not accept, so a caller gets a complete definition or none. Title
 * formulas go through ParseTitleFormula both here and when a caller overrides one, so both follow
 * the same form.
 */
#include "platform/report/report_definition.h"

#include <QDir>
#include <QFileInfo>

namespace report {

// These names end up as column names in the SQL text, so a name added here must exist in table
// Info. They are matched exactly, case included.
const QStringList& ReportFields()
{
    static const QStringList fields{"Heat #", "Part #", "P/O #", "Vend Name", "Mfg Name", "Entry Date", "Image #"};
    return fields;
}

// The formula name is matched without regard to case. When no formula has that name, the heading
// is shown as written, braces included.
QString ReportDefinition::headingOf(const ReportColumn& c) const
{
    if (c.heading.startsWith('{') && c.heading.endsWith('}')) {
        const QString name = c.heading.mid(1, c.heading.size() - 2);
        for (const ReportFormula& f : formulas)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return f.text;
    }
    return c.heading;
}

std::optional<QString> FindDefinitionFile(const QString& path)
{
    const QFileInfo info(path);
    // An exact match wins; the folder is listed only when there is none, and the first name that
    // matches is taken.
    if (info.isFile())
        return path;
    const QDir dir = info.dir();
    if (!dir.exists())
        return std::nullopt;
    for (const QString& name : dir.entryList(QDir::Files))
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return std::nullopt;
}

// For "POTitle = 'P/O #'" the equals sign is at 8 and the quotes at 10 and 16, which gives the
// name POTitle and the text P/O #. The closing quote is the last one in the string, so an
// apostrophe inside the text is kept. Only blanks may stand between the equals sign and the
// opening quote, or after the closing one.
std::optional<ReportFormula> ParseTitleFormula(const QString& formula)
{
    const int eq = formula.indexOf('=');
    const int open = formula.indexOf('\'', eq + 1);
    const int close = formula.lastIndexOf('\'');
    if (eq <= 0 || open < 0 || close <= open)
        return std::nullopt;
    if (!formula.mid(eq + 1, open - eq - 1).trimmed().isEmpty() || !formula.mid(close + 1).trimmed().isEmpty())
        return std::nullopt;
    const QString name = formula.left(eq).trimmed();
    if (name.isEmpty() || name.contains(' '))
        return std::nullopt;
    return ReportFormula{name, formula.mid(open + 1, close - open - 1)};
}

std::optional<ReportDefinition> ParseDefinition(const QByteArray& bytes)
{
    const QStringList lines = QString::fromUtf8(bytes).split('\n');
    if (lines.isEmpty() || lines[0].trimmed() != QLatin1String("QUORVA REPORT"))
        return std::nullopt;
    ReportDefinition d;
    for (int i = 1; i < lines.size(); ++i) {
        // Trimming also drops the CR of a CR LF file. A "#" marks a comment only at the start of a
        // line, so field names such as Heat # are unaffected.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Splits at the first equals sign, so the one inside a Formula value stays in the value.
        const int eq = line.indexOf('=');
        if (eq <= 0)
            return std::nullopt;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Title")) {
            d.title = value;
        } else if (key == QLatin1String("Column")) {
            const QStringList parts = value.split('|');
            bool ok = false;
            // Unless there are exactly three parts, ok stays false and the line is refused; a
            // heading therefore cannot contain "|".
            const int width = parts.size() == 3 ? parts[2].trimmed().toInt(&ok) : 0;
            if (!ok || width <= 0 || width > 200 || !ReportFields().contains(parts[0].trimmed()))
                return std::nullopt;
            d.columns.append({parts[0].trimmed(), parts[1].trimmed(), width});
        } else if (key == QLatin1String("Sort")) {
            for (const QString& f : value.split(',')) {
                if (!ReportFields().contains(f.trimmed()))
                    return std::nullopt;
                d.sort.append(f.trimmed());
            }
        } else if (key == QLatin1String("Group")) {
            if (!ReportFields().contains(value))
                return std::nullopt;
            d.group = value;
        } else if (key == QLatin1String("Formula")) {
            const auto f = ParseTitleFormula(value);
            if (!f)
                return std::nullopt;
            d.formulas.append(*f);
        } else {
            return std::nullopt;
        }
    }
    if (d.columns.isEmpty())
        return std::nullopt;
    return d;
}

} // namespace report
