/*
 * Opens the settings dialog for a test and gives the test direct access to what the dialog stores,
 * in the local settings file and the Options row. Setup puts a scripted scanner behind the dialog,
 * and teardown undoes this in reverse order around the base fixture.
 */
#include "tests/settings/info_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/process_state.h"
#include "common/program_defaults.h"
#include "common/settings_file.h"
#include "database/connection.h"
#include "database/sql.h"
#include "platform/scan/scripted_source.h"

#include <QApplication>

void InfoTest::SetUp()
{
    SecureTest::SetUp();
    // The factory reads m_sources at each call, so a test can change the list beforehand; it
    // captures this fixture, hence the reset in TearDown.
    scan::setScannerFactory([this] { return std::make_unique<scan::ScriptedSource>(m_sources); });
}

void InfoTest::TearDown()
{
    delete m_info.data();
    scan::setScannerFactory({});
    SecureTest::TearDown();
}

frmInfo* InfoTest::openInfo()
{
    m_info = settings::NewInfoForm(&m_frame, [this] {
        ++m_reloads;
        reload();
        mdlCommon::GetDefaultsFromQuorvaINI();
    });
    // Closing only hides the dialog, so tests can still read its fields afterwards; TearDown
    // deletes it.
    m_info->setAttribute(Qt::WA_DeleteOnClose, false);
    m_info->show();
    QApplication::processEvents();
    return m_info;
}

QString InfoTest::ini(const QString& section, const QString& key) { return mdlCommon::GetIni(g.IniFile, section, key); }

void InfoTest::setIni(const QString& section, const QString& key, const QString& value)
{
    mdlCommon::PutIni(g.IniFile, section, key, value);
}

qint32 InfoTest::storedCounter()
{
    using namespace mdlDataAccess;
    OpenConnection();
    QSqlQuery q = RunQuery("SELECT [NextName] FROM [Options] WHERE [OptionsID] = 1");
    // -1 means that the row is absent.
    const qint32 value = q.next() ? IntOf(q.value(0)) : -1;
    // Releases the statement before its connection closes.
    q = QSqlQuery();
    CloseConnection();
    return value;
}

void InfoTest::setStoredCounter(qint32 value)
{
    using namespace mdlDataAccess;
    OpenConnection();
    RunChange("UPDATE [Options] SET [NextName] = ? WHERE [OptionsID] = 1", {value});
    CloseConnection();
}

void InfoTest::leave(QWidget* from, QWidget* to)
{
    from->window()->activateWindow();
    from->setFocus(Qt::OtherFocusReason);
    // Lets the first focus change take effect, since without focus `from` would have none to lose.
    QApplication::processEvents();
    to->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}
