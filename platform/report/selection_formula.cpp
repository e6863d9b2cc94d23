/*
 * Turns a selection formula into an SQL condition with bound values. ParseFormula runs a
 * recursive-descent parser that builds a tree of comparisons joined by And nodes, and ConditionSql
 * walks that tree, writing a "?" for each value and appending the value to the caller's list. The
 * order of that list must match the order of the marks. FormulaText goes the other way for one
 * value, quoting it as the parser expects.
 */
#include "platform/report/selection_formula.h"
#include "platform/report/report_definition.h"

#include <stdexcept>

namespace report {

namespace {

// Holds its own copy of the text and one position, m_i, which the methods move forward as they
// accept input. Errors leave by exception, so no method returns a partial tree.
class Parser {
public:
    explicit Parser(const QString& text) : m_s(text) {}

    std::unique_ptr<FormulaNode> conjunction()
    {
        auto node = comparison();
        while (true) {
            skipBlanks();
            if (atEnd())
                return node;
            if (!take("and"))
                fail("\"and\" expected");
            // The tree grows to the left: a and b and c becomes (a and b) and c, which keeps the
            // comparisons in written order.
            auto joined = std::make_unique<FormulaNode>();
            joined->kind = FormulaNode::And;
            joined->left = std::move(node);
            joined->right = comparison();
            node = std::move(joined);
        }
    }

private:
    // Positions in messages count from 1.
    [[noreturn]] void fail(const QString& what) const
    {
        throw std::invalid_argument(QString("%1 at position %2").arg(what).arg(m_i + 1).toStdString());
    }
    bool atEnd() const { return m_i >= m_s.size(); }
    void skipBlanks()
    {
        while (!atEnd() && m_s[m_i].isSpace())
            ++m_i;
    }
    // Skips blanks, then matches without regard to case. On a mismatch the word is not consumed,
    // so the caller can try another one.
    bool take(const QString& word)
    {
        skipBlanks();
        if (m_s.mid(m_i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        m_i += word.size();
        return true;
    }
    void expect(const QString& word)
    {
        if (!take(word))
            fail("\"" + word + "\" expected");
    }
    QString field()
    {
        expect("{Info.");
        const int close = m_s.indexOf('}', m_i);
        if (close < 0)
            fail("\"}\" expected");
        const QString name = m_s.mid(m_i, close - m_i);
        // The position moves past the name only after this check, so the error points at the start
        // of the unknown name.
        if (!ReportFields().contains(name))
            fail("unknown field " + name);
        m_i = close + 1;
        return name;
    }
    int number()
    {
        skipBlanks();
        const int start = m_i;
        while (!atEnd() && m_s[m_i].isDigit())
            ++m_i;
        // One to four digits are accepted, which keeps the conversion well inside int.
        if (m_i == start || m_i - start > 4)
            fail("number expected");
        return m_s.mid(start, m_i - start).toInt();
    }
    std::unique_ptr<FormulaNode> comparison()
    {
        auto node = std::make_unique<FormulaNode>();
        if (take("UpperCase(")) {
            node->upper = true;
            node->field = field();
            expect(")");
        } else {
            node->field = field();
        }
        skipBlanks();
        // The two-character operators are tried first; otherwise ">=" would be taken as ">" and
        // the "=" left over would fail as a value.
        for (const char* op : {">=", "<=", "=", ">", "<"})
            if (take(QLatin1String(op))) {
                node->op = QLatin1String(op);
                break;
            }
        if (node->op.isEmpty())
            fail("comparison expected");
        skipBlanks();
        if (take("Date")) {
            expect("(");
            const int y = number();
            expect(",");
            const int m = number();
            expect(",");
            const int d = number();
            expect(")");
            const QDate date(y, m, d);
            if (!date.isValid())
                fail("no such date");
            node->date = date;
        } else if (take("\"")) {
            QString value;
            while (true) {
                if (atEnd())
                    fail("closing quote expected");
                const QChar c = m_s[m_i++];
                if (c == '"') {
                    // A doubled quote stands for one quote and reading goes on: "A""12" gives
                    // A"12. A single quote ends the text.
                    if (!atEnd() && m_s[m_i] == '"') {
                        value += '"';
                        ++m_i;
                        continue;
                    }
                    break;
                }
                value += c;
            }
            node->text = value;
        } else {
            fail("value expected");
        }
        return node;
    }

    const QString m_s;
    int m_i = 0;
};

// Midnight at the start of the day, in the stored text form. Its parts are zero-padded from year
// to second, so comparing texts gives the same order as comparing times.
QString StoredDate(const QDate& d) { return d.toString("yyyy-MM-dd") + QLatin1String(" 00:00:00"); }

// Date bounds become bounds at midnight. "<= Date (2014,5,1)" turns into "< 2014-05-02 00:00:00",
// which takes in an entry of 13:30 on 1 May, and ">" turns into ">=" on that same next midnight.
// For text, UPPER is applied to the column alone, so the value has to be in upper case already to
// match.
QString Compare(const FormulaNode& n, QVariantList& values)
{
    const QString column = "\"" + n.field + "\"";
    if (n.date) {
        const QString day = StoredDate(*n.date), next = StoredDate(n.date->addDays(1));
        // The entry's day against the date: a later time of the same day is still that day.
        if (n.op == ">=" || n.op == "<") {
            values << day;
            return column + " " + n.op + " ?";
        }
        if (n.op == "<=" || n.op == ">") {
            values << next;
            return column + (n.op == "<=" ? " < ?" : " >= ?");
        }
        // Equality covers the whole day as a half-open range, so it binds two values for one
        // comparison.
        values << day << next;
        return "(" + column + " >= ? AND " + column + " < ?)";
    }
    values << n.text;
    return (n.upper ? "UPPER(" + column + ")" : column) + " " + n.op + " ?";
}

} // namespace

std::unique_ptr<FormulaNode> ParseFormula(const QString& formula)
{
    if (formula.trimmed().isEmpty())
        return nullptr;
    return Parser(formula).conjunction();
}

QString ConditionSql(const FormulaNode* tree, QVariantList& values)
{
    if (!tree)
        return {};
    if (tree->kind == FormulaNode::And) {
        // The values are bound in the order of the "?": the left side first.
        const QString left = ConditionSql(tree->left.get(), values);
        // The left side is worked out in a statement of its own because C++ does not fix the order
        // in which the operands of + are evaluated, and the values would otherwise risk being
        // appended in the wrong order.
        return left + " AND " + ConditionSql(tree->right.get(), values);
    }
    return Compare(*tree, values);
}

// The inverse of the parser's quoted text: A"12 becomes "A""12", which reads back as A"12.
QString FormulaText(const QString& value)
{
    QString doubled = value;
    doubled.replace('"', QLatin1String("\"\""));
    return "\"" + doubled + "\"";
}

} // namespace report
