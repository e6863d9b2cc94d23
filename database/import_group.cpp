// Imported documents' rows, many in one transaction.

#include "database/import_group.h"
#include "common/run_error.h"
#include "database/connection.h"
#include "database/import_rows.h"
#include "database/sql.h"
#include "database/state.h"
#include "database/transaction.h"

#include <QSqlQuery>

namespace mdlDataAccess {

namespace {

// Savepoint control runs as its fixed text, not prepared.
void control(const char* statement)
{
    detail::SetLastSql(statement);
    QSqlQuery q(SharedConnection());
    if (!q.exec(statement))
        throw DbError(q.lastError());
}

template <typename F>
bool guarded(QString& why, F&& body)
{
    try {
        body();
        return true;
    } catch (const RunError& e) {
        why = e.description;
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
    }
    return false;
}

} // namespace

ImportGroup::ImportGroup() = default;

ImportGroup::~ImportGroup() { rollback(); }

bool ImportGroup::begin(QString& why)
{
    if (m_transaction)
        return true;
    return guarded(why, [&] {
        OpenConnection();
        m_transaction = std::make_unique<detail::WriteTransaction>();
        m_documents = 0;
    });
}

std::optional<bool> ImportGroup::numberTaken(qint32 imageNumber, QString& why)
{
    std::optional<bool> result;
    if (!begin(why))
        return result;
    guarded(why, [&] {
        QSqlQuery q = RunQuery("SELECT [Image #] FROM [Images] WHERE [Image #] = ?", {imageNumber});
        result = q.next();
    });
    return result;
}

bool ImportGroup::add(const ImageRec& image, const QList<InfoRec>& entries, QString& why)
{
    if (!begin(why))
        return false;
    bool inSavepoint = false;
    const bool ok = guarded(why, [&] {
        control("SAVEPOINT import_document");
        inSavepoint = true;
        detail::WriteImportedRows(*m_transaction, image, entries, nullptr);
        control("RELEASE SAVEPOINT import_document");
    });
    if (ok) {
        ++m_documents;
        return true;
    }
    QString ignored;
    if (inSavepoint
        && !guarded(ignored, [] {
               control("ROLLBACK TO SAVEPOINT import_document");
               control("RELEASE SAVEPOINT import_document");
           }))
        rollback();   // the group cannot go on: the caller finds no transaction and begins anew
    return false;
}

bool ImportGroup::commit(QString& why)
{
    if (!m_transaction)
        return true;
    const bool ok = guarded(why, [&] { m_transaction->commit(); });
    if (!ok) {
        // A commit the server refused may leave the transaction open.
        QSqlQuery q(SharedConnection());
        q.exec("ROLLBACK");
    }
    m_transaction.reset();
    m_documents = 0;
    return ok;
}

void ImportGroup::rollback()
{
    m_transaction.reset();
    m_documents = 0;
}

} // namespace mdlDataAccess
