// The Import From Images window: its controls and load. The run: frm_import_tif_run.cpp.

#include "batch/frm_import_tif.h"
#include "common/controls.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/folder_browser.h"
#include "common/image_names.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/run_error.h"
#include "common/settings_file.h"
#include "common/window_keys.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <limits>

using mdlCommon::named;
using mdlCommon::PlaceTwips;

namespace importtif {

// The rounded height is a whole number of tenths, so the limits 111 and 139 leave no gap. At 300
// dpi, 3300 pixels give 110 and " ", 3508 give 116.93, rounded to 117, and "A", and 4200 give 140
// and "G".
QString SizeCode(int heightPixels, double dpi)
{
    // A negative resolution is refused like zero, since its negative tenths would pass the first
    // test and be coded " ".
    if (dpi <= 0)
        throw RunError(11, "Division by zero");
    // The factor 10.0 makes the product a double, so a very tall page cannot overflow an int.
    const double tenths = mdlCommon::RoundHalfEven(heightPixels * 10.0 / dpi);
    if (tenths <= 111)
        return " ";
    if (tenths <= 139)
        return "A";
    return "G";
}

// Walks back from the extension over the digits: A0012.TIF has 9 characters, so end is 5, start
// stops at 1 and "0012" gives 12. Digits further forward, cut off by another character, do not
// count.
qint32 FileNumber(const QString& fileName)
{
    // The digits are taken here rather than through GetImageNumber, which refuses a name that is
    // digits up to its extension (14.TIF) with its error box.
    const qsizetype end = fileName.size() - 4;
    qsizetype start = end;
    while (start > 0 && fileName.at(start - 1).isDigit())
        --start;
    bool ok = false;
    // With no digit before the extension the text is empty and ok is false; so it is for a number
    // too long for 64 bits.
    const qint64 number = fileName.mid(start, end - start).toLongLong(&ok);
    // A number above 2147483647 becomes 0 instead of wrapping to another document's number, and
    // the run passes the file over.
    return ok && number <= std::numeric_limits<qint32>::max() ? qint32(number) : 0;
}

} // namespace importtif

// The pointers are const, so they must be set in this list, which runs in the order the header
// declares them. fraType has to stay ahead of optTif and optPdf there, because it is their parent.
frmImportTif::frmImportTif(QWidget* parent)
    : QWidget(parent, Qt::Window),
      lblImportDir(named<QLabel>(this, "lblImportDir")),
      txtImportDir(named<QLineEdit>(this, "txtImportDir")),
      cmdImportDir(named<QPushButton>(this, "cmdImportDir")),
      lblDataDir(named<QLabel>(this, "lblDataDir")),
      txtDataDir(named<QLineEdit>(this, "txtDataDir")),
      cmdDataDir(named<QPushButton>(this, "cmdDataDir")),
      lblFileType(named<QLabel>(this, "lblFileType")),
      fraType(named<QFrame>(this, "fraType")),
      optTif(named<QRadioButton>(fraType, "optTif")),
      optPdf(named<QRadioButton>(fraType, "optPdf")),
      cmdImport(named<QPushButton>(this, "cmdImport")),
      cmdCancel(named<QPushButton>(this, "cmdCancel")),
      txtStatus(named<QLineEdit>(this, "txtStatus")),
      prgImport(named<QProgressBar>(this, "prgImport"))
{
    setObjectName("frmImportTif");
    // A closed window deletes itself, which is why closeEvent must refuse to close while a run is
    // using the controls.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Import From Images");
    lblImportDir->setText("Import Directory:");
    lblDataDir->setText("Data Directory:");
    lblFileType->setText("File Type:");
    for (QLabel* l : {lblImportDir, lblDataDir, lblFileType})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cmdImportDir->setText("...");
    cmdDataDir->setText("...");
    txtDataDir->setToolTip("Path name of the Quorva database");
    fraType->setFrameShape(QFrame::NoFrame);
    optTif->setText("TIF");
    optPdf->setText("PDF");
    mdlCommon::TabToCheckedOption(fraType);
    // Right to left puts the round button on the right of its text.
    optTif->setLayoutDirection(Qt::RightToLeft);
    optPdf->setLayoutDirection(Qt::RightToLeft);
    cmdImport->setText("&Import");
    cmdImport->setToolTip("Import the images.");
    cmdCancel->setText("&Cancel");
    cmdCancel->setToolTip("Cancel without importing.");
    for (QPushButton* b : {cmdImportDir, cmdDataDir, cmdImport, cmdCancel})
        b->setAutoDefault(false);
    txtStatus->setReadOnly(true);
    txtStatus->setStyleSheet("background-color: palette(button);");
    prgImport->setVisible(false);

    PlaceTwips(lblImportDir, 60, 120, 2145, 315);
    PlaceTwips(txtImportDir, 2220, 120, 3735, 285);
    PlaceTwips(cmdImportDir, 5940, 120, 375, 285);
    PlaceTwips(lblDataDir, 60, 480, 2145, 315);
    PlaceTwips(txtDataDir, 2220, 480, 3735, 285);
    PlaceTwips(cmdDataDir, 5940, 480, 375, 285);
    PlaceTwips(lblFileType, 60, 840, 2145, 315);
    PlaceTwips(fraType, 2220, 840, 3795, 285);
    PlaceTwips(optTif, 30, 30, 555, 195);
    PlaceTwips(optPdf, 750, 30, 690, 195);
    PlaceTwips(cmdImport, 2250, 1260, 855, 375);
    PlaceTwips(cmdCancel, 3570, 1260, 855, 375);
    PlaceTwips(txtStatus, 0, 1710, 6600, 375);
    PlaceTwips(prgImport, 0, 2085, 6600, 180);
    // 15 twips make a pixel, so the window is 440 by 151 pixels; 2265 is the bottom edge of the
    // progress bar, 2085 + 180.
    resize(6600 / 15, 2265 / 15);

    connect(txtImportDir, &QLineEdit::textChanged, this, &frmImportTif::txtImportDir_Change);
    connect(cmdImportDir, &QPushButton::clicked, this, &frmImportTif::cmdImportDir_Click);
    connect(cmdDataDir, &QPushButton::clicked, this, &frmImportTif::cmdDataDir_Click);
    connect(cmdImport, &QPushButton::clicked, this, &frmImportTif::cmdImport_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmImportTif::cmdCancel_Click);
    mdlCommon::UseDialogKeys(this, cmdCancel);
    // Loaded last, when the controls exist and are connected; filling txtImportDir already calls
    // txtImportDir_Change.
    Form_Load();
}

void frmImportTif::Form_Load()
{
    mdlCommon::Procedure p("Form_Load", {objectName()});
    p.run([&] {
        Cancelled = false;
        txtImportDir->setText(mdlCommon::GetIni(g.IniFile, "Info", "ImportTifDir"));
        // Only the exact text "pdf" selects PDF; any other value, or none, falls back to TIF.
        if (mdlCommon::GetIni(g.IniFile, "Info", "ImportType") == "pdf")
            optPdf->setChecked(true);
        else
            optTif->setChecked(true);
        // Set outright, because the change handler run by setText above takes over only a folder
        // that exists.
        LastImportDir = txtImportDir->text();
        txtDataDir->setText(g.DataDir);
    });
}

// Runs at each change of the text, so a half-typed path that names nothing leaves LastImportDir at
// the last folder found. The run does not rely on this: it takes the text itself when it starts.
void frmImportTif::txtImportDir_Change()
{
    mdlCommon::Procedure p("txtImportDir_Change", {objectName()});
    p.run([&] {
        const QString dir = txtImportDir->text();
        if (dir != LastImportDir && mdlCommon::FileExists(dir))
            LastImportDir = dir;
    });
}

void frmImportTif::cmdImportDir_Click() { mdlBrowse::GetDirectory(this, txtImportDir, "Current Import Directory"); }

void frmImportTif::cmdDataDir_Click() { mdlBrowse::GetDirectory(this, txtDataDir, "Current Data Directory"); }

// Closes an idle window, but during a run only leaves the request in Cancelled, which the run
// hands to its LongRun.
void frmImportTif::cmdCancel_Click()
{
    if (!Busy)
        close();
    // Still valid after close(): Qt puts off the deletion to the event loop, so the object is
    // alive here.
    Cancelled = true;
}

// The window's own close button during a run counts as Cancel. The window then stays open when the
// run has stopped and has to be closed again.
void frmImportTif::closeEvent(QCloseEvent* e)
{
    if (Busy) {
        Cancelled = true;
        e->ignore();
        return;
    }
    e->accept();
}
