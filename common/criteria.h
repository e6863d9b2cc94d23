#pragma once
// Search criteria over the Info and Images tables. A search is kept as a structured object: one
// group per search field (the field's column and the values compared with it), the entry-date
// bounds, or one image number. It is shown as the criteria text of the system's own form
//     Info.[Heat #] = 'A1' And Info.[Part #] LIKE 'P%' And Info.[Entry Date]>=#5/1/2014#
// (the trace, the FindQuery display, the error box), and the database layer runs it as a
// condition with bound values (mdlDataAccess::CriteriaCondition); the text is never run.
//
//   mdlCommon::Criteria c;
//   QString column = "Info.Heat #", heats = txtHeat->text();
//   mdlCommon::AddToQry(c, column, heats, false);
//   c.addEntryDate(mdlCommon::DateBound::From, QDate(2014, 5, 1));
//   g.FindQuery = c.query();  g.FindCriteria = c;

#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <QStringList>
#include <QtGlobal>

namespace mdlCommon {

// One value compared with a column.
struct CriteriaItem {
    enum Kind {
        Equal,   // the column equals the value
        Like,    // the column matches the pattern: "%" any run of characters, "_" one character
    };
    Kind kind = Equal;
    QString value;   // as compared: quotes single, wildcards already "%" and "_"
};

enum class DateBound { From, To };

// One condition of the criteria: a search field, an entry-date bound or one image number.
struct CriteriaGroup {
    enum Kind { Field, EntryDate, ImageNumber };
    Kind kind = Field;
    // Field: the column as the text names it ("Info.[Heat #]"), one of the search columns;
    // `numeric` as the caller flagged the field; `list` when the field was typed as a list
    // (parentheses and " Or" in the text); the items in the order typed.
    QString column;
    bool numeric = false;
    bool list = false;
    QList<CriteriaItem> items;
    // EntryDate: the bound and the date (From: from the start of that day; To: to its end).
    DateBound bound = DateBound::From;
    QDate date;
    // ImageNumber: the entries of this document.
    qint32 imageNumber = 0;
};

class Criteria {
public:
    bool isEmpty() const { return m_groups.isEmpty(); }
    const QList<CriteriaGroup>& groups() const { return m_groups; }
    void clear() { m_groups.clear(); }

    // The criteria text as AddToQry leaves it: every group followed by " And".
    QString text() const;
    // The criteria text without its final " And": the form FindQuery holds; "" when empty.
    QString query() const;

    // Appends an entry-date bound: " Info.[Entry Date]>=" (From) or "<=" (To) and the date as
    // month/day/year between "#" (DatabaseType "Access") or "'" (otherwise). An invalid date
    // adds nothing.
    void addEntryDate(DateBound bound, const QDate& date);

    // The entries of one document: "Info.[Image #]=" and the number.
    static Criteria ForImage(qint32 imageNumber);

    void append(const CriteriaGroup& group) { m_groups.append(group); }

private:
    QList<CriteriaGroup> m_groups;
};

// The columns a search field may name, as the Find window passes them: "Info.Heat #",
// "Info.Part #", "Info.P/O #", "Info.Vend Name", "Info.Mfg Name", "Info.Image #", "Images.Path".
const QStringList& SearchColumns();

// Appends the condition for one search field. `column` gets its brackets ("Info.Heat #" becomes
// "Info.[Heat #]"); a column that is not one of SearchColumns() fails into the error box and adds
// nothing. `values` is the field as typed: empty adds nothing; a text with a comma is a list whose
// items are trimmed and compared one by one (" Or"), items of no characters at all skipped; with
// [Info] AssumeWild "True" in IniFile every item gets "*" appended; a lone "*" becomes "**"; an
// item with "*" or "?" is compared with LIKE ("*" -> "%", "?" -> "_"). With `numeric` an item
// that is a whole number is written unquoted; Info.[Image #] compares only with a whole number,
// and anything else typed there matches no entry. Afterwards `values` holds the last item as
// used. Standard error handler; trace line "AddToQry", column, values, numeric.
void AddToQry(Criteria& criteria, QString& column, QString& values, bool numeric);
// The same with [Info] AssumeWild as the caller read it (AssumeWild()), for a search that adds
// several fields and reads the settings file once; std::nullopt reads it here. With a
// `columnSize` above 0 (the column's values are stored cut to it) each item, trimmed and with the
// "*" of AssumeWild, compares as CutSearchItem leaves it; `values` still gets the item before
// that cut.
void AddToQry(Criteria& criteria, QString& column, QString& values, bool numeric, std::optional<bool> assumeWild,
              qint16 columnSize = 0);
// A search item (trimmed, wildcards as typed) as it compares with values stored cut to `size`
// characters (CutToWidth): an item with no "*" among its first `size` characters is cut to them
// like a stored value ("?" stands for exactly one character, so every value it matches was stored
// as a text those characters match); an item with a "*" within them stays whole.
QString CutSearchItem(const QString& item, qint16 size);
// [Info] AssumeWild of IniFile.
bool AssumeWild();

// A whole number as a numeric search field takes it: optional sign and digits, within 32 bits.
bool IsWholeNumber(const QString& text, qint32* value = nullptr);

} // namespace mdlCommon
