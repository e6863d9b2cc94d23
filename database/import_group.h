#pragma once
// The rows of many imported documents in one transaction, committed at once. A document whose
// rows fail undoes the whole group (the caller then stores the group's documents one at a time):
// failures are rare, and a savepoint for each document would cost every document two statements.
// Nothing is shown: failures come back as text.
//
//   mdlDataAccess::ImportGroup rows;
//   if (rows.numberTaken(n, why) == false && rows.add(image, entries, why)) ...
//   rows.commit(why);   // or rollback(): every row of the group is undone

#include "database/records.h"

#include <QList>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <memory>
#include <optional>

namespace mdlDataAccess {

namespace detail {
class WriteTransaction;
}

class ImportGroup {
public:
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
    // the row).
    std::optional<bool> numberTaken(qint32 imageNumber, QString& why);
    // The numbers the documents to come are to be stored under, in their order (none by default).
    void expect(QList<qint32> imageNumbers);
    // The rows of one document, as AddImportedDocument writes them. False, with the reason, when
    // one of them fails: then no row of the group stays (documents() is 0, the transaction is over).
    bool add(const ImageRec& image, const QList<InfoRec>& entries, QString& why);
    // The documents added since the transaction began.
    int documents() const { return m_documents; }
    // Commits every row of the group. False, with the reason, when that fails (nothing stays).
    bool commit(QString& why);
    void rollback();

private:
    bool begin(QString& why);
    void end();
    std::unique_ptr<detail::WriteTransaction> m_transaction;
    // Prepared once for the transaction, ended after it.
    std::unique_ptr<QSqlQuery> m_taken, m_image, m_info;
    int m_documents = 0;
    QList<qint32> m_expected;
    qsizetype m_nextExpected = 0;    // where the search for a number in m_expected begins
    QSet<qint32> m_looked, m_onFile;   // in this transaction: numbers looked up, and those on file
};

} // namespace mdlDataAccess
