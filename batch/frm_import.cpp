// The Import window: its controls and field rules. The run itself: frm_import_run.cpp.

#include "batch/frm_import.h"
#include "common/controls.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/folder_browser.h"
#include "common/image_names.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/window_keys.h"
#include "platform/sys/paths.h"
#include "platform/ui/prompter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using mdlCommon::named;
using mdlCommon::PlaceTwips;

// Builds the Import window and keeps its fields consistent until the Import button starts the run.
// The import folder box suggests an export file, the file box decides whether Import is enabled,
// and a positive increment and renumbering exclude each other. These rules hang on textChanged, so
// text set by code passes through them just as typed text does. Busy and Cancelled are shared with
// the run: while Busy is set, Cancel and the close box only raise Cancelled and the window stays
// open.
frmImport::frmImport(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      lblImportDir(named<QLabel>(this, "lblImportDir")),
      txtImportDir(named<QLineEdit>(this, "txtImportDir")),
      cmdImportDir(named<QPushButton>(this, "cmdImportDir")),
      lblImportFile(named<QLabel>(this, "lblImportFile")),
      txtImportFile(named<QLineEdit>(this, "txtImportFile")),
      cmdImportFile(named<QPushButton>(this, "cmdImportFile")),
      lblDataDir(named<QLabel>(this, "lblDataDir")),
      txtDataDir(named<QLineEdit>(this, "txtDataDir")),
      cmdDataDir(named<QPushButton>(this, "cmdDataDir")),
      Label1(named<QLabel>(this, "Label1")),
      chkChgImg(named<QCheckBox>(this, "chkChgImg")),
      lblIncrement(named<QLabel>(this, "lblIncrement")),
      txtIncrement(named<QLineEdit>(this, "txtIncrement")),
      cmdImport(named<QPushButton>(this, "cmdImport")),
      cmdCancel(named<QPushButton>(this, "cmdCancel")),
      txtStatus(named<QLineEdit>(this, "txtStatus")),
      prgImport(named<QProgressBar>(this, "prgImport"))
{
    setObjectName("frmImport");
    // The window deletes itself once closed, so it must be created with new, and a pointer kept to
    // it is dead after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Import");
    lblImportDir->setText("Import Directory:");
    lblImportFile->setText("Import File:");
    lblDataDir->setText("Data Directory:");
    Label1->setText("Change Image Numbers:");
    lblIncrement->setText("Increment Image Numbers by:");
    for (QLabel* l : {lblImportDir, lblImportFile, lblDataDir, Label1, lblIncrement})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QPushButton* b : {cmdImportDir, cmdImportFile, cmdDataDir})
        b->setText("...");
    txtDataDir->setToolTip("Path name of the Quorva database");
    chkChgImg->setToolTip("Renumber imported images using the next available image number");
    chkChgImg->setLayoutDirection(Qt::RightToLeft);
    txtIncrement->setToolTip("This number will be added to the image number when it is imported.");
    cmdImport->setText("&Import");
    cmdImport->setToolTip("Import the images.");
    cmdCancel->setText("&Cancel");
    cmdCancel->setToolTip("Cancel without importing.");
    for (QPushButton* b : {cmdImportDir, cmdImportFile, cmdDataDir, cmdImport, cmdCancel})
        b->setAutoDefault(false);
    txtStatus->setReadOnly(true);
    txtStatus->setStyleSheet("background-color: palette(button);");
    prgImport->setVisible(false);

    PlaceTwips(lblImportDir, 240, 120, 2145, 315);
    PlaceTwips(txtImportDir, 2400, 120, 3735, 285);
    PlaceTwips(cmdImportDir, 6120, 120, 375, 285);
    PlaceTwips(lblImportFile, 120, 480, 2265, 315);
    PlaceTwips(txtImportFile, 2400, 480, 3735, 285);
    PlaceTwips(cmdImportFile, 6120, 480, 375, 285);
    PlaceTwips(lblDataDir, 240, 840, 2145, 315);
    PlaceTwips(txtDataDir, 2400, 840, 3735, 285);
    PlaceTwips(cmdDataDir, 6120, 840, 375, 285);
    PlaceTwips(Label1, 120, 1200, 2265, 315);
    PlaceTwips(chkChgImg, 2340, 1200, 255, 255);
    PlaceTwips(lblIncrement, 120, 1560, 2265, 315);
    PlaceTwips(txtIncrement, 2400, 1560, 675, 285);
    PlaceTwips(cmdImport, 3600, 1440, 855, 375);
    PlaceTwips(cmdCancel, 4920, 1440, 855, 375);
    PlaceTwips(txtStatus, 0, 1980, 6615, 375);
    PlaceTwips(prgImport, 0, 2355, 6615, 180);
    // 15 layout units make one pixel, which gives 442 by 170 pixels. The lowest control, the
    // progress bar, ends at 2355 + 180 = 2535 and so fits within 2550.
    setFixedSize(6630 / 15, 2550 / 15);

    // Connected before Form_Load, so that the texts it sets already run the change rules.
    connect(txtImportDir, &QLineEdit::textChanged, this, &frmImport::txtImportDir_Change);
    connect(txtImportFile, &QLineEdit::textChanged, this, &frmImport::txtImportFile_Change);
    connect(txtIncrement, &QLineEdit::textChanged, this, &frmImport::txtIncrement_Change);
    // clicked fires for the user's clicks but not for setChecked, so unticking the box from code
    // does not run chkChgImg_Click.
    connect(chkChgImg, &QCheckBox::clicked, this, &frmImport::chkChgImg_Click);
    connect(cmdImportDir, &QPushButton::clicked, this, &frmImport::cmdImportDir_Click);
    connect(cmdDataDir, &QPushButton::clicked, this, &frmImport::cmdDataDir_Click);
    connect(cmdImportFile, &QPushButton::clicked, this, &frmImport::cmdImportFile_Click);
    connect(cmdImport, &QPushButton::clicked, this, &frmImport::cmdImport_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmImport::cmdCancel_Click);
    mdlCommon::UseDialogKeys(this, cmdCancel);
    // Setting an empty box to empty text emits no textChanged, so the button has to start disabled
    // here; Form_Load then enables it through txtImportFile_Change when the file qualifies.
    cmdImport->setEnabled(false);
    Form_Load();
}

namespace {

// The export file in a folder: the name the Export window writes (QUORVA.EXP), as the folder
// spells it where a file of that name in another letter case is there.
QString exportFileIn(const QString& folder)
{
    // An empty folder gives an empty name rather than a bare QUORVA.EXP.
    if (folder.isEmpty())
        return {};
    // The name filter ignores letter case, so quorva.exp is found too. The exact spelling wins
    // when both are there, and with no match the standard name is still returned, so callers must
    // test that the file exists.
    const QStringList found = QDir(sys::nativePath(folder)).entryList({"QUORVA.EXP"}, QDir::Files);
    return mdlCommon::GetPath(folder, found.contains("QUORVA.EXP") || found.isEmpty() ? "QUORVA.EXP" : found.first());
}

} // namespace

void frmImport::Form_Load()
{
    mdlCommon::Procedure p("Form_Load", {objectName()});
    p.run([&] {
        Cancelled = false;
        txtImportDir->setText(mdlCommon::GetIni(g.IniFile, "Info", "ImportDir"));
        // txtImportDir_Change leaves LastImportDir alone when the folder does not exist, so it is
        // set here for that case as well.
        LastImportDir = txtImportDir->text();
        txtDataDir->setText(g.DataDir);
        QString file = mdlCommon::GetIni(g.IniFile, "Info", "ImportFile");
        if (file.isEmpty())
            file = exportFileIn(txtImportDir->text());
        // Comes after the folder, whose change rule may already have put a suggested file in this
        // box; the remembered file replaces that suggestion.
        txtImportFile->setText(file);
        txtIncrement->setText("");
        chkChgImg->setChecked(false);
    });
}

void frmImport::txtImportDir_Change()
{
    mdlCommon::Procedure p("txtImportDir_Change", {objectName()});
    p.run([&] {
        const QString dir = txtImportDir->text();
        // This runs at each keystroke, so half-typed paths are passed over. Coming back to the
        // last folder taken up does not overwrite a file chosen since.
        if (dir == LastImportDir || !mdlCommon::FileExists(dir))
            return;
        LastImportDir = dir;
        const QString file = exportFileIn(dir);
        // A folder without an export file leaves the file box as it was.
        if (mdlCommon::FileExists(file))
            txtImportFile->setText(file);
    });
}

void frmImport::txtImportFile_Change()
{
    mdlCommon::Procedure p("txtImportFile_Change", {objectName()});
    p.run([&] {
        // Disabled first, so that every text failing the test below leaves the button off.
        cmdImport->setEnabled(false);
        const QString file = txtImportFile->text();
        const qsizetype at = file.indexOf(".EXP", 0, Qt::CaseInsensitive);
        // The first .EXP, in any letter case, must be the last four characters: QUORVA.EXP is 10
        // long and matches at 6. During a run the button stays off; cmdImport_Click calls this
        // rule again after clearing Busy.
        if (file.size() >= 4 && at >= 0 && at == file.size() - 4 && mdlCommon::FileExists(file))
            cmdImport->setEnabled(!Busy);
    });
}

void frmImport::txtIncrement_Change()
{
    mdlCommon::Procedure p("txtIncrement_Change", {objectName()});
    p.run([&] {
        const double value = mdlCommon::RoundHalfEven(mdlCommon::LeadingNumber(txtIncrement->text()));
        // Values from 0 to 999999 are kept, which also keeps the cast to qint32 in range; 1000000
        // empties the box.
        if (value < 0 || value > 999999) {
            Increment = 0;
            txtIncrement->setText("");   // runs this rule again with the empty text
            return;
        }
        Increment = static_cast<qint32>(value);
        // The run either adds the increment or allocates new numbers, so a positive increment
        // unticks renumbering and locks it until the increment is 0 again.
        if (Increment > 0) {
            chkChgImg->setChecked(false);
            chkChgImg->setEnabled(false);
        } else {
            chkChgImg->setEnabled(true);
        }
    });
}

void frmImport::chkChgImg_Click()
{
    mdlCommon::Procedure p("chkChgImg_Click", {objectName()});
    p.run([&] {
        if (chkChgImg->isChecked()) {
            // Clearing the text resets Increment through txtIncrement_Change, so no leftover
            // increment goes with renumbering.
            txtIncrement->setText("");
            txtIncrement->setStyleSheet("background-color: palette(button);");
            txtIncrement->setEnabled(false);
        } else {
            txtIncrement->setEnabled(true);
            txtIncrement->setStyleSheet("");
        }
    });
}

void frmImport::cmdImportDir_Click() { mdlBrowse::GetDirectory(this, txtImportDir, "Current Import Directory"); }

// The data folder has no change rule; cmdImport_Click checks that it exists when the run starts.
void frmImport::cmdDataDir_Click() { mdlBrowse::GetDirectory(this, txtDataDir, "Current Data Directory"); }

void frmImport::cmdImportFile_Click()
{
    const QString current = txtImportFile->text();
    const QString start = mdlCommon::FileExists(current) ? current : QString();
    // With no file to start from, the dialog opens in the import folder.
    const QString folder = txtImportDir->text();
    const QString opensAt = !start.isEmpty() || folder.isEmpty() || !mdlCommon::FileExists(folder) ? start : sys::nativePath(folder);
    const QString chosen = ui::GetOpenFileName("Open", "Quorva Export Files (*.exp)|*.exp", opensAt);
    // Cancelling the dialog puts back the earlier file if it exists and otherwise empties the box,
    // which also disables Import.
    txtImportFile->setText(chosen.isEmpty() ? start : chosen);
}

void frmImport::cmdCancel_Click()
{
    if (!Busy)
        close();
    // During a run this is the request to stop. After close() the write is still valid, because Qt
    // defers the deletion to the event loop.
    Cancelled = true;
}

void frmImport::closeEvent(QCloseEvent* e)
{
    // The close box during a run stops it after the document in hand, as Cancel does.
    if (Busy) {
        Cancelled = true;
        // Refusing the close keeps the window and its controls alive for cmdImport_Click, which is
        // still using them; the user has to close it again after the run.
        e->ignore();
        return;
    }
    e->accept();
}
