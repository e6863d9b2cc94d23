// Index entries: validation and insertion.

#include "database/info_entries.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/search_indexes.h"
#include "database/sql.h"
#include "database/transaction.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/text_routines.h"

#include <QPair>

namespace mdlDataAccess {

namespace {

// The five texts are written with their folded twins, which searches compare.
const char* const kInsert =
    "INSERT INTO [Info] ([Heat #], [Part #], [P/O #], [Vend Name], [Mfg Name], [Entry Date], [Image #], "
    "[Heat # Folded], [Part # Folded], [P/O # Folded], [Vend Name Folded], [Mfg Name Folded]) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Expects the five texts first, in the column order of kInsert, then the date and the image
// number; the five twins added here make up its twelve values. The texts must already be cut,
// since each twin is folded from the value as it will be stored.
QVariantList withTwins(QVariantList values)
{
    for (int i = 0; i < 5; ++i)
        values << TextValue(SearchFold(values[i].toString()));
    return values;
}

// Gives nothing back, so a check inside ValidateInfo's lambda can write `return tell(...)` to show
// the box and stop while the result is still false.
void tell(const QString& message) { mdlCommon::MsgBox(message, ui::vbCritical, "Error"); }

// The words of the P/O field: an empty field is one pass with an empty word.
QStringList poWords(const QString& field)
{
    QStringList words;
    // The emptiness test stands after the body, so there is at least one word; without it an entry
    // with no P/O number would give EntryRows nothing to loop over and no row would be stored.
    QString rest = field + " ";
    do
        words << mdlCommon::GetNext(rest);
    while (!rest.isEmpty());
    return words;
}

// The heat-and-part pairs of the entry, walked until the heat list is used up.
QList<QPair<QString, QString>> pairs(const InfoRec& entry)
{
    QList<QPair<QString, QString>> list;
    QString heats = entry.Heat, parts = entry.Part;
    // Only the heats steer the loop. Heats "H1" with parts "P1 P2" give the single pair H1/P1 and
    // P2 is dropped, which is why ValidateInfo refuses fewer heats than parts. An empty heat list
    // gives no pair, hence no row.
    while (!heats.isEmpty()) {
        const QString heat = mdlCommon::GetNext(heats);
        list << qMakePair(heat, mdlCommon::GetNext(parts));
    }
    return list;
}

// `text` is a copy, so the caller's string keeps its full length. `column` indexes the five sizes
// and must be 0 to 4.
QString cut(QString text, int column) { return FixField(text, InfoFieldLengths()[column]); }

QVariantList row(const QString& heat, const QString& part, const QString& po, const InfoRec& entry)
{
    return withTwins({TextValue(cut(heat, 0)),
                      TextValue(cut(part, 1)),
                      TextValue(cut(mdlCommon::NullToBlank(po), 2)),
                      TextValue(cut(mdlCommon::NullToBlank(entry.Vend), 3)),
                      TextValue(cut(mdlCommon::NullToBlank(entry.Mfg), 4)),
                      DateValue(entry.EntryDate),
                      entry.ImageNo});
}

// Runs the inserts: as one transaction, under the lock-retry rule or the database box.
bool insertRows(const QList<QVariantList>& rows, bool retryOnLock, bool keepOpen)
{
    // May run more than once when a lock is retried, so it only reads `rows` and each attempt
    // writes the same full set.
    auto all = [&](detail::WriteTransaction& t) {
        for (const QVariantList& values : rows)
            t.change(kInsert, values);
    };
    if (retryOnLock) {
        if (!detail::RunTransactionWithLockRetry(all, dtvInfo.ErrNumber, dtvInfo.ErrDescription)) {
            CloseConnectionUnless(keepOpen);
            return false;
        }
    } else {
        // An insert that throws leaves this block before the commit, so none of the rows stay. The
        // block also ends the transaction object before the connection may be closed below.
        detail::WriteTransaction t;
        all(t);
        t.commit();
    }
    CloseConnectionUnless(keepOpen);
    // Reached only after a commit; on the failed retry path above, the error fields keep the cause
    // for the caller.
    dtvInfo.ErrNumber = 0;
    dtvInfo.ErrDescription = "";
    return true;
}

} // namespace

// The result turns true only on the last line, so every early return refuses the entry. The checks
// that need just the typed text come first, before the connection is opened, and their returns
// therefore have nothing to close.
bool ValidateInfo(bool keepOpen)
{
    bool result = false;
    DbProcedure p("ValidateInfo");
    p.run([&] {
        if (dtvInfo.Heat.isEmpty())
            return tell("A Heat # must be entered!");
        if (dtvInfo.Part.isEmpty())
            return tell("A Part # must be entered!");
        const qint32 heats = mdlCommon::CountWords(dtvInfo.Heat);
        const qint32 parts = mdlCommon::CountWords(dtvInfo.Part);
        if (heats < parts)
            return tell("# of Heats < # of Parts!");
        if (heats > parts) {
            const int answer = mdlCommon::MsgBox(
                "There are more Heat #'s than part numbers.\r\nLast Part needs to be duplicated.",
                ui::vbOKCancel | ui::vbQuestion, "Continue");
            if (answer == ui::vbCancel)
                return;
            // The trim matters because a trailing blank would make the last section empty. Heats
            // "H1 H2 H3" with parts "P1 P2" count 3 against 2, so one pass turns the parts into
            // "P1 P2 P2".
            const QString last = mdlCommon::TrimBlanks(dtvInfo.Part).section(' ', -1);
            for (qint32 i = parts; i < heats; ++i)
                dtvInfo.Part += " " + last;
        }

        const QString poCaption = g.POShort.isEmpty() ? "P/O #:" : g.POShort;
        const QStringList pos = poWords(dtvInfo.PO);
        // Each word is compared with those before it, as typed, so letter case counts here, unlike
        // the folded comparison with the stored rows below.
        for (qsizetype i = 0; i < pos.size(); ++i) {
            const QString po = mdlCommon::NullToBlank(pos[i]);
            for (qsizetype j = 0; j < i; ++j)
                if (mdlCommon::NullToBlank(pos[j]) == po)
                    return tell((g.POShort.isEmpty() ? "P/O #" : g.POShort) + ": " + po +
                                "\rwas duplicated in the entry\rYou must change this before scanning!");
        }

        const bool dupeOK = mdlCommon::IsTrue(mdlCommon::GetIni(g.IniFile, "Info", "DupeOK"));
        ReadInfoFieldLengths();   // the entries on file hold their values cut to these sizes
        OpenConnection();
        for (const QString& word : pos) {
            const QString po = mdlCommon::NullToBlank(word);
            // Starts afresh for each P/O word, because every word is combined with the same pairs.
            // Kept across words, the list would make P/O "A B" with one heat report that heat as a
            // duplicate on the second pass.
            QList<QPair<QString, QString>> entered;
            for (const auto& [heat, part] : pairs(dtvInfo)) {
                bool onFile = false;
                {
                    // The key is cut and then folded just as the inserts do it; an uncut text
                    // longer than its column would miss its own stored row. The inner block ends
                    // the query before a box waits for the user or the connection is closed.
                    QSqlQuery q = RunQuery("SELECT [Image #] FROM [Info] WHERE [Heat # Folded] = ? AND "
                                           "[Part # Folded] = ? AND [P/O # Folded] = ?",
                                           {TextValue(SearchFold(cut(heat, 0))), TextValue(SearchFold(cut(part, 1))),
                                            TextValue(SearchFold(cut(po, 2)))});
                    onFile = q.next();
                }
                if (onFile) {
                    // Asked separately for each match, so an OK accepts this combination only and
                    // the loop goes on to the next.
                    const int answer = mdlCommon::MsgBox(
                        "Heat #: " + heat + "\rPart #: " + part + "\r" + poCaption + po +
                            "\r\ris already on file! Select 'OK' to add anyway\ror 'Cancel' to end without saving",
                        ui::vbOKCancel | ui::vbCritical | (dupeOK ? ui::vbDefaultButton1 : ui::vbDefaultButton2),
                        "Duplicate Key");
                    if (answer != ui::vbOK) {
                        CloseConnectionUnless(keepOpen);
                        return tell("Heat #: " + heat + " and Part #: " + part + " and " + g.POShort + ": " + po +
                                    " Already on File!");
                    }
                }
                for (const auto& [earlierHeat, earlierPart] : entered) {
                    if (earlierHeat == heat && earlierPart == part) {
                        CloseConnectionUnless(keepOpen);
                        return tell("Heat #: " + heat + "\rPart #: " + part +
                                    "\rwere duplicated in the entry\rYou must change this before scanning!");
                    }
                }
                entered << qMakePair(heat, part);
            }
        }
        CloseConnectionUnless(keepOpen);
        result = true;
    });
    return result;
}

// Splits the entry with EntryRows and builds the values of all rows before insertRows starts its
// transaction, so the write lock is not held during that work.
bool AddInfoRecords(bool retryOnLock, bool keepOpen)
{
    bool result = false;
    DbProcedure p("AddInfoRecords");
    p.run([&] {
        OpenConnection();
        QList<QVariantList> rows;
        for (const InfoRec& entry : EntryRows(dtvInfo))
            rows << row(entry.Heat, entry.Part, entry.PO, entry);
        result = insertRows(rows, retryOnLock, keepOpen);
    });
    return result;
}

namespace {

// The values of dtvInfo as one row, its heat and part cut to their column sizes in the record.
QVariantList singleEntryValues()
{
    // The cut changes dtvInfo itself, so the caller afterwards sees the heat and part as stored.
    // It must come before the values are taken below, while the other three texts are cut only in
    // copies.
    FixField(dtvInfo.Heat, InfoFieldLengths()[0]);
    FixField(dtvInfo.Part, InfoFieldLengths()[1]);
    return withTwins({TextValue(dtvInfo.Heat),
                      TextValue(dtvInfo.Part),
                      TextValue(cut(mdlCommon::NullToBlank(dtvInfo.PO), 2)),
                      TextValue(cut(mdlCommon::NullToBlank(dtvInfo.Vend), 3)),
                      TextValue(cut(mdlCommon::NullToBlank(dtvInfo.Mfg), 4)),
                      DateValue(dtvInfo.EntryDate),
                      dtvInfo.ImageNo});
}

} // namespace

InfoRec CutToColumns(InfoRec entry)
{
    // The pointers lead into the by-value parameter, so the caller's record stays as it was. The
    // numbers are positions in InfoFieldLengths.
    for (auto [field, column] : {std::pair{&entry.Heat, 0}, {&entry.Part, 1}, {&entry.PO, 2}, {&entry.Vend, 3}, {&entry.Mfg, 4}})
        *field = cut(*field, column);
    return entry;
}

int InfoTextColumn(const QString& name)
{
    static const QStringList names{"Heat #", "Part #", "P/O #", "Vend Name", "Mfg Name"};
    // The prefix "Info." is five characters long: "Info.P/O #" becomes "P/O #" and gives 2. The
    // names must stay in the order of InfoFieldLengths, since the position found is used as an
    // index into it.
    return int(names.indexOf(name.startsWith(QLatin1StringView("Info.")) ? name.mid(5) : name));
}

qint16 InfoColumnSize(int column)
{
    // The test keeps the -1 of InfoTextColumn from being used as an array index.
    return column < 0 ? 0 : InfoFieldLengths()[column];
}

QString CutToColumn(const QString& text, int column)
{
    return column < 0 ? text : cut(text, column);
}

// The P/O words form the outer loop. Heats "H1 H2", parts "P1 P2" and P/O "A B" give four rows:
// H1/P1/A, H2/P2/A, H1/P1/B, H2/P2/B.
QList<InfoRec> EntryRows(const InfoRec& entry)
{
    QList<InfoRec> rows;
    for (const QString& po : poWords(entry.PO)) {
        for (const auto& [heat, part] : pairs(entry)) {
            InfoRec one = entry;
            one.Heat = heat;
            one.Part = part;
            one.PO = po;
            rows << one;
        }
    }
    return rows;
}

// Blanks do not split anything here: a heat of "H1 H2" is stored as one text, where AddInfoRecords
// would write two rows.
bool AddInfo(bool retryOnLock, bool keepOpen)
{
    bool result = false;
    DbProcedure p("AddInfo");
    p.run([&] {
        OpenConnection();
        const QVariantList values = singleEntryValues();
        result = RunInsert(kInsert, values, retryOnLock, keepOpen, dtvInfo.ErrNumber, dtvInfo.ErrDescription);
    });
    return result;
}

namespace detail {

// Neither commits nor touches the connection; both stay with the caller. ChangeInfo relies on the
// false result to leave its transaction uncommitted, which brings back the entry it has just
// deleted.
bool InsertInfoQuietly()
{
    try {
        RunChange(kInsert, singleEntryValues());
    } catch (const RunError& e) {
        dtvInfo.ErrNumber = e.number;
        dtvInfo.ErrDescription = e.description;
        return false;
    }
    dtvInfo.ErrNumber = 0;
    dtvInfo.ErrDescription = "";
    return true;
}

} // namespace detail

std::function<void()>& AddInfoToDocumentHook()
{
    // Empty until somebody assigns it through the returned reference, so it has to be tested
    // before it is called.
    static std::function<void()> hook;
    return hook;
}

AddEntryResult AddInfoToDocument(bool keepOpen)
{
    AddEntryResult result = AddEntryResult::Failed;
    DbProcedure p("AddInfo");
    p.run([&] {
        OpenConnection();
        // Built once outside the transaction, so a retry after a lock conflict writes the same
        // values.
        const QVariantList values = singleEntryValues();
        QString sql = "SELECT [Image #] FROM [Images] WHERE [Image #] = ?";
        if (ConnectionEngine() == Engine::PostgreSQL)
            sql += " FOR UPDATE";
        bool stored = false;
        const bool committed = detail::RunTransactionWithLockRetry(
            [&](detail::WriteTransaction& t) {
                // Set again on each attempt, so a retry judges the document as it is then. The
                // temporary query ends with this statement, before the insert runs.
                stored = RunQuery(sql, {dtvInfo.ImageNo}).next();
                // Leaving without a change is no failure: the transaction still commits, empty,
                // and the pair committed and not stored becomes NoDocument below.
                if (!stored)
                    return;
                if (AddInfoToDocumentHook())
                    AddInfoToDocumentHook()();
                t.change(kInsert, values);
            },
            dtvInfo.ErrNumber, dtvInfo.ErrDescription);
        CloseConnectionUnless(keepOpen);
        // `committed` is tested first because `stored` may be true from an attempt that failed
        // later: document found but insert refused must give Failed, not Added.
        result = !committed ? AddEntryResult::Failed : stored ? AddEntryResult::Added : AddEntryResult::NoDocument;
    });
    return result;
}

} // namespace mdlDataAccess
