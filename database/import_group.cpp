// New documents' rows, many in one transaction, written before their files.

#include "database/import_group.h"
#include "common/run_error.h"
#include "database/connection.h"
#include "database/import_rows.h"
#include "database/sql.h"
#include "database/state.h"

#include <QSqlError>
#include <QSqlQuery>
#include <string>

namespace mdlDataAccess {

namespace {

// Runs a statement prepared once (made and prepared at its first use) with `values`. False, with
// the engine's error, when it fails.
bool run(std::unique_ptr<QSqlQuery>& q, const char* sql, const QVariantList& values, QSqlError& error)
{
    const QString text = RenderSql(sql);
    detail::SetLastStatement(text, values);
    if (!q) {
        q = std::make_unique<QSqlQuery>(SharedConnection());
        if (!q->prepare(text)) {
            error = q->lastError();
            q.reset();
            return false;
        }
    }
    for (int i = 0; i < values.size(); ++i)
        q->bindValue(i, values[i]);
    if (q->exec())
        return true;
    error = q->lastError();
    return false;
}

// What an engine's error says about the document and the database.
ImportGroup::Failure kindOf(const QSqlError& error, bool atImagesRow)
{
    using Failure = ImportGroup::Failure;
    if (error.type() == QSqlError::ConnectionError)
        return Failure::Gone;
    const QString code = error.nativeErrorCode();
    if (ConnectionEngine() == Engine::PostgreSQL) {
        if (code == "23505")   // unique_violation
            return atImagesRow ? Failure::Taken : Failure::Refused;
        if (code == "55P03" || code == "40P01")
            return Failure::Locked;
        // No answer from the server, the connection, a server shutting down, out of disk or
        // another resource, a failing system call, a damaged database, or one that takes no writes.
        if (code.isEmpty() || code.startsWith("08") || code.startsWith("53") || code.startsWith("57P") ||
            code.startsWith("58") || code.startsWith("XX") || code == "25006")
            return Failure::Gone;
        return Failure::Refused;
    }
    bool ok = false;
    const int extended = code.toInt(&ok);
    if (!ok)
        return Failure::Refused;
    switch (extended & 0xff) {
    case 19:   // SQLITE_CONSTRAINT: a duplicate key when it is the primary or unique key
        return atImagesRow && (extended == 1555 || extended == 2067) ? Failure::Taken : Failure::Refused;
    case 5: case 6:   // SQLITE_BUSY, SQLITE_LOCKED
        return Failure::Locked;
    case 3: case 8: case 10: case 11: case 13: case 14: case 26:
        // SQLITE_PERM, READONLY, IOERR, CORRUPT, FULL, CANTOPEN, NOTADB: the file takes no writes.
        return Failure::Gone;
    default:
        return Failure::Refused;
    }
}

// Numbers looked up in one statement; a shorter list repeats its first number.
constexpr int kLookedUp = 256;

const char* takenSql()
{
    static const std::string sql = [] {
        std::string text = "SELECT [Image #] FROM [Images] WHERE [Image #] IN (?";
        for (int i = 1; i < kLookedUp; ++i)
            text += ", ?";
        return text + ")";
    }();
    return sql.c_str();
}

} // namespace

ImportGroup::ImportGroup() = default;

ImportGroup::~ImportGroup() { rollback(); }

void ImportGroup::failed(const QSqlError& error, bool atImagesRow, QString& why)
{
    const RunError e = DbError(error);
    m_failure = kindOf(error, atImagesRow);
    m_failureNumber = e.number;
    m_failureText = e.description;
    m_shown = false;
    why = m_failureText;
}

bool ImportGroup::control(const QString& statement, QString& why)
{
    detail::SetLastSql(statement);
    m_atInfo = false;
    QSqlQuery q(SharedConnection());
    if (q.exec(statement))
        return true;
    failed(q.lastError(), false, why);
    return false;
}

void ImportGroup::end()
{
    if (m_open && ConnectionOpen()) {
        QSqlQuery q(SharedConnection());
        q.exec("ROLLBACK");   // nothing when the transaction is over already
    }
    m_open = false;
    m_taken.reset();
    m_image.reset();
    m_info.reset();
    m_documents = 0;
    m_looked.clear();
    m_onFile.clear();
}

void ImportGroup::expect(QList<qint32> imageNumbers)
{
    m_expected = std::move(imageNumbers);
    m_nextExpected = 0;
}

bool ImportGroup::begin(QString& why)
{
    if (m_open)
        return true;
    OpenConnection();
    if (!ConnectionOpen()) {
        // OpenConnection has shown why.
        m_failure = Failure::Gone;
        m_failureNumber = dberr::Unspecified;
        m_failureText = why = "The database connection could not be opened.";
        m_shown = true;
        return false;
    }
    m_documents = 0;
    // SQLite takes the database's write lock at once, so that what is read next stays so.
    m_open = true;
    if (control(ConnectionEngine() == Engine::SQLite ? "BEGIN IMMEDIATE" : "BEGIN", why))
        return true;
    end();   // a lock not granted may leave the transaction open on the server
    return false;
}

std::optional<bool> ImportGroup::numberTaken(qint32 imageNumber, QString& why)
{
    if (!begin(why))
        return std::nullopt;
    if (m_looked.contains(imageNumber))
        return m_onFile.contains(imageNumber);
    // The number and the ones expected after it.
    QVariantList values{imageNumber};
    const qsizetype at = m_expected.indexOf(imageNumber, m_nextExpected);
    if (at >= 0) {
        m_nextExpected = at;
        for (qsizetype i = at + 1; i < m_expected.size() && values.size() < kLookedUp; ++i)
            values << m_expected[i];
    }
    const qsizetype asked = values.size();
    while (values.size() < kLookedUp)
        values << imageNumber;
    QSqlError error;
    if (!run(m_taken, takenSql(), values, error)) {
        failed(error, false, why);
        return std::nullopt;
    }
    QSet<qint32> onFile;
    while (m_taken->next())
        onFile.insert(m_taken->value(0).toInt());
    m_taken->finish();
    for (qsizetype i = 0; i < asked; ++i)
        m_looked.insert(values[i].toInt());
    m_onFile.unite(onFile);
    return onFile.contains(imageNumber);
}

bool ImportGroup::add(const ImageRec& image, const QList<InfoRec>& entries, QString& why)
{
    if (!begin(why))
        return false;
    QSqlError error;
    m_atInfo = false;
    bool ok = run(m_image, detail::kImportedImageSql, detail::ImportedImageValues(image), error);
    if (ok) {
        m_atInfo = true;
        for (const QVariantList& values : detail::ImportedInfoValues(entries, image.ImageNo))
            if (!(ok = run(m_info, detail::kImportedInfoSql, values, error)))
                break;
    }
    if (ok) {
        ++m_documents;
        m_looked.insert(image.ImageNo);
        m_onFile.insert(image.ImageNo);
        return true;
    }
    // Some of the document's rows may have gone in (and PostgreSQL refuses anything more in the
    // transaction): the whole group is undone.
    failed(error, !m_atInfo, why);
    rollback();
    return false;
}

bool ImportGroup::check(QString& why)
{
    if (!m_open || ConnectionEngine() != Engine::PostgreSQL)
        return true;
    if (control("SET CONSTRAINTS ALL IMMEDIATE", why))
        return true;
    rollback();
    return false;
}

bool ImportGroup::commit(QString& why)
{
    if (!m_open)
        return true;
    const bool ok = control("COMMIT", why);
    // A commit the server refused may leave the transaction open: end() undoes it.
    if (ok)
        m_open = false;
    end();
    return ok;
}

void ImportGroup::rollback() { end(); }

void ImportGroup::showFailure(const QString& procedure, qint32 imageNumber) const
{
    if (m_shown || m_failure == Failure::None)
        return;
    DbProcedure p(procedure, {imageNumber});
    p.run([&] { throw RunError(m_failureNumber, m_failureText); });
}

} // namespace mdlDataAccess
