// The settings dialog's fields with rules of their own: drive map, printers, fax devices, cover
// page, authorization, single-field checks, folders, scanning device and e-mail.

#include "settings/frm_info.h"
#include "settings/fax_devices.h"
#include "settings/frm_info_rules.h"
#include "common/busy_guard.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/folder_browser.h"
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/image/image_document.h"
#include "platform/mail/mail_message.h"
#include "platform/scan/scan_source.h"
#include "platform/door/door_folder.h"
#include "platform/sys/paths.h"
#include "platform/ui/printer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

using namespace mdlCommon;

namespace {

// Row 0 of both printer lists. The installed printers follow from row 1, which is why
// LoadPrinterCombo adds one to every index it looks up.
const char* const kDefaultPrinterEntry = "(Use Windows Default Printer)";

// The file name is appended with no separator between, so g.AppPath has to end with one.
QString deliveredCoverPage() { return g.AppPath + "quorva.cpe"; }

// The source list of the scanner layer as a choice; std::nullopt after Cancel.
std::optional<QString> chooseSource(QWidget* owner, const QStringList& sources, const QString& current)
{
    // The dialog lives on the stack and runs modally, so the list and the buttons, its children,
    // go with it when the function returns.
    QDialog d(owner);
    d.setObjectName("dlgSelectSource");
    d.setWindowTitle("Select Source");
    auto* list = new QListWidget(&d);
    list->setObjectName("lstSources");
    list->addItems(sources);
    const int at = sources.indexOf(current);
    // A device that is not in the list gives -1, and the first source is offered instead.
    list->setCurrentRow(at < 0 ? 0 : at);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &d, &QDialog::accept);
    auto* column = new QVBoxLayout(&d);
    column->addWidget(list);
    column->addWidget(buttons);
    // An empty list has no current item even after OK, and then counts as a cancelled choice.
    if (d.exec() != QDialog::Accepted || !list->currentItem())
        return std::nullopt;
    return list->currentItem()->text();
}

// A program named in a setting: a path, or a name found on the search path.
QString programPath(const QString& command)
{
    // An empty result is the one sign of failure: no command set, a path that is not executable,
    // or a name the search did not find.
    if (command.isEmpty())
        return {};
    // With a slash the text is taken as a path and the search path is not consulted. "viewer" is
    // searched for, "/opt/x/viewer" is only tested.
    if (command.contains('/'))
        return QFileInfo(command).isExecutable() ? command : QString();
    return QStandardPaths::findExecutable(command);
}

} // namespace

// The result turns true in the last step of the body, so a load that does not reach its end
// reports false.
bool frmInfo::LoadDrvMapCombo()
{
    bool ok = false;
    Procedure p("LoadDrvMapCombo");
    p.run([&] {
        QStringList entries = infoRules::WholeEntries(g.DrvMap);
        // The blank entry sorts ahead of every mapping and so takes row 0. "F=CA=B" gives the rows
        // "", "A=B", "F=C", and the selected mapping is row 1, "A=B".
        entries << QString();
        entries.sort();
        cboDrvMap->clear();
        cboDrvMap->addItems(entries);
        CurrentDrvMap = cboDrvMap->count() > 1 ? cboDrvMap->itemText(1) : QString();
        cboDrvMap->setCurrentIndex(cboDrvMap->count() > 1 ? 1 : 0);
        cboDrvMap->setEditText(CurrentDrvMap);
        ok = true;
    });
    return ok;
}

// Gives the rows as they stand, the blank one included; cboDrvMap_LostFocus takes the blank out
// and puts it back itself.
QStringList frmInfo::DrvMapEntries() const
{
    QStringList entries;
    for (int i = 0; i < cboDrvMap->count(); ++i)
        entries << cboDrvMap->itemText(i);
    return entries;
}

// Remembers which mapping is being edited. cboDrvMap_LostFocus replaces or removes exactly this
// one, so it must be noted before the user types over it.
void frmInfo::cboDrvMap_Click() { CurrentDrvMap = cboDrvMap->currentText(); }

// Replaces the remembered mapping by the typed one. With "F=C" remembered, typing "g=d" drops
// "F=C" and adds "G=D". Clearing the text drops "F=C" and adds nothing, and with the blank row
// remembered a typed mapping is simply added.
void frmInfo::cboDrvMap_LostFocus()
{
    Procedure p("cboDrvMap_LostFocus");
    p.run([&] {
        const QString text = cboDrvMap->currentText().toUpper();
        std::optional<QString> entry;
        if (!text.isEmpty()) {
            entry = infoRules::DriveMapEntry(text);
            if (!entry) {
                mdlCommon::MsgBox("This is an Invalid Drive Map. Must be in the form 'F=C'", ui::vbCritical | ui::vbOKOnly);
                cboDrvMap->setEditText(CurrentDrvMap);
                // The focus is still on its way to another control while this runs, so taking it
                // back is queued until that move is over.
                QMetaObject::invokeMethod(cboDrvMap, [this] { cboDrvMap->setFocus(); }, Qt::QueuedConnection);
                return;
            }
        }
        QStringList entries = DrvMapEntries();
        if (!CurrentDrvMap.isEmpty())
            entries.removeAll(CurrentDrvMap);
        // Typing a mapping that is already listed adds no second row; the remembered one is still
        // gone.
        if (entry && !entries.contains(*entry))
            entries << *entry;
        // Any number of blank rows is reduced to none before one is added, so repeated edits
        // cannot pile them up.
        entries.removeAll(QString());
        entries << QString();   // the line from which a new mapping is typed
        entries.sort();
        cboDrvMap->clear();
        cboDrvMap->addItems(entries);
        const int at = entries.indexOf(text);
        cboDrvMap->setCurrentIndex(at < 0 ? 0 : at);
        cboDrvMap->setEditText(text);
        // Set after the list is rebuilt, so that the next edit starts from the mapping now shown.
        CurrentDrvMap = text;
    });
}

// Fills the client and the server list with the same rows and then selects the stored printer in
// each.
bool frmInfo::LoadPrinterCombo()
{
    bool ok = false;
    Procedure p("LoadPrinterCombo");
    p.run([&] {
        const QStringList printers = ui::installedPrinters();
        for (QComboBox* list : {cboPrinter, cboServerPrinter}) {
            list->clear();
            list->addItem(kDefaultPrinterEntry);
            list->addItems(printers);
        }
        const int client = printers.indexOf(g.ClientPrinter);
        // A printer at index 2 of the installed ones stands in row 3. An empty setting, or a
        // printer that is no longer installed, selects row 0, the default printer.
        cboPrinter->setCurrentIndex(g.ClientPrinter.isEmpty() || client < 0 ? 0 : client + 1);
        const int server = printers.indexOf(g.ServerPrinter);
        cboServerPrinter->setCurrentIndex(g.ServerPrinter.isEmpty() || server < 0 ? 0 : server + 1);
        ok = true;
    });
    return ok;
}

// With searchAgain set the devices are looked up anew instead of being taken as already known. The
// list is emptied first, so a call replaces its rows and does not add to them.
void frmInfo::LoadFaxDevices(bool searchAgain)
{
    lstFaxPort->clear();
    const settings::FaxDeviceList devices = settings::FaxDevices(searchAgain);
    lstFaxPort->addItems(devices.names);
    // with none, the list says why: it is the one place where faxing shows what it has
    if (devices.names.isEmpty() && !devices.none.isEmpty()) {
        auto* why = new QListWidgetItem(devices.none, lstFaxPort);
        // Without flags the line can be neither selected nor used as if it were a device.
        why->setFlags(Qt::NoItemFlags);
        why->setToolTip(devices.none);
    }
}

void frmInfo::lstFaxPort_MouseDown()
{
    // Qt keeps override cursors on a stack, so this call and the restore at the end must stay a
    // pair.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Procedure p("lstFaxPort_MouseDown");
    p.run([&] { LoadFaxDevices(true); });
    QGuiApplication::restoreOverrideCursor();
}

void frmInfo::cmdFaxCvr_Click()
{
    Procedure p("cmdFaxCvr_Click");
    p.run([&] {
        if (txtFaxCvr->text().isEmpty())
            txtFaxCvr->setText(deliveredCoverPage());
        // A name that does not exist starts the browse dialog without a file. As Cancel writes
        // start back, the box is then emptied.
        const QString start = FileExists(txtFaxCvr->text()) ? txtFaxCvr->text() : QString();
        const QString chosen = ui::GetOpenFileName("Fax Cover Sheet", "Cover Page Files (*.cpe)|*.cpe", start);
        // Cancel keeps the file the dialog started with
        txtFaxCvr->setText(chosen.isEmpty() ? start : chosen);
    });
}

// Paths are kept as typed: file names differ by letter case here.
void frmInfo::txtFaxCvr_LostFocus() {}

// Opens the cover page in the editor named in the settings. The box is filled with the delivered
// page first if it was empty, and without a usable editor nothing more happens.
void frmInfo::txtFaxCvr_DblClick()
{
    Procedure p("txtFaxCvr_DblClick");
    p.run([&] {
        if (txtFaxCvr->text().isEmpty())
            txtFaxCvr->setText(deliveredCoverPage());
        const QString editor = programPath(GetIni(g.IniFile, "Fax", "CoverPageEditor"));
        if (editor.isEmpty())
            return;
        const QString cover = txtFaxCvr->text();
        // Stays empty when the cover page does not exist: the editor is then started without a
        // file, so that the user can make a new one there.
        QStringList arguments;
        if (FileExists(cover)) {
            // Letter case is ignored here, so the warning also shows for a path that differs from
            // the delivered one only in case.
            if (cover.startsWith(deliveredCoverPage(), Qt::CaseInsensitive))
                mdlCommon::MsgBox("Warning: This is the package cover page and may be overwritten with the next update!",
                       ui::vbCritical | ui::vbOKOnly);
            arguments << cover;
        } else {
            mdlCommon::MsgBox("'" + cover + "' does not exist!\rCreate new file and select using browse function.",
                   ui::vbExclamation | ui::vbOKOnly);
        }
        p.step("Starting " + editor);
        // The editor runs detached: the dialog does not wait for it, and it may outlive the
        // program. False means that it did not start, which is raised as error 53.
        if (!QProcess::startDetached(editor, arguments))
            throw RunError(53, "The cover page editor " + editor + " could not be started.");
    });
}

// The stamp controls follow option 2 and the text controls option 1. With neither checked both
// groups are disabled.
void frmInfo::EnableDisableAuthorizationControls()
{
    Procedure p("EnableDisableAuthorizationControls");
    p.run([&] {
        const bool stamp = optAuthorization[2]->isChecked();
        const bool text = optAuthorization[1]->isChecked();
        for (QWidget* w : std::initializer_list<QWidget*>{lblAuthorizationStamp, txtAuthorizationStamp, cmdAuthorizationStamp})
            w->setEnabled(stamp);
        lblAuthorizationText->setEnabled(text);
        txtAuthorizationText->setEnabled(text);
    });
}

void frmInfo::cmdAuthorizationStamp_Click()
{
    Procedure p("cmdAuthorizationStamp_Click");
    p.run([&] {
        const QString chosen = ui::GetOpenFileName(
            "Authorization Stamp File", "TIFF Bitmap (*.tif)|*.tif|Paintbrush (*.pcx)|*.pcx|Window Bitmap (*.bmp)|*.bmp",
            txtAuthorizationStamp->text());
        // a cancelled choice leaves the box as it was
        if (!chosen.isEmpty())
            txtAuthorizationStamp->setText(chosen);
    });
}

void frmInfo::txtAuthorizationStamp_Validate()
{
    CheckChange();
    Procedure p("txtAuthorizationStamp_Validate");
    p.run([&] {
        const QString file = txtAuthorizationStamp->text();
        if (file.isEmpty())
            return;
        // the same engine the output copies load the stamp with
        img::ImageDocument imcMain;
        // A missing file is not opened, so it ends at the same message as a file in which the
        // engine finds no image.
        if (FileExists(file))
            imcMain.open(file);
        if (!imcMain.hasImage()) {
            mdlCommon::MsgBox("Invalid Stamp File", ui::vbCritical, "Stamp File");
            txtAuthorizationStamp->clear();
        }
    });
}

// "1,3,5" passes while "1-3" is refused because of the "-". A refused text is cleared before
// CheckChange runs, so the change check sees what the box finally holds.
void frmInfo::txtDefaultPages_Validate()
{
    if (!infoRules::PagesValid(txtDefaultPages->text())) {
        mdlCommon::MsgBox("Pages must be '', 'All' or in the form 'n,m,l'", ui::vbExclamation, "Invalid Pages");
        txtDefaultPages->clear();
    }
    CheckChange();
}

// Works on leaving the box, not while typing, so half-typed values are left alone. "12.5" becomes
// "12" and "5000" becomes "1000".
void frmInfo::txtBright_LostFocus() { txtBright->setText(infoRules::Brightness(txtBright->text())); }

// Unlike the brightness rule this one can throw, for a number beyond 16 bits, so it runs inside a
// Procedure. "72" becomes "36"; after a throw setText is not reached and the box keeps its text.
void frmInfo::txtFontSize_LostFocus()
{
    Procedure p("txtFontSize_LostFocus");
    p.run([&] { txtFontSize->setText(infoRules::FontSize(txtFontSize->text())); });
}

// Shared by both resolution boxes. "300dpi" is replaced by "300", which calls the handler again;
// that second pass finds text and rule equal and runs CheckChange. This ends only because the rule
// leaves its own results unchanged, so a new rule must do the same.
void frmInfo::normaliseResolution(QLineEdit* box, const char* procedure)
{
    Procedure p(procedure);
    p.run([&] {
        const QString rule = infoRules::Resolution(box->text());
        if (rule != box->text()) {
            box->setText(rule);   // raises the change once more, which finds nothing to do
            return;
        }
        CheckChange();
    });
}

void frmInfo::txtLowDPI_Change() { normaliseResolution(txtLowDPI, "txtLowDPI_Change"); }

void frmInfo::txtHighDPI_Change() { normaliseResolution(txtHighDPI, "txtHighDPI_Change"); }

// False means that the folder was refused: the box is blank, or the user did not want the missing
// folder made. CheckChange is skipped in both cases.
bool frmInfo::txtTmpDir_Validate()
{
    bool accepted = true;
    Procedure p("txtTmpDir_Validate");
    p.run([&] {
        const QString folder = txtTmpDir->text();
        if (folder.isEmpty()) {
            mdlCommon::MsgBox("The Temporary Directory must not be left blank", ui::vbOKOnly, "Enter a Temporary Directory");
            accepted = false;
            return;
        }
        if (!FileExists(folder)) {
            if (mdlCommon::MsgBox("Invalid temporary directory! Do you want to create it?", ui::vbYesNo,
                       "Create Temporary Directory") != ui::vbYes) {
                accepted = false;
                return;
            }
            p.step("Make directory " + folder);
            // The path is split into parent and last part, and only the last part is made. For
            // "/var/spool/work" the folder "/var/spool" is opened and "work" is made in it.
            const QFileInfo made(folder);
            if (!sys::DoorFolder::open(made.absolutePath()).makeFolder(made.fileName()))
                throw RunError(75, "Path/File access error");
        }
        CheckChange();
    });
    return accepted;
}

void frmInfo::txtCurDir_Validate()
{
    Procedure p("txtCurDir_Validate");
    p.run([&] {
        // the documents are stored there: a folder that is not there is said, and made on Yes
        const QString folder = txtCurDir->text().trimmed();
        // A blank box is not asked about. The answer for a missing folder is not used here: the
        // box keeps its text and CheckChange runs either way.
        if (!folder.isEmpty())
            mdlCommon::FolderThere(folder, "Create Data Directory");
    });
    CheckChange();
}

void frmInfo::cmdCurDir_Click()
{
    mdlBrowse::GetDirectory(this, txtCurDir, "Current Data Directory");
    CheckChange();
}

void frmInfo::cmdTmpDir_Click()
{
    mdlBrowse::GetDirectory(this, txtTmpDir, "Current Temporary Directory");
    // The flag is reset only when the box now names something that exists, so leaving the browse
    // dialog with a bad name still in the box does not lift it.
    if (!txtTmpDir->text().isEmpty() && FileExists(txtTmpDir->text()))
        m_tmpDirRefused = false;
    CheckChange();
}

void frmInfo::cmdDevice_Click()
{
    // Held until the method ends, so it covers both the search for sources and the modal choice. A
    // click that does not get the guard does nothing.
    BusyGuard busy(this);
    if (!busy)
        return;
    Procedure p("cmdDevice_Click");
    p.run([&] {
        const QStringList sources = scan::openScanner()->Sources();
        // Leaving here means that chooseSource is given at least one source and has a row to
        // select.
        if (sources.isEmpty()) {
            mdlCommon::MsgBox("No scanning device was found.", ui::vbExclamation, "Select Source");
            return;
        }
        if (const std::optional<QString> chosen = chooseSource(this, sources, txtDevice->text()))
            txtDevice->setText(*chosen);
    });
}

void frmInfo::EnableDisableEmailControls()
{
    Procedure p("EnableDisableEmailControls");
    p.run([&] {
        fraEmailServer->setEnabled(!chkEmailClient->isChecked());
        // Comes before the single controls are set below, so that their state has the last word.
        EnableFrameControls(this);
        // With the e-mail client in use the server frame is off as a whole, and the authentication
        // option no longer matters.
        if (chkEmailClient->isChecked())
            return;
        const bool none = optEmailAuth[0]->isChecked();
        const bool ssl = optEmailAuth[1]->isChecked();
        // the login and the authorities to trust serve only over TLS
        for (QWidget* w : std::initializer_list<QWidget*>{lblEmailUser, lblEmailPassword, txtEmailUser, txtEmailPassword,
                                                          lblEmailCAFile, txtEmailCAFile, cmdEmailCAFile})
            w->setEnabled(!none);
        // The POP box belongs to option 1 alone. An option other than 0 and 1 opens the login
        // boxes but leaves this one disabled.
        lblEmailPOP->setEnabled(ssl);
        txtEmailPOP->setEnabled(ssl);
    });
}

// Returns the first fault as a text ready to show, or an empty string when all three boxes pass.
// It shows no message itself. box may be null; otherwise it receives the control at fault and is
// left untouched when there is none.
QString frmInfo::CheckMailAndFaxServers(QLineEdit** box) const
{
    const auto fault = [&](QLineEdit* where, const QString& why) {
        if (box)
            *box = where;
        return why;
    };
    const QString sender = txtEmailSender->text().trimmed();
    // checkAddress answers with an empty text for a good address. An empty sender is accepted, as
    // are an empty CA file and an empty fax server below.
    if (!sender.isEmpty() && !mail::checkAddress(sender).isEmpty())
        return fault(txtEmailSender, "The Sender Address '" + sender + "' is not an e-mail address.");
    const QString caFile = txtEmailCAFile->text().trimmed();
    if (!caFile.isEmpty() && !QFileInfo(sys::nativePath(caFile)).isFile())
        return fault(txtEmailCAFile, "The CA File '" + caFile + "' was not found. Name the certificate file (PEM) of "
                                     "the authority that signed the mail server's certificate, or leave the box "
                                     "blank to trust the authorities of the system.");
    const QString faxServer = txtFaxServer->text().trimmed();
    // "fax1" and "fax1:4560" pass, "fax 1" fails for its blank and "fax1:70000" for its port.
    if (!faxServer.isEmpty() && !infoRules::ServerName(faxServer))
        return fault(txtFaxServer, "The HylaFAX Server '" + faxServer + "' is not a server name or address "
                                   "(with :port where the port is not 4559).");
    return {};
}

void frmInfo::cmdEmailCAFile_Click()
{
    Procedure p("cmdEmailCAFile_Click");
    p.run([&] {
        const QString chosen = ui::GetOpenFileName("CA File", "Certificate Files (*.pem;*.crt)|*.pem;*.crt|All Files (*.*)|*.*",
                                                   txtEmailCAFile->text());
        // a cancelled choice leaves the box as it was
        if (!chosen.isEmpty())
            txtEmailCAFile->setText(chosen);
    });
}

void frmInfo::cmdTest_Click()
{
    Procedure p("cmdTest_Click");
    p.run([&] {
        QWidget* test = CreateForm("frmEtest");
        if (!test)
            throw RunError(rt::NoSuchMember, "No window named frmEtest");
        // owned by this dialog: it reads this dialog's chkEmailClient
        test->setParent(this, test->windowFlags());
        // The dialog deletes itself once exec ends, so test must not be used afterwards. A form
        // that is not a QDialog is never run and is deleted by hand instead.
        test->setAttribute(Qt::WA_DeleteOnClose);
        if (auto* dialog = qobject_cast<QDialog*>(test))
            dialog->exec();
        else
            delete test;
    });
}
