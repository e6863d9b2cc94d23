// The settings dialog's engine: every bound control against its key, the Apply state, Save with
// its failures, OK, Cancel and Apply.

#include "tests/settings/info_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "database/images.h"
#include "database/records.h"
#include "common/scrambler.h"
#include "common/settings_file.h"
#include "platform/sys/read_only.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

enum Kind { Text, Check };

struct Binding {
    const char* control;
    const char* section;
    const char* key;
    Kind kind;
    const char* whenMissing;   // what a text box shows on a workstation without the key
};

// Every text box and check box of the dialog and its key.
const Binding kBindings[] = {
    {"txtCurDir", "Info", "DataDir", Text, ""},
    {"chkAddYear", "Info", "AddYear", Check, ""},
    {"chkAddMonth", "Info", "AddMonth", Check, ""},
    {"txtBright", "Info", "Brightness", Text, ""},
    {"chkScannerInterface", "Info", "ScannerInterface", Check, ""},
    {"chk300dpi", "Info", "300dpi", Check, ""},
    {"chkUseADF", "Info", "UseADF", Check, ""},
    {"chkIgnoreSize", "Info", "IgnoreSize", Check, ""},
    {"chkDeskew", "Info", "Deskew", Check, ""},
    {"txtLowDPI", "Info", "LowDPI", Text, ""},
    {"txtHighDPI", "Info", "HighDPI", Text, ""},
    {"chkDupeOK", "Info", "DupeOK", Check, ""},
    {"chkInvert", "Info", "Invert", Check, ""},
    {"ChkBW", "Info", "CheckPalette", Check, ""},
    {"chkShowInvert", "Info", "ShowInvert", Check, ""},
    {"chkPDFSave", "Info", "PDFSave", Check, ""},
    {"txtCompanyName", "Fax", "CompanyName", Text, ""},
    {"chkAddMessage", "Interface", "AddMessage", Check, ""},
    {"txtFontSize", "Info", "FontSize", Text, "8"},
    {"chkPDF", "Info", "PDF", Check, ""},
    {"chkAskForPrinter", "Info", "AskForPrinter", Check, ""},
    {"chkDontPrintCover", "Info", "DontPrintCover", Check, ""},
    {"chkAnnotate", "Info", "Annotate", Check, ""},
    {"chkDontPrintMissing", "Info", "DontPrintMissing", Check, ""},
    {"chkDontCheckMissing", "Info", "DontCheckMissing", Check, ""},
    {"chkCopies", "Info", "AskForCopies", Check, ""},
    {"txtAuthorizationText", "Info", "AuthorizationText", Text, ""},
    {"txtAuthorizationStamp", "Info", "AuthorizationStamp", Text, ""},
    {"txtDefaultPages", "Info", "DefaultPages", Text, ""},
    {"txtVoiceNum", "Fax", "VoiceNum", Text, ""},
    {"txtFaxNum", "Fax", "FaxNum", Text, ""},
    {"txtFaxID", "Fax", "ID", Text, ""},
    {"txtFaxRetries", "Fax", "Retries", Text, ""},
    {"txtFaxInterval", "Fax", "Interval", Text, ""},
    {"txtFaxCvr", "Fax", "CoverPage", Text, ""},
    {"Text1", "Fax", "FaxInitString", Text, ""},
    {"chkEmailClient", "Email", "EmailClient", Check, ""},
    {"Text2", "Email", "UserDefinedSubject", Text, ""},
    {"txtEmailServer", "Email", "EmailServer", Text, ""},
    {"txtServerPort", "Email", "ServerPort", Text, ""},
    {"txtEmailUser", "Email", "User", Text, ""},
    {"txtEmailPOP", "Email", "POPServer", Text, ""},
    {"chkBCC", "Email", "BCC", Check, ""},
    {"txtPOShort", "Custom", "POShort", Text, ""},
    {"txtPOLong", "Custom", "POLong", Text, ""},
    {"txtVendShort", "Custom", "VendShort", Text, ""},
    {"txtVendLong", "Custom", "VendLong", Text, ""},
    {"txtMfgShort", "Custom", "MfgShort", Text, ""},
    {"txtMfgLong", "Custom", "MfgLong", Text, ""},
    {"txtTmpDir", "Info", "TempDir", Text, ""},
    {"txtFindRecs", "Info", "FindRecords", Text, "100"},
    {"chkAssumeWildCard", "Info", "AssumeWild", Check, ""},
    {"chkPromptToDelete", "Info", "DeletePrompt", Check, ""},
    {"txtKZRClient", "Data", "KZRClient", Text, ""},
};

// A stored text each box keeps as it is (the numeric boxes have rules of their own).
QString sample(const Binding& b)
{
    const QString key = b.key;
    if (key == "Brightness")
        return "-250";
    if (key == "LowDPI")
        return "150";
    if (key == "HighDPI")
        return "600";
    if (key == "FontSize")
        return "12";
    if (key == "FindRecords")
        return "250";
    if (key == "DefaultPages")
        return "1,3";
    return "v " + key;
}

// The folders the first start of the program writes.
bool installed(const Binding& b) { return QString(b.key) == "TempDir" || QString(b.key) == "DataDir"; }

} // namespace

// Every key shows in its control, compares equal, and comes back from a save as it was; the
// controls' new values reach the file.
TEST_F(InfoTest, EveryBoundKeyLoadsComparesAndSavesThroughItsControl)
{
    for (const Binding& b : kBindings)
        setIni(b.section, b.key, b.kind == Check ? "True" : sample(b));
    setIni("Email", "Password", mdlCommon::Encrypt("s3cret pass"));
    setIni("Info", "Authorization", "T");
    setIni("Info", "ViewRotation", "180");
    setIni("Email", "Authentication", "SSL");
    setIni("Info", "Device", "test:1");
    frmInfo* f = openInfo();
    EXPECT_EQ(f->txtDevice->text(), "test:1");

    for (const Binding& b : kBindings) {
        QWidget* w = f->findChild<QWidget*>(b.control);
        ASSERT_NE(w, nullptr) << b.control;
        if (b.kind == Check)
            EXPECT_TRUE(qobject_cast<QCheckBox*>(w)->isChecked()) << b.control;
        else
            EXPECT_EQ(qobject_cast<QLineEdit*>(w)->text(), sample(b)) << b.control;
    }
    EXPECT_EQ(f->txtEmailPassword->text(), "s3cret pass");
    EXPECT_TRUE(f->optAuthorization[1]->isChecked());
    EXPECT_TRUE(f->optRotate[2]->isChecked());
    EXPECT_TRUE(f->optEmailAuth[1]->isChecked());
    EXPECT_FALSE(f->CheckFields());
    EXPECT_FALSE(f->cmdApply->isEnabled());

    // new values in every control
    for (const Binding& b : kBindings) {
        QWidget* w = f->findChild<QWidget*>(b.control);
        if (b.kind == Check)
            qobject_cast<QCheckBox*>(w)->setChecked(false);
        else if (QString(b.key) != "TempDir")
            qobject_cast<QLineEdit*>(w)->setText(QString(b.key) == "DefaultPages" ? "All" : "7");
    }
    f->txtEmailPassword->setText("other");
    f->optAuthorization[2]->setChecked(true);
    f->optRotate[3]->setChecked(true);
    f->optEmailAuth[2]->setChecked(true);
    EXPECT_TRUE(f->CheckFields());
    {
        ScriptedPrompter boxes;
        EXPECT_TRUE(f->Save());
    }
    for (const Binding& b : kBindings) {
        const QString expected = b.kind == Check ? "False"
                                 : QString(b.key) == "TempDir" ? sample(b)
                                 : QString(b.key) == "DefaultPages" ? "All" : "7";
        EXPECT_EQ(ini(b.section, b.key), expected) << b.key;
    }
    EXPECT_EQ(ini("Info", "Authorization"), "S");
    EXPECT_EQ(ini("Info", "ViewRotation"), "270");
    EXPECT_EQ(ini("Email", "Authentication"), "SMTP");
    EXPECT_NE(ini("Email", "Password"), "other");   // never in the clear
    EXPECT_EQ(mdlCommon::Decrypt(ini("Email", "Password")), "other");
    EXPECT_FALSE(f->CheckFields());
    EXPECT_FALSE(f->cmdApply->isEnabled());
}

// A workstation without settings: the boxes show what the dialog puts in their place, Apply is
// enabled at once, and OK writes every key.
TEST_F(InfoTest, AFreshWorkstationEnablesApplyAndOkWritesEveryKey)
{
    frmInfo* f = openInfo();
    for (const Binding& b : kBindings)
        if (b.kind == Text && !installed(b))
            EXPECT_EQ(qobject_cast<QLineEdit*>(f->findChild<QWidget*>(b.control))->text(), b.whenMissing) << b.control;
    EXPECT_EQ(f->txtDevice->text(), "test:0");   // the scanner layer's first source
    EXPECT_TRUE(f->optAuthorization[0]->isChecked());   // "None" stands for the missing key
    for (QRadioButton* o : f->optRotate)
        EXPECT_FALSE(o->isChecked());
    for (QRadioButton* o : f->optEmailAuth)
        EXPECT_FALSE(o->isChecked());
    EXPECT_TRUE(f->cmdApply->isEnabled());

    f->cmdOK->click();
    EXPECT_TRUE(f->isHidden());
    for (const Binding& b : kBindings)
        if (!installed(b))
            EXPECT_EQ(ini(b.section, b.key), b.kind == Check ? "False" : b.whenMissing) << b.key;
    EXPECT_EQ(ini("Info", "Device"), "test:0");
    EXPECT_EQ(ini("Info", "Authorization"), "");
    EXPECT_EQ(ini("Info", "ViewRotation"), "");
    EXPECT_EQ(m_reloads, 1);
}

// A stored option that no button stands for: no button chosen, no difference, and kept by a save.
TEST_F(InfoTest, AnOptionMatchingNoButtonLeavesItsKeyAlone)
{
    setIni("Info", "ViewRotation", "45");
    frmInfo* f = openInfo();
    for (QRadioButton* o : f->optRotate)
        EXPECT_FALSE(o->isChecked());
    ScriptedPrompter boxes;
    EXPECT_TRUE(f->Save());
    EXPECT_EQ(ini("Info", "ViewRotation"), "45");
    EXPECT_FALSE(f->CheckFields());
}

// An empty password is stored empty and compares equal to a missing key.
TEST_F(InfoTest, AnEmptyPasswordMatchesAMissingKey)
{
    frmInfo* f = openInfo();
    ScriptedPrompter boxes;
    EXPECT_TRUE(f->Save());
    EXPECT_EQ(ini("Email", "Password"), "");
    EXPECT_FALSE(f->CheckFields());
}

// Line breaks and NUL characters never reach the settings file.
TEST_F(InfoTest, ControlCharactersNeverReachTheSettingsFile)
{
    frmInfo* f = openInfo();
    f->txtCompanyName->setText(QString("Acme\r\nSteel") + QChar(u'\0'));
    f->txtEmailPassword->setText("pa\nss");
    ScriptedPrompter boxes;
    EXPECT_TRUE(f->Save());
    EXPECT_EQ(ini("Fax", "CompanyName"), "AcmeSteel");
    EXPECT_EQ(mdlCommon::Decrypt(ini("Email", "Password")), "pass");
    EXPECT_EQ(ini("Info", "Brightness"), "");   // the keys after it were written too
    EXPECT_TRUE(Installation::readFile(g.IniFile).contains("Brightness="));
}

// Apply saves and reloads; a Cancel afterwards keeps what was applied and still reloads.
TEST_F(InfoTest, CancelAfterApplyKeepsWhatWasApplied)
{
    frmInfo* f = openInfo();
    f->txtCompanyName->setText("Acme Steel");
    f->CheckChange();
    ASSERT_TRUE(f->cmdApply->isEnabled());
    f->cmdApply->click();
    EXPECT_EQ(m_reloads, 1);
    EXPECT_FALSE(f->cmdApply->isEnabled());
    EXPECT_EQ(g.FaxCompanyName, "Acme Steel");   // in force

    f->txtCompanyName->setText("Not saved");
    f->cmdCancel->click();
    EXPECT_TRUE(f->isHidden());
    EXPECT_EQ(m_reloads, 2);
    EXPECT_EQ(ini("Fax", "CompanyName"), "Acme Steel");
    EXPECT_EQ(g.FaxCompanyName, "Acme Steel");
}

// OK keeps the dialog open with the edits when the settings file cannot be written, or when the
// next image number is no whole number of 1 or more.
TEST_F(InfoTest, OkStaysOpenWhenSaveFails)
{
    frmInfo* f = openInfo();
    f->txtCompanyName->setText("Acme Steel");
    ASSERT_EQ(sys::setReadOnly(g.IniFile, true), sys::AttributeChange::Done);
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        f->cmdOK->click();
        EXPECT_EQ(boxes.onlyText(), "The " + g.IniFile + " file cannot be written. The settings were not saved.");
    }
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->txtCompanyName->text(), "Acme Steel");
    EXPECT_EQ(m_reloads, 0);
    ASSERT_EQ(sys::setReadOnly(g.IniFile, false), sys::AttributeChange::Done);

    for (const char* bad : {"0", "-3", "12.5", "12x", "", "99999999999"}) {
        f->txtNxtimg->setText(bad);
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        f->cmdOK->click();
        EXPECT_EQ(boxes.onlyText(), "The Next Image Number must be a whole number from 1 to 2147483647.") << bad;
        EXPECT_TRUE(f->isVisible()) << bad;
    }
    EXPECT_EQ(ini("Fax", "CompanyName"), "");
}

// The next image number is written to the shared counter only when no workstation moved it since
// the dialog read it; otherwise the user is told and sees the counter as it is.
TEST_F(InfoTest, TheNextImageNumberIsSetOnlyWhereNobodyMovedIt)
{
    setStoredCounter(120);
    frmInfo* f = openInfo();
    EXPECT_EQ(f->txtNxtimg->text(), "120");
    EXPECT_EQ(ini("Info", "NextName"), "120");

    f->txtNxtimg->setText("500");
    {
        ScriptedPrompter boxes;
        EXPECT_TRUE(f->Save());
    }
    EXPECT_EQ(storedCounter(), 500);
    EXPECT_EQ(ini("Info", "NextName"), "500");

    // another workstation takes numbers meanwhile
    setStoredCounter(503);
    f->txtNxtimg->setText("900");
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_FALSE(f->Save());
        EXPECT_TRUE(boxes.onlyText().startsWith("The next image number was changed on another workstation to 503"));
    }
    EXPECT_EQ(storedCounter(), 503);
    EXPECT_EQ(f->txtNxtimg->text(), "503");
    EXPECT_EQ(ini("Info", "NextName"), "503");

    // a save that leaves the number alone does not touch the counter
    setStoredCounter(510);
    {
        ScriptedPrompter boxes;
        EXPECT_TRUE(f->Save());
    }
    EXPECT_EQ(storedCounter(), 510);
}

// After documents were stored under higher numbers than the counter (an import), the box shows
// the number the next document gets, as the next scan takes it; a lower number typed in is set
// and the box says which number the next document gets all the same.
TEST_F(InfoTest, TheBoxShowsTheNumberTheNextDocumentGets)
{
    setStoredCounter(22);
    mdlDataAccess::dtvImage = {};
    mdlDataAccess::dtvImage.ImageNo = 818010;   // imported
    mdlDataAccess::dtvImage.Path = g.DataDir;
    mdlDataAccess::dtvImage.EntryDate = QDateTime::currentDateTime();
    mdlDataAccess::dtvImage.Type = "4";
    ASSERT_TRUE(mdlDataAccess::AddImage(false, false));
    QDir().mkpath(g.DataDir);
    {
        QFile taken(mdlCommon::GetPath(g.DataDir, mdlCommon::GetImageName(818011)));   // a file without its row
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }

    frmInfo* f = openInfo();
    EXPECT_EQ(f->txtNxtimg->text(), "818012");
    {
        ScriptedPrompter boxes;   // left alone, the counter is not written
        EXPECT_TRUE(f->Save());
    }
    EXPECT_EQ(storedCounter(), 22);

    f->txtNxtimg->setText("5");
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_TRUE(f->Save());
        EXPECT_EQ(boxes.onlyText(), "Stored documents already have image numbers up to 818011, so the next document "
                                    "gets 818012, not 5.");
    }
    EXPECT_EQ(storedCounter(), 5);
    EXPECT_EQ(f->txtNxtimg->text(), "818012");

    // what the box said is what the next document takes
    ASSERT_TRUE(mdlDataAccess::GetNextImage(false));
    EXPECT_EQ(g.CurImageNum, 818012);
}

// The drive map in force against the list, and the printers in force against the two lists.
TEST_F(InfoTest, DriveMapAndPrintersCountAgainstTheConfigurationInForce)
{
    setIni("Info", "DrvMap", "H=KF=G");
    reload();
    frmInfo* f = openInfo();
    EXPECT_EQ(f->DrvMapEntries(), QStringList({"", "F=G", "H=K"}));
    EXPECT_EQ(f->cboDrvMap->currentText(), "F=G");
    f->txtDevice->setText("test:0");
    setIni("Info", "Device", "test:0");
    f->CheckChange();
    EXPECT_TRUE(f->cmdApply->isEnabled());   // shown sorted
    f->cmdApply->click();
    EXPECT_EQ(ini("Info", "DrvMap"), "F=GH=K");
    EXPECT_EQ(g.DrvMap, "F=GH=K");
    f->CheckChange();
    EXPECT_FALSE(f->cmdApply->isEnabled());
    delete f;

    setIni("Info", "Printer", "No Such Printer");
    reload();
    g.ClientPrinter = "No Such Printer";   // configured here, installed elsewhere
    f = openInfo();
    EXPECT_EQ(f->cboPrinter->currentIndex(), 0);
    EXPECT_EQ(f->cboPrinter->currentText(), "(Use Windows Default Printer)");
    EXPECT_TRUE(f->cmdApply->isEnabled());
    ScriptedPrompter boxes;
    EXPECT_TRUE(f->Save());
    EXPECT_EQ(ini("Info", "Printer"), "");
    EXPECT_EQ(g.ClientPrinter, "");
}
