// The settings dialog's fields with rules of their own.

#include "tests/settings/info_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/process_state.h"
#include "output/output_forms.h"
#include "settings/fax_devices.h"
#include "settings/frm_info_rules.h"
#include "main/mdl_quorva.h"
#include "common/form_registry.h"
#include "common/run_error.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

// The single-field rules, as a box holds them after its check.
TEST(InfoRules, SingleFieldsHoldWhatTheirRulesAllow)
{
    struct Case {
        QString (*rule)(const QString&);
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {infoRules::Brightness, "abc", "0"},      {infoRules::Brightness, "", "0"},
        {infoRules::Brightness, "-1500", "-1000"}, {infoRules::Brightness, "1001", "1000"},
        {infoRules::Brightness, "12.5", "12"},    {infoRules::Brightness, "13.5", "14"},
        {infoRules::FontSize, "", "6"},           {infoRules::FontSize, "100", "36"},
        {infoRules::FontSize, "5", "6"},          {infoRules::FontSize, "10.5", "10"},
        {infoRules::Resolution, "", ""},          {infoRules::Resolution, "0", ""},
        {infoRules::Resolution, "10000", ""},     {infoRules::Resolution, "300dpi", "300"},
        {infoRules::Resolution, "9999", "9999"},  {infoRules::Resolution, "x", ""},
        {infoRules::SettingText, "a\rb\nc", "abc"}, {infoRules::GridLabel, "P|O:\t#", "PO:#"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rule(c.in), c.out) << c.in;
    EXPECT_THROW(infoRules::FontSize("40000"), RunError);
    EXPECT_EQ(infoRules::SettingText(QString("a") + QChar(u'\0') + "b"), "ab");

    for (const char* ok : {"", "All", "1,3,5", "12"})
        EXPECT_TRUE(infoRules::PagesValid(ok)) << ok;
    for (const char* bad : {"all", "1-3", "1 3", "ALL"})
        EXPECT_FALSE(infoRules::PagesValid(bad)) << bad;

    EXPECT_EQ(infoRules::DriveMapEntry("f=c"), "F=C");
    for (const char* bad : {"F=F", "F-C", "F=", "1=C", "F=CD", "Ä=C"})
        EXPECT_FALSE(infoRules::DriveMapEntry(bad)) << bad;
    EXPECT_EQ(infoRules::WholeEntries("F=GH=KX="), QStringList({"F=G", "H=K"}));
}

// Editing the drive map: typing on the empty line adds, typing over a chosen entry replaces,
// emptying it deletes, a copy is not added twice, and an invalid entry is refused with its box.
TEST_F(InfoTest, TheDriveMapEditorAddsReplacesAndDeletesEntries)
{
    frmInfo* f = openInfo();
    const auto type = [f](const QString& text) {
        f->cboDrvMap->setEditText(text);
        f->ValidateControl(f->cboDrvMap);
    };
    const auto choose = [f](const QString& entry) {
        f->cboDrvMap->setCurrentIndex(f->cboDrvMap->findText(entry));
        f->cboDrvMap_Click();
    };
    ScriptedPrompter boxes;
    choose("");
    type("h=k");
    choose("");
    type("F=C");
    EXPECT_EQ(f->DrvMapEntries(), QStringList({"", "F=C", "H=K"}));
    EXPECT_TRUE(f->cmdApply->isEnabled());
    choose("");
    type("F=C");
    EXPECT_EQ(f->DrvMapEntries(), QStringList({"", "F=C", "H=K"}));
    choose("F=C");
    type("G=C");
    EXPECT_EQ(f->DrvMapEntries(), QStringList({"", "G=C", "H=K"}));
    choose("H=K");
    type("");
    EXPECT_EQ(f->DrvMapEntries(), QStringList({"", "G=C"}));

    choose("G=C");
    for (const char* bad : {"F=F", "F-C", "F=", "1=C", "F=CD"}) {
        boxes.clear();
        boxes.queue(ui::vbOK);
        type(bad);
        ASSERT_EQ(boxes.seen().size(), 1) << bad;
        EXPECT_EQ(boxes.seen()[0].text, "This is an Invalid Drive Map. Must be in the form 'F=C'");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical | ui::vbOKOnly);
        EXPECT_EQ(f->cboDrvMap->currentText(), "G=C") << bad;
        EXPECT_EQ(f->DrvMapEntries(), QStringList({"", "G=C"})) << bad;
    }
    ScriptedPrompter none;
    EXPECT_TRUE(f->Save());
    EXPECT_EQ(ini("Info", "DrvMap"), "G=C");
}

// Validations with a box: default pages, the stamp file, the temporary folder.
TEST_F(InfoTest, FieldChecksRefuseWhatTheFieldCannotHold)
{
    frmInfo* f = openInfo();
    {
        ScriptedPrompter boxes;
        for (const char* bad : {"all", "1-3"}) {
            boxes.queue(ui::vbOK);
            f->txtDefaultPages->setText(bad);
            f->ValidateControl(f->txtDefaultPages);
            EXPECT_EQ(f->txtDefaultPages->text(), "");
        }
        EXPECT_EQ(boxes.seen().size(), 2);
        EXPECT_EQ(boxes.seen()[0].text, "Pages must be '', 'All' or in the form 'n,m,l'");
        EXPECT_EQ(boxes.seen()[0].title, "Invalid Pages");
        f->txtDefaultPages->setText("1,3,5");
        f->ValidateControl(f->txtDefaultPages);
        EXPECT_EQ(f->txtDefaultPages->text(), "1,3,5");
    }
    {
        // a file that is no image
        const QString notImage = m_inst.writeFile("stamp.tif", "plain text");
        f->txtAuthorizationStamp->setText(notImage);
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        f->ValidateControl(f->txtAuthorizationStamp);
        EXPECT_EQ(boxes.onlyText(), "Invalid Stamp File");
        EXPECT_EQ(boxes.seen()[0].title, "Stamp File");
        EXPECT_EQ(f->txtAuthorizationStamp->text(), "");
    }
    {
        // a cancelled stamp chooser leaves the box as it was
        f->optAuthorization[2]->click();
        f->txtAuthorizationStamp->setText("/srv/stamps/ok.tif");
        ScriptedPrompter boxes;
        boxes.queue(ui::vbCancel);
        f->cmdAuthorizationStamp->click();
        EXPECT_EQ(f->txtAuthorizationStamp->text(), "/srv/stamps/ok.tif");
        boxes.queueText(m_inst.path("chosen.tif"));
        f->cmdAuthorizationStamp->click();
        EXPECT_EQ(f->txtAuthorizationStamp->text(), m_inst.path("chosen.tif"));
    }
    {
        // the temporary folder: blank refused, a missing one created on Yes, refused on No
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        f->txtTmpDir->setText("");
        EXPECT_FALSE(f->ValidateControl(f->txtTmpDir));
        EXPECT_EQ(boxes.seen().back().text, "The Temporary Directory must not be left blank");
        EXPECT_EQ(boxes.seen().back().title, "Enter a Temporary Directory");
        f->cmdCancel->click();
        EXPECT_TRUE(f->isVisible());   // the refused folder keeps the dialog open

        const QString folder = m_inst.path("newtemp");
        f->txtTmpDir->setText(folder);
        boxes.queue(ui::vbNo);
        EXPECT_FALSE(f->ValidateControl(f->txtTmpDir));
        EXPECT_FALSE(QDir(folder).exists());
        boxes.queue(ui::vbYes);
        EXPECT_TRUE(f->ValidateControl(f->txtTmpDir));
        EXPECT_TRUE(QDir(folder).exists());
        EXPECT_EQ(boxes.seen().back().text, "Invalid temporary directory! Do you want to create it?");
        EXPECT_EQ(boxes.seen().back().title, "Create Temporary Directory");
    }
    {
        // brightness and font size when the focus leaves; resolutions as they are typed
        ScriptedPrompter boxes;
        f->txtBright->setText("12.5");
        f->ValidateControl(f->txtBright);
        EXPECT_EQ(f->txtBright->text(), "12");
        f->txtFontSize->setText("100");
        f->ValidateControl(f->txtFontSize);
        EXPECT_EQ(f->txtFontSize->text(), "36");
        f->txtLowDPI->clear();
        QTest::keyClicks(f->txtLowDPI, "300dpi");
        EXPECT_EQ(f->txtLowDPI->text(), "300");
        f->txtHighDPI->setText("10000");
        EXPECT_EQ(f->txtHighDPI->text(), "");
    }
}

// Which e-mail and authorization controls are enabled.
TEST_F(InfoTest, EmailAndAuthorizationControlsFollowTheirChoices)
{
    frmInfo* f = openInfo();
    struct Case {
        bool client;
        int auth;   // -1 none chosen
        bool frame, user, pop;
    };
    const Case cases[] = {
        {true, 2, false, false, false}, {false, 0, true, false, false}, {false, 1, true, true, true},
        {false, 2, true, true, false},  {false, -1, true, true, false},
    };
    for (const Case& c : cases) {
        f->chkEmailClient->setChecked(c.client);
        for (QRadioButton* o : f->optEmailAuth) {
            o->setAutoExclusive(false);
            o->setChecked(false);
            o->setAutoExclusive(true);
        }
        if (c.auth >= 0)
            f->optEmailAuth[c.auth]->setChecked(true);
        f->EnableDisableEmailControls();
        const QString what = QString("client %1 auth %2").arg(c.client).arg(c.auth);
        EXPECT_EQ(f->txtEmailServer->isEnabled(), c.frame) << what.toStdString();
        for (QWidget* w : std::initializer_list<QWidget*>{f->lblEmailUser, f->txtEmailUser, f->lblEmailPassword,
                                                          f->txtEmailPassword, f->lblEmailCAFile, f->txtEmailCAFile,
                                                          f->cmdEmailCAFile})
            EXPECT_EQ(w->isEnabled(), c.user) << what.toStdString() << " " << w->objectName().toStdString();
        EXPECT_EQ(f->lblEmailPOP->isEnabled(), c.pop) << what.toStdString();
        EXPECT_EQ(f->txtEmailPOP->isEnabled(), c.pop) << what.toStdString();
    }

    for (int choice : {0, 1, 2}) {
        f->optAuthorization[choice]->click();
        EXPECT_EQ(f->txtAuthorizationStamp->isEnabled(), choice == 2);
        EXPECT_EQ(f->cmdAuthorizationStamp->isEnabled(), choice == 2);
        EXPECT_EQ(f->lblAuthorizationStamp->isEnabled(), choice == 2);
        EXPECT_EQ(f->txtAuthorizationText->isEnabled(), choice == 1);
        EXPECT_EQ(f->lblAuthorizationText->isEnabled(), choice == 1);
    }
}

// What a site sets for mail over TLS and for the fax server is set on the e-mail and fax tabs: the
// sender, the CA file and the HylaFAX server, each checked before anything is saved; the
// authentication choices say which one starts TLS at once and which one uses STARTTLS.
TEST_F(InfoTest, TheMailAndFaxServerSettingsAreOnTheirTabs)
{
    const QString ca = m_inst.writeFile("site-ca.pem", "-----BEGIN CERTIFICATE-----\n");
    setIni("Email", "SenderAddress", "scans@example.test");
    setIni("Email", "AllowSenderDomain", "True");
    setIni("Email", "CAFile", ca);
    setIni("Fax", "FaxServer", "fax.example.test:4559");
    frmInfo* f = openInfo();
    EXPECT_EQ(f->txtEmailSender->text(), "scans@example.test");
    EXPECT_TRUE(f->chkSenderDomain->isChecked());
    EXPECT_EQ(f->txtEmailCAFile->text(), ca);
    EXPECT_EQ(f->txtFaxServer->text(), "fax.example.test:4559");
    EXPECT_TRUE(f->fraEmailServer->isAncestorOf(f->txtEmailSender));
    EXPECT_TRUE(f->fraEmailServer->isAncestorOf(f->txtEmailCAFile));
    EXPECT_TRUE(f->sstMain->widget(2)->isAncestorOf(f->txtFaxServer));
    EXPECT_TRUE(f->optEmailAuth[1]->text().contains("TLS from the start")) << f->optEmailAuth[1]->text().toStdString();
    EXPECT_TRUE(f->optEmailAuth[2]->text().contains("STARTTLS")) << f->optEmailAuth[2]->text().toStdString();

    // Each entry that cannot serve stops the save with a box that names it; nothing is written.
    struct {
        QLineEdit* box;
        QString text;
        const char* named;
        int tab;
    } refused[] = {
        {f->txtEmailSender, "scans at example", "Sender Address", 3},
        {f->txtEmailCAFile, m_inst.path("missing.pem"), "CA File", 3},
        {f->txtFaxServer, "fax host", "HylaFAX Server", 2},
        {f->txtFaxServer, "-oProxy=x", "HylaFAX Server", 2},
        {f->txtFaxServer, "fax.example.test:99999", "HylaFAX Server", 2},
    };
    for (const auto& c : refused) {
        const QString before = c.box->text();
        c.box->setText(c.text);
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_FALSE(f->Save()) << c.text.toStdString();
        EXPECT_TRUE(boxes.onlyText().contains(c.named)) << boxes.onlyText().toStdString();
        EXPECT_EQ(f->sstMain->currentIndex(), c.tab) << c.text.toStdString();
        EXPECT_EQ(ini("Email", "SenderAddress"), "scans@example.test");
        EXPECT_EQ(ini("Email", "CAFile"), ca);
        EXPECT_EQ(ini("Fax", "FaxServer"), "fax.example.test:4559");
        c.box->setText(before);
    }

    // Blank entries are allowed (the system's authorities, the spool folder) and are saved.
    f->txtEmailSender->setText("desk@example.test");
    f->chkSenderDomain->setChecked(false);
    f->txtEmailCAFile->clear();
    f->txtFaxServer->setText("[::1]:4559");
    {
        ScriptedPrompter boxes;
        EXPECT_TRUE(f->Save());
    }
    EXPECT_EQ(ini("Email", "SenderAddress"), "desk@example.test");
    EXPECT_EQ(ini("Email", "AllowSenderDomain"), "False");
    EXPECT_EQ(ini("Email", "CAFile"), "");
    EXPECT_EQ(ini("Fax", "FaxServer"), "[::1]:4559");
}

// The scanning device: the stored name even when that scanner is absent, else the first source;
// the source chooser replaces it, Cancel keeps it.
TEST_F(InfoTest, TheScanningDeviceComesFromTheScannerLayer)
{
    setIni("Info", "Device", "gone:9");
    frmInfo* f = openInfo();
    EXPECT_EQ(f->txtDevice->text(), "gone:9");

    QString offered;
    const auto pick = [&](int row) {
        QTimer::singleShot(0, [&, row] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            auto* list = d->findChild<QListWidget*>("lstSources");
            for (int i = 0; i < list->count(); ++i)
                offered += list->item(i)->text() + ";";
            if (row < 0)
                d->reject();
            else {
                list->setCurrentRow(row);
                d->accept();
            }
        });
        f->cmdDevice->click();
    };
    pick(1);
    EXPECT_EQ(offered, "test:0;test:1;");
    EXPECT_EQ(f->txtDevice->text(), "test:1");
    pick(-1);
    EXPECT_EQ(f->txtDevice->text(), "test:1");
}

// The fax devices come from the fax layer's lister; a press on the list looks again.
TEST_F(InfoTest, TheFaxDeviceListAsksTheFaxLayer)
{
    QList<bool> asked;
    settings::SetFaxDeviceLister([&](bool again) {
        asked << again;
        return again ? QStringList{"ttyS0", "ttyUSB0"} : QStringList{"ttyS0"};
    });
    frmInfo* f = openInfo();
    EXPECT_EQ(f->lstFaxPort->count(), 1);
    f->sstMain->setCurrentIndex(2);
    QTest::mousePress(f->lstFaxPort->viewport(), Qt::LeftButton);
    EXPECT_EQ(f->lstFaxPort->count(), 2);
    EXPECT_EQ(asked, QList<bool>({false, true}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    settings::SetFaxDeviceLister({});
}

// The cover page: the browse button and the editor named in the settings, started with the file.
TEST_F(InfoTest, TheCoverPageIsBrowsedAndEditedWithTheConfiguredEditor)
{
    frmInfo* f = openInfo();
    {
        // no editor configured: a double-click fills in the delivered page and does nothing more
        ScriptedPrompter boxes;
        QTest::mouseDClick(f->txtFaxCvr, Qt::LeftButton);
        EXPECT_EQ(f->txtFaxCvr->text(), g.AppPath + "quorva.cpe");
    }
    const QString record = m_inst.path("editor.args");
    const QString editor = m_inst.writeFile("cover-editor", ("#!/bin/sh\nprintf '%s|' \"$@\" > '" + record + "'\n").toUtf8());
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setIni("Fax", "CoverPageEditor", editor);
    const auto recorded = [&] {
        for (int i = 0; i < 200 && !QFile::exists(record); ++i)
            QTest::qWait(10);
        QTest::qWait(20);
        const QString text = QString::fromUtf8(Installation::readFile(record));
        QFile::remove(record);
        return text;
    };
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        QTest::mouseDClick(f->txtFaxCvr, Qt::LeftButton);
        EXPECT_EQ(boxes.onlyText(), "'" + g.AppPath + "quorva.cpe' does not exist!\rCreate new file and select using "
                                                       "browse function.");
        EXPECT_EQ(recorded(), "|");   // started without a file
    }
    {
        m_inst.writeFile("quorva.cpe", "cover");
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        QTest::mouseDClick(f->txtFaxCvr, Qt::LeftButton);
        EXPECT_EQ(boxes.onlyText(), "Warning: This is the package cover page and may be overwritten with the next update!");
        EXPECT_EQ(recorded(), g.AppPath + "quorva.cpe|");
    }
    {
        const QString own = m_inst.writeFile("Covers/Own Page.cpe", "cover");
        ScriptedPrompter boxes;
        boxes.queueText(own);
        f->cmdFaxCvr->click();
        EXPECT_EQ(f->txtFaxCvr->text(), own);   // kept as named
        QTest::mouseDClick(f->txtFaxCvr, Qt::LeftButton);
        EXPECT_EQ(recorded(), own + "|");
        boxes.queue(ui::vbCancel);
        f->cmdFaxCvr->click();
        EXPECT_EQ(f->txtFaxCvr->text(), own);
    }
}

// The test button opens the e-mail test with this dialog as its owner.
TEST_F(InfoTest, TheEmailTestBelongsToTheDialog)
{
    output::RegisterForms(m_frame);
    frmInfo* f = openInfo();
    QWidget* owner = nullptr;
    QString title;
    QTimer::singleShot(0, [&] {
        QWidget* test = QApplication::activeModalWidget();
        ASSERT_NE(test, nullptr);
        owner = test->parentWidget();
        title = test->objectName();
        test->close();
    });
    f->cmdTest->click();
    EXPECT_EQ(title, "frmEtest");
    EXPECT_EQ(owner, f);
    for (const char* name : {"frmPrint", "frmEmail", "frmEtest", "frmContactFM"})
        mdlCommon::UnregisterForm(name);
}

// A data folder that is not there is said when the box is left, and made on Yes with the folders
// above it; No leaves the text and makes nothing; a folder that is there asks nothing.
TEST_F(InfoTest, ADataFolderThatIsNotThereIsSaidAndMadeOnYes)
{
    frmInfo* f = openInfo();
    QApplication::setActiveWindow(f);
    QDir().mkpath(m_inst.path("there"));
    struct Case {
        QString folder;
        int answer;   // 0: no box
        bool made;
    } cases[] = {
        {m_inst.path("declined/images"), ui::vbNo, false},
        {m_inst.path("new/images"), ui::vbYes, true},
        {m_inst.path("there"), 0, true},
    };
    for (const Case& c : cases) {
        ScriptedPrompter boxes;
        if (c.answer)
            boxes.queue(c.answer);
        QTest::mouseClick(f->txtCurDir, Qt::LeftButton);
        f->txtCurDir->selectAll();
        QTest::keyClicks(f->txtCurDir, c.folder);
        QTest::keyClick(f->txtCurDir, Qt::Key_Tab);
        QApplication::processEvents();
        ASSERT_EQ(boxes.seen().size(), c.answer ? 1 : 0) << c.folder.toStdString();
        if (c.answer) {
            EXPECT_EQ(boxes.seen()[0].text, c.folder + " does not exist! Do you want to create it?");
            EXPECT_EQ(boxes.seen()[0].title, "Create Data Directory");
        }
        EXPECT_EQ(QFileInfo(c.folder).isDir(), c.made) << c.folder.toStdString();
        EXPECT_EQ(f->txtCurDir->text(), c.folder);
        EXPECT_NE(QApplication::focusWidget(), f->txtCurDir);
    }
}

// A box left for another tab is left all the same: its check runs as the page goes out of sight,
// and what it refused is not saved with OK.
TEST_F(InfoTest, ABoxLeftForAnotherTabIsChecked)
{
    frmInfo* f = openInfo();
    QApplication::setActiveWindow(f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    f->sstMain->setCurrentIndex(f->sstMain->indexOf(f->txtDefaultPages->parentWidget()));
    QTest::mouseClick(f->txtDefaultPages, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), f->txtDefaultPages);
    f->txtDefaultPages->selectAll();
    QTest::keyClicks(f->txtDefaultPages, "1-3");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    const int other = f->sstMain->currentIndex() == 0 ? 1 : 0;
    QTest::mouseClick(f->sstMain->tabBar(), Qt::LeftButton, {}, f->sstMain->tabBar()->tabRect(other).center());
    QApplication::processEvents();
    EXPECT_EQ(f->sstMain->currentIndex(), other);
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, "Invalid Pages");
    EXPECT_EQ(f->txtDefaultPages->text(), "");
    f->cmdCancel->click();
}

// With a fax server that has no modem, or one that cannot be asked, the fax device list says so.
TEST_F(InfoTest, TheFaxDeviceListSaysWhyItHasNoDevice)
{
    const QString server = qEnvironmentVariable("QUORVA_TEST_HYLAFAX");
    if (server.isEmpty())
        GTEST_SKIP() << "no HylaFAX server (QUORVA_TEST_HYLAFAX unset; tools/services starts one as root)";
    struct Case {
        QString server, said;
    } cases[] = {
        {server, "The HylaFAX server " + server + " offers no modem."},
        {"127.0.0.1:1", "The HylaFAX server 127.0.0.1:1 does not answer"},
    };
    mdlQuorva::InstallFaxDeviceLister();
    for (const Case& c : cases) {
        setIni("Fax", "FaxServer", c.server);
        frmInfo* f = openInfo();
        QApplication::setActiveWindow(f);
        QTest::mouseClick(f->sstMain->tabBar(), Qt::LeftButton, {}, f->sstMain->tabBar()->tabRect(2).center());
        QTest::mousePress(f->lstFaxPort->viewport(), Qt::LeftButton);
        ASSERT_EQ(f->lstFaxPort->count(), 1) << c.server.toStdString();
        EXPECT_TRUE(f->lstFaxPort->item(0)->text().startsWith(c.said)) << f->lstFaxPort->item(0)->text().toStdString();
        EXPECT_EQ(f->lstFaxPort->item(0)->flags(), Qt::NoItemFlags);
        f->cmdCancel->click();
    }
    settings::SetFaxDeviceLister({});
}
