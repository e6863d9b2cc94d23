#pragma once
// The settings dialog of this workstation over a temporary installation (the server settings
// fixture's: local and server settings files, the embedded database with its Options row), with a
// scripted scanner and a counted configuration reload.

#include "tests/settings/secure_fixture.h"
#include "settings/frm_info.h"

#include <QPointer>
#include <memory>

class InfoTest : public SecureTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new dialog, loaded (as the registry makes it) and shown.
    frmInfo* openInfo();
    // The value of a key of the local settings file.
    static QString ini(const QString& section, const QString& key);
    static void setIni(const QString& section, const QString& key, const QString& value);
    // The Options row's counter as the database holds it.
    static qint32 storedCounter();
    static void setStoredCounter(qint32 value);
    // Moves the focus from `from` to `to` as a user does, so that `from` is validated.
    static void leave(QWidget* from, QWidget* to);

    QPointer<frmInfo> m_info;
    QStringList m_sources{"test:0", "test:1"};
};
