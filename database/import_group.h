#pragma once
// The rows of new documents (one, or many imported ones), written in one transaction before the
// documents' files are put in place and committed after them. The uncommitted Images row claims
// its number: while the transaction lasts no other workstation can store a row of that number
// (SQLite's write lock keeps every other writer out; under PostgreSQL another insert of the number
// waits for this transaction and then fails as a duplicate), so whoever holds the claim is the
// only writer of files under the number's names. A process killed before the commit leaves no row,
// at most files without rows.
//
// A document whose rows fail undoes the whole group (the caller then stores the group's documents
// one at a time): failures are rare, and a savepoint for each document would cost every document
// two statements. Nothing is shown unless asked (showFailure): failures come back as text, with
// what they say about the document and the database (failure()).
//
//   mdlDataAccess::ImportGroup rows;
//   if (rows.add(image, entries, why) && rows.check(why)) {
//       ... put the files in place ...
//       rows.commit(why);
//   }   // else, or on the way out: rollback(), every row of the group is undone

#include "database/records.h"

#include <QList>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <memory>
#include <optional>

class QSqlError;

namespace mdlDataAccess {

class ImportGroup {
public:
    // What the last call that failed met.
    enum class Failure {
        None,
        Taken,     // the Images row of the number is on file (another workstation may have just stored it)
        Refused,   // the database refused a row of the document (a constraint, a value)
        Locked,    // a lock was not granted in the connection's time
        Gone,      // the database cannot be reached or written: nothing more can be stored
    };

    ImportGroup();
    ~ImportGroup();   // rolls back what is not committed
    ImportGroup(const ImportGroup&) = delete;
    ImportGroup& operator=(const ImportGroup&) = delete;

    // Whether an Images row has the number, the group's own rows counted; the transaction begins
    // here when none is open (the connection is opened and stays open). nullopt, with the reason,
    // when the database fails. The numbers expected after it are looked up with it, in the same
    // transaction, and answered from there while it lasts: SQLite's write lock, taken at its
    // beginning, keeps every other writer out until its end (under PostgreSQL a number another
    // workstation stores in the meantime fails its Images row, as it does between a look-up and
    // the row). A look-up only spares the group a failing row: the row decides.
    std::optional<bool> numberTaken(qint32 imageNumber, QString& why);
    // The numbers the documents to come are to be stored under, in their order (none by default).
    void expect(QList<qint32> imageNumbers);
    // The rows of one document: its Images row (image, Volume ID, Size and Type through
    // NullToBlank), then one Info row for each of `entries` as it stands (P/O, vendor and
    // manufacturer through NullToBlank, the five texts cut to their column sizes), all under
    // image.ImageNo. False, with the reason, when one of them fails (Taken when it is the Images
    // row of a number on file): then no row of the group stays (documents() is 0, the transaction
    // is over).
    bool add(const ImageRec& image, const QList<InfoRec>& entries, QString& why);
    // Has the database check now what it would otherwise check only at the commit (PostgreSQL's
    // deferred constraints), so that the files go in only for rows the commit takes. False, with
    // the reason, when a row is refused: then no row of the group stays.
    bool check(QString& why);
    // The documents added since the transaction began.
    int documents() const { return m_documents; }
    // Commits every row of the group. False, with the reason, when that fails (nothing stays).
    bool commit(QString& why);
    void rollback();

    Failure failure() const { return m_failure; }
    // The error number of the last failure, as the database layer reports it (dberr).
    qint32 failureNumber() const { return m_failureNumber; }
    // The last failure came at an Info row (the document's Images row had gone in).
    bool failedAtInfo() const { return m_atInfo; }
    // Shows the last failure in the database box (procedure `procedure`, the statement that
    // failed), unless the connection could not be opened: its own box has said so then.
    void showFailure(const QString& procedure, qint32 imageNumber) const;

private:
    bool begin(QString& why);
    void end();
    // Runs transaction control on the shared connection (BEGIN, COMMIT, ...).
    bool control(const QString& statement, QString& why);
    // Notes a failure of the database (nothing when the error is null): its kind, number and text.
    void failed(const QSqlError& error, bool atImagesRow, QString& why);

    bool m_open = false;   // the transaction
    // Prepared once for the transaction, ended after it.
    std::unique_ptr<QSqlQuery> m_taken, m_image, m_info;
    int m_documents = 0;
    QList<qint32> m_expected;
    qsizetype m_nextExpected = 0;    // where the search for a number in m_expected begins
    QSet<qint32> m_looked, m_onFile;   // in this transaction: numbers looked up, and those on file
    Failure m_failure = Failure::None;
    qint32 m_failureNumber = 0;
    QString m_failureText;
    bool m_atInfo = false;
    bool m_shown = false;   // OpenConnection has shown the last failure
};

} // namespace mdlDataAccess
