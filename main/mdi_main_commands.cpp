// The main window's commands: the File, Edit and About menu items, the toolbar's buttons and
// drop-down arrows, "Open new Configuration" and the printer set-up.

#include "main/mdi_main.h"
#include "common/busy_guard.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/printers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "main/mdi_main_internal.h"
#include "main/mdl_quorva.h"
#include "platform/ui/printer.h"
#include "viewer/frm_view.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaMethod>
#include <QPointer>

namespace {

// The viewer's commands that toolbar buttons run on the active window.
struct ViewerCommand {
    const char* key;
    // The bare method name; RunCommand appends the "()".
    const char* method;
};
// None of these keys occurs in the if chain of tlbMain_ButtonClick, so a click runs either a
// window opening or one of these commands. A new row needs a method without arguments that the
// window's meta-object knows.
constexpr ViewerCommand kViewerCommands[] = {
    {"Rectangle", "RectangleCommand"}, {"Stamp", "StampCommand"},       {"Line", "LineCommand"},
    {"View", "ViewCommand"},           {"Previous", "mnuPrevious_Click"}, {"Next", "mnuNext_Click"},
};

// Runs a command without arguments on a window by its name; RunError 438 when the window has no
// such command.
void RunCommand(QWidget* form, const char* method)
{
    // This must come before metaObject() is called through the pointer. tlbMain_ButtonClick passes
    // g.CallingForm unchecked and relies on this test.
    if (!form)
        throw RunError(91);
    // indexOfMethod compares whole signatures, so "Stamp" in the table becomes "StampCommand()"
    // here. It finds signals, slots and Q_INVOKABLE methods, including inherited ones; a plain
    // member function gives -1.
    const QByteArray signature = QByteArray(method) + "()";
    const int index = form->metaObject()->indexOfMethod(signature.constData());
    // The index is tested first, since method(-1) would be no valid method. A direct connection
    // runs the command before invoke returns, so the click is not finished until the command is.
    if (index < 0 || !form->metaObject()->method(index).invoke(form, Qt::DirectConnection))
        throw RunError(rt::NoSuchMember);
}

} // namespace

void mdiMain::showByName(const QString& formName, bool restore)
{
    // An open window is reused, so repeating a menu command does not create a second one. Only
    // this branch looks at `restore`.
    if (QWidget* open = mdiMainParts::OpenForm(formName, m_area)) {
        bringToFront(open, restore);
        return;
    }
    QWidget* form = mdlCommon::CreateForm(formName);
    // Without this test a name that yields no window would end in a call through a null pointer;
    // the error carries the name instead.
    if (!form)
        throw RunError(rt::NoSuchMember, "No window named " + formName);
    form->show();
}


namespace {

// A menu command: one step inside the standard frame, named after its handler.
void RunMenu(const char* name, const QWidget* frame, const std::function<void()>& body)
{
    // The name is passed by hand, so it has to be kept equal to the handler's when one is renamed
    // or copied.
    mdlCommon::Procedure p(QString::fromLatin1(name), {frame->objectName()});
    p.run(body);
}

} // namespace

void mdiMain::mnuScan_Click() { RunMenu("mnuScan_Click", this, [this] { showByName("frmScan"); }); }
void mdiMain::mnuBatch_Click() { RunMenu("mnuBatch_Click", this, [this] { showByName("frmBatch"); }); }
// The menu item opens the barcoded-documents window as its toolbar button does.
void mdiMain::mnuBarcode_Click() { RunMenu("mnuBarcode_Click", this, [this] { showByName("frmBarcode"); }); }
void mdiMain::mnuFind_Click() { RunMenu("mnuFind_Click", this, [this] { showByName("frmFind"); }); }
void mdiMain::mnuList_Click() { RunMenu("mnuList_Click", this, [this] { showByName("frmList"); }); }
void mdiMain::mnuImport_Click() { RunMenu("mnuImport_Click", this, [this] { showByName("frmImport"); }); }
void mdiMain::mnuImportTif_Click() { RunMenu("mnuImportTif_Click", this, [this] { showByName("frmImportTif"); }); }
void mdiMain::mnuUpdate_Click() { RunMenu("mnuUpdate_Click", this, [this] { showByName("frmUpdate"); }); }
void mdiMain::mnuRepair_Click()
{
    // The guard is tested before the command starts: when it converts to false, the click does
    // nothing. As a local of the handler it lives until CompactData has returned.
    BusyGuard busy(this);
    if (busy)
        RunMenu("mnuRepair_Click", this, [] { mdlQuorva::CompactData(); });
}
void mdiMain::mnuSrvSetup_Click() { RunMenu("mnuSrvSetup_Click", this, [this] { SetDefaultPrinter(true); }); }
void mdiMain::mnuSetup_Click() { RunMenu("mnuSetup_Click", this, [this] { SetDefaultPrinter(false); }); }
// close() goes through closeEvent, so a child window that refuses to unload also keeps this
// command from ending the program.
void mdiMain::mnuExit_Click() { RunMenu("mnuExit_Click", this, [this] { close(); }); }
void mdiMain::mnuChange_Click() { RunMenu("mnuChange_Click", this, [this] { showByName("frmInfo"); }); }
// Unlike its neighbours, this one is shown modally, so it does not go through showByName.
void mdiMain::mnuChangeServer_Click() { RunMenu("mnuChangeServer_Click", this, [this] { mdlCommon::ShowModalByName("frmSecure"); }); }
void mdiMain::mnuAbout_Click() { RunMenu("mnuAbout_Click", this, [this] { showByName("frmAbout"); }); }

// The listing window sets the pointer back when it has loaded.
void mdiMain::mnuAscii_Click()
{
    RunMenu("mnuAscii_Click", this, [this] {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        showByName("frmAscii");
    });
}

void mdiMain::mnuOpen_Click()
{
    mdlCommon::Procedure p("mnuOpen_Click", {objectName()});
    p.run([&] {
        QString preset;
        // A remembered file that no longer exists is not offered; the preset then stays empty.
        if (!g.IniFile.isEmpty() && mdlCommon::FileExists(g.IniFile))
            preset = g.IniFile;
        // An empty answer falls back to the preset, so an existing configuration stays in force
        // when nothing is chosen. GetInfo runs in either case, after g.IniFile has been set.
        const QString chosen = ui::GetOpenFileName("Open", "Configuration Files (*.ini)|*.ini", preset);
        // File names keep their case: the file system tells names apart by it.
        g.IniFile = chosen.isEmpty() ? preset : chosen;
        mdlQuorva::GetInfo();
    });
}

QWidget* mdiMain::ActiveForm() const
{
    QWidget* active = QApplication::activeWindow();
    // activeWindow() is null while another program has the focus; that case is treated as if the
    // frame were active.
    if (!active || active == this) {
        // currentSubWindow still names the child when the application is not the active one, where
        // activeSubWindow would give null.
        if (QMdiSubWindow* sub = m_area->currentSubWindow(); sub && sub->widget())
            return sub->widget();
        // The method is const but its callers get a window they can act on, hence the cast.
        return const_cast<mdiMain*>(this);
    }
    return active;
}

void mdiMain::tlbMain_ButtonClick(QAction* button)
{
    // The window lookup is handed over as a function, not as a result, so RunToolCommand decides
    // when it is evaluated.
    mdlCommon::RunToolCommand("tlbMain_ButtonClick", this, button, [this] { return ActiveForm(); }, [this](const QString& key) {
        if (key == "Scan")
            ShowForm("frmScan");
        else if (key == "Batch")
            ShowForm("frmBatch");
        else if (key == "Barcode")
            ShowForm("frmBarcode");
        else if (key == "Find")
            ShowForm("frmFind");
        else if (key == "List")
            showByName("frmList");
        else if (key == "Fax")
            ShowForm("frmFaxct");
        // These commands go to g.CallingForm, not to a fresh ActiveForm() call. A key found
        // neither above nor in the table does nothing.
        for (const ViewerCommand& c : kViewerCommands)
            if (key == QLatin1String(c.key))
                RunCommand(g.CallingForm, c.method);
    });
}

void mdiMain::tlbMain_ButtonDropDown(QAction* button)
{
    mdlCommon::RunToolCommand("tlbMain_ButtonDropDown", this, button, [this] { return ActiveForm(); }, viewer::ShowToolDialog);
}

void mdiMain::SetDefaultPrinter(bool bServer)
{
    mdlCommon::Procedure p("SetDefaultPrinter", {objectName()});
    p.run([&] {
        // Both are references into g, so the assignments after the question change the program's
        // settings directly.
        QString& configured = bServer ? g.ServerPrinter : g.ClientPrinter;
        qint16& configuredBin = bServer ? g.ServerPrinterBin : g.ClientPrinterBin;
        // The bin's key is derived from this one: "ServerPrinter" goes with "ServerPrinterBin",
        // "Printer" with "PrinterBin".
        const QString key = bServer ? "ServerPrinter" : "Printer";
        const QString word = bServer ? "server printer" : "printer";

        // Printer and bin are noted before anything below switches them, because the last step
        // puts them back.
        const QString oldPrinter = ui::currentPrinterName();
        const qint16 oldBin = qint16(ui::currentPaperBin());
        // The configured printer is made current first, so that the dialog starts from it and not
        // from the one in use.
        if (!configured.isEmpty())
            mdlCommon::SetPrinter(configured, configuredBin);

        // GetPrinter needs these for its results, but only the printer and bin matter here; pages
        // and copies are dropped.
        qint16 fromPage = 0, toPage = 0, copies = 0;
        if (mdlCommon::GetPrinter(this, 0, fromPage, toPage, copies)) {
            // The choice is read back from the current printer, so it must be fetched before the
            // old one is restored.
            const QString chosen = ui::currentPrinterName();
            const qint16 chosenBin = qint16(ui::currentPaperBin());
            // A different bin on the same printer counts as a change too: going from bin 1 to bin
            // 2 brings up the question.
            if (chosen != configured || chosenBin != configuredBin) {
                const QString text = "You changed the printer to: \r\n\r\n\t" + chosen + "\r\n\r\nDo you want to make this "
                                     + "the default " + word + " for Quorva?";
                // Any answer but OK leaves the settings file and g as they were.
                if (mdlCommon::MsgBox(text, ui::vbOKCancel | ui::vbQuestion, "Quorva") == ui::vbOK) {
                    mdlCommon::PutIni(g.IniFile, "Info", key, chosen);
                    mdlCommon::PutIni(g.IniFile, "Info", key + "Bin", QString::number(chosenBin));
                    configured = chosen;
                    configuredBin = chosenBin;
                    (bServer ? g.ServerPrinterMissing : g.ClientPrinterMissing).clear();
                }
            }
        }
        // the printer in use stays the one in force before the command
        if (!oldPrinter.isEmpty())
            mdlCommon::SetPrinter(oldPrinter, oldBin);
    });
}
