// Imported documents' rows, many in one transaction.

#include "database/import_group.h"
#include "common/run_error.h"
#include "database/connection.h"
#include "database/import_rows.h"
#include "database/sql.h"
#include "database/state.h"
#include "database/transaction.h"

#include <QSqlQuery>
#include <string>

namespace mdlDataAccess {

namespace {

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

// Runs a statement prepared once (made and prepared at its first use) with `values`.
QSqlQuery& run(std::unique_ptr<QSqlQuery>& q, const char* sql, const QVariantList& values)
{
    const QString text = RenderSql(sql);
    detail::SetLastStatement(text, values);
    if (!q) {
        q = std::make_unique<QSqlQuery>(SharedConnection());
        if (!q->prepare(text))
            throw DbError(q->lastError());
    }
    for (int i = 0; i < values.size(); ++i)
        q->bindValue(i, values[i]);
    if (!q->exec())
        throw DbError(q->lastError());
    return *q;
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

void ImportGroup::end()
{
    m_transaction.reset();   // rolls back unless committed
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
    if (m_looked.contains(imageNumber))
        return m_onFile.contains(imageNumber);
    guarded(why, [&] {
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
        QSqlQuery& q = run(m_taken, takenSql(), values);
        QSet<qint32> onFile;
        while (q.next())
            onFile.insert(q.value(0).toInt());
        q.finish();
        for (qsizetype i = 0; i < asked; ++i)
            m_looked.insert(values[i].toInt());
        m_onFile.unite(onFile);
        result = onFile.contains(imageNumber);
    });
    return result;
}

bool ImportGroup::add(const ImageRec& image, const QList<InfoRec>& entries, QString& why)
{
    if (!begin(why))
        return false;
    const bool ok = guarded(why, [&] {
        const QList<QVariantList> rows = detail::ImportedInfoValues(entries, image.ImageNo);
        run(m_image, detail::kImportedImageSql, detail::ImportedImageValues(image));
        for (const QVariantList& values : rows)
            run(m_info, detail::kImportedInfoSql, values);
    });
    if (ok) {
        ++m_documents;
        m_looked.insert(image.ImageNo);
        m_onFile.insert(image.ImageNo);
        return true;
    }
    // Some of the document's rows may have gone in (and PostgreSQL refuses anything more in the
    // transaction): the whole group is undone.
    rollback();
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
    end();
    return ok;
}

void ImportGroup::rollback() { end(); }

} // namespace mdlDataAccess
