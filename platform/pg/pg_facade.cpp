// pg::Driver: every call handed to the driver of the PostgreSQL module (quorva-pg.so).
#include "platform/pg/pg_driver.h"
#include "platform/pg/pg_module.h"
#include "platform/sys/modules.h"

#include <QSqlError>
#include <QSqlResult>
#include <QVariant>

namespace pg {
namespace {

// Loads the module on the first call and returns its table of entry points, or null with the
// loader's reason in `error`. The static keeps that one outcome for the life of the process, so a
// failed load is not tried again.
const PgModule* pgModule(QString* error)
{
    static const sys::LoadedModule module = sys::loadModule("quorva-pg.so");
    *error = module.error;
    // Nothing checks this cast: the module's entries must be a PgModule laid out exactly as
    // pg_module.h declares it.
    return static_cast<const PgModule*>(module.entries);
}

// The statements of a driver whose module is missing: QSqlQuery refuses them, as on any
// connection that is not open, before they reach this.
class UnloadedResult final : public QSqlResult {
public:
    explicit UnloadedResult(const QSqlDriver* driver) : QSqlResult(driver) {}

protected:
    QVariant data(int) override { return {}; }
    bool isNull(int) override { return true; }
    bool reset(const QString&) override { return false; }
    bool fetch(int) override { return false; }
    bool fetchFirst() override { return false; }
    bool fetchLast() override { return false; }
    int size() override { return -1; }
    int numRowsAffected() override { return -1; }
};

} // namespace

Driver::Driver(QList<QPair<QString, QString>> parameters)
{
    if (const PgModule* module = pgModule(&m_missing))
        m_driver.reset(module->newDriver(std::move(parameters)));
}

Driver::~Driver() = default;

bool Driver::mirror(bool result)
{
    // The call being mirrored is the argument, so it has already run and these lines copy the
    // state it left behind.
    setLastError(m_driver->lastError());
    setOpenError(m_driver->isOpenError());
    setOpen(m_driver->isOpen());
    return result;
}

bool Driver::hasFeature(DriverFeature feature) const { return m_driver && m_driver->hasFeature(feature); }

bool Driver::open(const QString& database, const QString& user, const QString& password, const QString& host, int port,
                  const QString& options)
{
    if (!m_driver) {
        setLastError(QSqlError("Unable to connect", m_missing, QSqlError::ConnectionError));
        setOpenError(true);
        return false;
    }
    return mirror(m_driver->open(database, user, password, host, port, options));
}

void Driver::close()
{
    if (m_driver) {
        m_driver->close();
        mirror(true);
    }
}

// Asks the module's driver instead of the flag mirror() copied, because statements run on that
// driver without passing through mirror().
bool Driver::isOpen() const { return m_driver && m_driver->isOpen(); }

QSqlResult* Driver::createResult() const
{
    // The module's driver makes the result for itself: Result::session() casts driver() to
    // LibpqDriver, which this object is not.
    return m_driver ? m_driver->createResult() : new UnloadedResult(this);
}

bool Driver::beginTransaction() { return m_driver && mirror(m_driver->beginTransaction()); }
bool Driver::commitTransaction() { return m_driver && mirror(m_driver->commitTransaction()); }
// Without a module there is nothing to undo, so this succeeds where begin and commit fail.
bool Driver::rollbackTransaction() { return !m_driver || mirror(m_driver->rollbackTransaction()); }

QString Driver::escapeIdentifier(const QString& identifier, IdentifierType type) const
{
    return m_driver ? m_driver->escapeIdentifier(identifier, type) : QSqlDriver::escapeIdentifier(identifier, type);
}

bool Driver::inTransaction() const
{
    QString ignored;
    // The table cannot be null once m_driver is set, since the constructor got the driver from
    // that same table.
    return m_driver && pgModule(&ignored)->inTransaction(m_driver.get());
}

int Driver::preparedCount() const
{
    QString ignored;
    return m_driver ? pgModule(&ignored)->preparedCount(m_driver.get()) : 0;
}

} // namespace pg
