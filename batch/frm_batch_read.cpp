// The batch window's Scan and Read tabs: their controls, the list of a folder's picture files and
// copying the ticked ones into the work file.
#include "batch/frm_batch.h"
#include "capture/scan_options.h"
#include "common/window_keys.h"
#include "common/controls.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/folder_browser.h"
#include "common/process_state.h"
#include "common/settings_file.h"

using namespace mdlCommon;

namespace batch {

// Lays out and connects the Scan and Read tabs, and turns a chosen folder into a list of tickable
// files. The scan options are only set up here; cmdScan_Click reads them when Scan is pressed. On
// the Read tab, a change of txtFilesDir rebuilds lstFiles through AddList, and
// LoadFilesForIndexing later joins the ticked names to that same folder and passes them to
// CopyFilesToWork.
void frmBatch::buildScanTab(QWidget* tab)
{
    fraBright->setParent(tab);
    fraBright->setTitle("Brightness");
    PlaceTwips(fraBright, 360, 720, 3135, 615);
    PlaceTwips(txtBright, 120, 240, 615, 285);
    txtBright->setToolTip("Enter the brightness (-1000 to 1000) for scanning");
    PlaceTwips(hsbBright, 840, 240, 2175, 255);
    capture::SetUpBrightnessBar(hsbBright);
    // textEdited reports only the user's typing, while valueChanged also reports a value set by
    // code; that is why txtBright_Change blocks the bar's signals when it moves it.
    connect(txtBright, &QLineEdit::textEdited, this, &frmBatch::txtBright_Change);
    connect(hsbBright, &QScrollBar::valueChanged, this, &frmBatch::hsbBright_Change);

    fraSize->setParent(tab);
    fraSize->setTitle("Image Size");
    PlaceTwips(fraSize, 360, 1440, 3135, 615);
    // cmdScan_Click turns Legal into "G" and A4 into "A"; Letter is what remains when neither is
    // checked.
    const struct {
        QRadioButton* option;
        const char* caption;
        const char* tip;
    } sizes[] = {{optLetter, "Letter", "Scan images in letter size (8 1/2 x 11 inches)"},
                 {optLegal, "Legal", "Scan images in legal size (8 1/2 x 14 inches)"},
                 {optA4, "A4", "Scan images in A4 size (21cm x 29.7cm)"}};
    for (int i = 0; i < 3; ++i) {
        sizes[i].option->setText(sizes[i].caption);
        sizes[i].option->setToolTip(sizes[i].tip);
        // The options start at 120, 1120 and 2120; each is 900 wide, which leaves a gap of 100.
        PlaceTwips(sizes[i].option, 120 + i * 1000, 270, 900, 255);
    }
    fraResolution->setParent(tab);
    fraResolution->setTitle("Resolution");
    mdlCommon::TabToCheckedOption(fraSize);
    mdlCommon::TabToCheckedOption(fraResolution);
    PlaceTwips(fraResolution, 360, 2160, 3135, 615);
    // cmdScan_Click reads these two as g.LowDPI and g.HighDPI, so the resolution used comes from
    // the settings.
    PlaceTwips(opt200, 120, 270, 1300, 255);
    PlaceTwips(opt300, 1560, 270, 1300, 255);
    opt200->setToolTip("Scan in at 200 dots per inch");
    cmdScan->setParent(tab);
    cmdScan->setText("S&can");
    cmdScan->setToolTip("Scan a document using the above settings");
    cmdScan->setDefault(true);
    PlaceTwips(cmdScan, 1440, 2940, 855, 375);
    connect(cmdScan, &QPushButton::clicked, this, &frmBatch::cmdScan_Click);
}

void frmBatch::buildReadTab(QWidget* tab)
{
    fraRead->setParent(tab);
    PlaceTwips(fraRead, 120, 420, 3555, 5595);
    lblFilesDir->setText("Inp&ut Files Directory:");
    // The folder field is disabled and cannot take the focus, so the label's shortcut leads to the
    // browse button.
    lblFilesDir->setBuddy(cmdGetDir);
    PlaceTwips(lblFilesDir, 0, 0, 2400, 255);
    txtFilesDir->setEnabled(false);
    txtFilesDir->setToolTip("Selected directory");
    PlaceTwips(txtFilesDir, 0, 300, 2835, 285);
    cmdGetDir->setText("...");
    cmdGetDir->setToolTip("Browse for a directory to read");
    PlaceTwips(cmdGetDir, 2880, 300, 375, 285);
    lstFiles->setToolTip("Selected files");
    // The sorted order is also the order in which the files enter the pile. Names compare as text,
    // so "10.tif" comes before "2.tif".
    lstFiles->setSortingEnabled(true);
    PlaceTwips(lstFiles, 0, 660, 3075, 4320);
    cmdClearAll->setText("&Clear All");
    cmdClearAll->setToolTip("Unselect all of the files listed above");
    PlaceTwips(cmdClearAll, 0, 5100, 1095, 375);
    cmdSelectAll->setText("Se&lect All");
    cmdSelectAll->setToolTip("Select all of the files listed above");
    PlaceTwips(cmdSelectAll, 1200, 5100, 1095, 375);
    // textChanged also fires when code sets the text, but not when the text stays the same, so
    // setting the same folder again does not rebuild the list.
    connect(txtFilesDir, &QLineEdit::textChanged, this, &frmBatch::txtFilesDir_Change);
    connect(cmdGetDir, &QPushButton::clicked, this, &frmBatch::cmdGetDir_Click);
    connect(cmdClearAll, &QPushButton::clicked, this, &frmBatch::cmdClearAll_Click);
    connect(cmdSelectAll, &QPushButton::clicked, this, &frmBatch::cmdSelectAll_Click);
}

void frmBatch::cmdGetDir_Click()
{
    Procedure p("cmdGetDir_Click", {objectName()});
    p.run([&] {
        mdlBrowse::GetDirectory(this, txtFilesDir, "Image Directory");
        PutIni(g.IniFile, "Form", "BatchDir", txtFilesDir->text());
    });
}

void frmBatch::txtFilesDir_Change()
{
    Procedure p("txtFilesDir_Change", {objectName()});
    p.run([&] {
        lstFiles->clear();
        // FilesListed is the index of the last line, so -1 means an empty list.
        FilesListed = -1;
        const QString folder = txtFilesDir->text();
        if (folder.isEmpty())
            return;
        // The extensions are searched in this order, which decides which files still fit under the
        // limit in AddList.
        for (const char* extension : {"tif", "jpg", "bmp", "gif", "pdf", "wmf"}) {
            QStringList names;
            if (!FileExists(GetPath(folder, QString("*.") + extension), &names))
                continue;
            for (const QString& name : names)
                AddList(name);
        }
    });
}

void frmBatch::AddList(const QString& name)
{
    // Counting from -1, the limit is reached after 1000 names; further files are left off without
    // a message.
    if (FilesListed >= 999)
        return;
    ++FilesListed;
    auto* line = new QListWidgetItem(name);
    line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
    // An item shows a check box only once it has a check state, so it is set even for an unticked
    // line.
    line->setCheckState(Qt::Unchecked);
    lstFiles->addItem(line);
}

void frmBatch::SelectImages(bool flag)
{
    for (int i = 0; i < lstFiles->count(); ++i)
        lstFiles->item(i)->setCheckState(flag ? Qt::Checked : Qt::Unchecked);
}

bool frmBatch::LoadFilesForIndexing()
{
    QStringList ticked;
    for (int i = 0; i < lstFiles->count(); ++i)
        if (lstFiles->item(i)->checkState() == Qt::Checked)
            ticked << GetPath(txtFilesDir->text(), lstFiles->item(i)->text());
    // Pages scanned and not yet indexed stay in the pile, before the files' pages.
    return CopyFilesToWork(ticked, m_scanWaiting, true);
}

} // namespace batch
