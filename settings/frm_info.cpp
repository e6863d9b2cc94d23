// The settings dialog: its tabs and controls with their settings tags, captions and tool tips.

#include "settings/frm_info.h"
#include "common/window_keys.h"
#include "common/child_frame.h"
#include "common/controls.h"
#include "common/form_routines.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using mdlCommon::named;

namespace {

// Controls are made with no parent; the layout, tab widget or setParent call that places them
// later supplies it.
QWidget* orphan() { return nullptr; }

// The constructor's initializer list makes the controls through this, so they exist before any
// page does. T cannot be deduced from the name and has to be written out. A control that no
// builder places keeps a null parent: it would not show inside the dialog and would not be deleted
// with it.
template <class T>
T* control(const char* name)
{
    return named<T>(orphan(), name);
}

// A bound control: its tag and tool tip.
template <class T>
T* bound(T* ctl, const QString& tag, const QString& tip = {})
{
    mdlCommon::SetTag(ctl, tag);
    // Without a tip the control's tool tip is left as it was; chkAddMonth is bound that way.
    if (!tip.isEmpty())
        ctl->setToolTip(tip);
    // Handing the control back with its own type lets a builder bind it and place it in one
    // expression, as r.add("Fax ID:", bound(...)) does.
    return ctl;
}

QLabel* caption(const QString& text, QWidget* buddy = nullptr)
{
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // QLabel reads an & in its text as a shortcut mark only while it has a buddy; without one the
    // & is drawn as it stands.
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

// Rows of label and control in one or two columns.
class Rows {
public:
    // Building the grid on the tab installs it as the tab's layout, so the tab owns it. A Rows
    // object only points at the grid and may go out of scope once the builder returns.
    explicit Rows(QWidget* tab) : m_grid(new QGridLayout(tab)) { m_grid->setVerticalSpacing(3); }
    explicit Rows(QGroupBox* frame, int) : m_grid(new QGridLayout(frame)) { m_grid->setVerticalSpacing(3); }
    // A row in column `col` (0 or 1); a label of "" takes no cell.
    void add(QLabel* label, QWidget* field, int col = 0, int span = 1)
    {
        // A null label leaves its cell empty, as for check boxes, which carry their caption
        // themselves. A plain nullptr argument picks this overload, since a pointer conversion
        // ranks above the user-defined one to QString.
        if (label)
            m_grid->addWidget(label, m_row[col], col * 2);
        // Column col owns two grid columns, col * 2 for the label and col * 2 + 1 for the field. A
        // field of span 2 in column 0 starts at grid column 1 and covers 2 * 2 - 1 = 3 of them, 1
        // to 3, so it ends flush with the fields of the right column.
        m_grid->addWidget(field, m_row[col], col * 2 + 1, 1, span == 1 ? 1 : span * 2 - 1);
        ++m_row[col];
        // A wide row fills both columns, so the other one goes on below it as well. The row number
        // comes from col's own counter alone: a wide row must be added in a column at least as
        // long as the other, or it would land on cells already taken.
        if (span > 1)
            m_row[1 - col] = m_row[col];
    }
    void add(const QString& label, QWidget* field, int col = 0, int span = 1) { add(caption(label, field), field, col, span); }
    void stretch()
    {
        // The row just below the longer column is empty and gets all the spare height, which packs
        // the real rows at the top. The row number is worked out from the counters now, so this
        // comes after the last add.
        m_grid->setRowStretch(std::max(m_row[0], m_row[1]), 1);
    }
    QGridLayout* grid() const { return m_grid; }

private:
    QGridLayout* m_grid;
    int m_row[2] = {0, 0};
};

// A box with its "..." button beside it.
QWidget* withButton(QWidget* box, QPushButton* button)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    // Without margins the box lines up with the plain fields above and below it in the grid.
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(box);
    // With the button held at 28 pixels, the box takes whatever width is left.
    button->setFixedWidth(28);
    h->addWidget(button);
    return row;
}

// A check box whose caption stands on its left, as a label does.
QCheckBox* checkBox(const char* name, const QString& text)
{
    auto* c = control<QCheckBox>(name);
    // Qt takes a single & in a button's text as a shortcut mark, so a literal one is doubled:
    // "Check B&&W Palette:" shows as "Check B&W Palette:".
    c->setText(text);
    c->setLayoutDirection(Qt::RightToLeft);
    return c;
}

// Option buttons of one group, side by side in a container of their own.
QWidget* optionRow(QRadioButton* const* buttons, int count)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    // A QButtonGroup is exclusive by default, so checking one button unchecks the others in it. As
    // a child of the row it is deleted together with it.
    auto* group = new QButtonGroup(row);
    for (int i = 0; i < count; ++i) {
        h->addWidget(buttons[i]);
        group->addButton(buttons[i]);
    }
    // The stretch takes the spare width, so the buttons stay together at the left.
    h->addStretch();
    // This is handed only the container, so it runs after the loop has put the buttons into it.
    mdlCommon::TabToCheckedOption(row);
    return row;
}

// Option buttons of one group, one below the other, for captions too long to stand side by side.
QWidget* optionColumn(QRadioButton* const* buttons, int count)
{
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    // With no spacing the stacked buttons read as one block and add as little as possible to the
    // height of the tab.
    v->setSpacing(0);
    auto* group = new QButtonGroup(column);
    for (int i = 0; i < count; ++i) {
        v->addWidget(buttons[i]);
        group->addButton(buttons[i]);
    }
    mdlCommon::TabToCheckedOption(column);
    return column;
}

QRadioButton* option(const char* name, int index, const QString& text, const QString& tag, const QString& tip)
{
    auto* o = control<QRadioButton>(name);
    o->setText(text);
    // The index is the button's place in its array member, which need not be its place on screen:
    // the authorization buttons are shown in the order 0, 2, 1. The buttons of one group share
    // Section and Item in their tags and differ in Value.
    o->setProperty("Index", index);
    return bound(o, tag, tip);
}

} // namespace

// Every single control is created and named in the initializer list, while the three arrays of
// option buttons are filled later by the builders. CustomizeWindowHint switches off the default
// title bar buttons, so only the title and the close button asked for here remain.
frmInfo::frmInfo(std::function<void()> reloadConfiguration, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      sstMain(control<QTabWidget>("sstMain")), cmdOK(control<QPushButton>("cmdOK")),
      cmdCancel(control<QPushButton>("cmdCancel")), cmdApply(control<QPushButton>("cmdApply")),
      txtCurDir(control<QLineEdit>("txtCurDir")), cmdCurDir(control<QPushButton>("cmdCurDir")),
      chkAddYear(checkBox("chkAddYear", "Add Year to Data Name:")),
      chkAddMonth(checkBox("chkAddMonth", "Add Month to Data Name:")), cboDrvMap(control<QComboBox>("cboDrvMap")),
      txtNxtimg(control<QLineEdit>("txtNxtimg")), txtBright(control<QLineEdit>("txtBright")),
      txtDevice(control<QLineEdit>("txtDevice")), cmdDevice(control<QPushButton>("cmdDevice")),
      chkScannerInterface(checkBox("chkScannerInterface", "  Use Scanner's Interface:")),
      chk300dpi(checkBox("chk300dpi", "Default Scan to High DPI:")),
      chkUseADF(checkBox("chkUseADF", " Use Automatic Document Feeder:")),
      chkIgnoreSize(checkBox("chkIgnoreSize", "Ignore Size Check:")), chkDeskew(checkBox("chkDeskew", " Deskew Image:")),
      txtLowDPI(control<QLineEdit>("txtLowDPI")), txtHighDPI(control<QLineEdit>("txtHighDPI")),
      chkDupeOK(checkBox("chkDupeOK", "Default OK on Dupe:")), chkInvert(checkBox("chkInvert", "Invert Scan:")),
      ChkBW(checkBox("ChkBW", "Check B&&W Palette:")), chkShowInvert(checkBox("chkShowInvert", "Show Invert Question:")),
      chkPDFSave(checkBox("chkPDFSave", "Save As PDF:")), txtCompanyName(control<QLineEdit>("txtCompanyName")),
      chkAddMessage(checkBox("chkAddMessage", "Add Message to MTR:")), txtFontSize(control<QLineEdit>("txtFontSize")),
      chkPDF(checkBox("chkPDF", "Attach to email as PDF:")),
      chkAskForPrinter(checkBox("chkAskForPrinter", "Ask to Select Printer:")),
      chkDontPrintCover(checkBox("chkDontPrintCover", "Don't Print Cover Page:")),
      chkAnnotate(checkBox("chkAnnotate", "Annotate Before Sending:")),
      chkDontPrintMissing(checkBox("chkDontPrintMissing", "Don't Print Missing Page:")),
      chkDontCheckMissing(checkBox("chkDontCheckMissing", "Don't Check Missing MTR's:")),
      chkCopies(checkBox("chkCopies", "Ask for Copies:")),
      lblAuthorizationText(control<QLabel>("lblAuthorizationText")),
      txtAuthorizationText(control<QLineEdit>("txtAuthorizationText")),
      lblAuthorizationStamp(control<QLabel>("lblAuthorizationStamp")),
      txtAuthorizationStamp(control<QLineEdit>("txtAuthorizationStamp")),
      cmdAuthorizationStamp(control<QPushButton>("cmdAuthorizationStamp")),
      txtDefaultPages(control<QLineEdit>("txtDefaultPages")), cboPrinter(control<QComboBox>("cboPrinter")),
      cboServerPrinter(control<QComboBox>("cboServerPrinter")), lstFaxPort(control<QListWidget>("lstFaxPort")),
      txtVoiceNum(control<QLineEdit>("txtVoiceNum")), txtFaxNum(control<QLineEdit>("txtFaxNum")),
      txtFaxID(control<QLineEdit>("txtFaxID")), txtFaxRetries(control<QLineEdit>("txtFaxRetries")),
      txtFaxInterval(control<QLineEdit>("txtFaxInterval")), txtFaxCvr(control<QLineEdit>("txtFaxCvr")),
      cmdFaxCvr(control<QPushButton>("cmdFaxCvr")), Text1(control<QLineEdit>("Text1")),
      txtFaxServer(control<QLineEdit>("txtFaxServer")),
      chkEmailClient(checkBox("chkEmailClient", "Use Default Email Client:")), cmdTest(control<QPushButton>("cmdTest")),
      Text2(control<QLineEdit>("Text2")), fraEmailServer(control<QGroupBox>("fraEmailServer")),
      txtEmailServer(control<QLineEdit>("txtEmailServer")), txtServerPort(control<QLineEdit>("txtServerPort")),
      lblEmailUser(control<QLabel>("lblEmailUser")), txtEmailUser(control<QLineEdit>("txtEmailUser")),
      lblEmailPassword(control<QLabel>("lblEmailPassword")), txtEmailPassword(control<QLineEdit>("txtEmailPassword")),
      lblEmailPOP(control<QLabel>("lblEmailPOP")), txtEmailPOP(control<QLineEdit>("txtEmailPOP")),
      chkBCC(checkBox("chkBCC", "Blind Copy to Sender:")), lblEmailSender(control<QLabel>("lblEmailSender")),
      txtEmailSender(control<QLineEdit>("txtEmailSender")),
      chkSenderDomain(checkBox("chkSenderDomain", "Any Sender of its Domain:")),
      lblEmailCAFile(control<QLabel>("lblEmailCAFile")), txtEmailCAFile(control<QLineEdit>("txtEmailCAFile")),
      cmdEmailCAFile(control<QPushButton>("cmdEmailCAFile")), txtPOShort(control<QLineEdit>("txtPOShort")),
      txtPOLong(control<QLineEdit>("txtPOLong")), txtVendShort(control<QLineEdit>("txtVendShort")),
      txtVendLong(control<QLineEdit>("txtVendLong")), txtMfgShort(control<QLineEdit>("txtMfgShort")),
      txtMfgLong(control<QLineEdit>("txtMfgLong")), txtTmpDir(control<QLineEdit>("txtTmpDir")),
      cmdTmpDir(control<QPushButton>("cmdTmpDir")), txtFindRecs(control<QLineEdit>("txtFindRecs")),
      chkAssumeWildCard(checkBox("chkAssumeWildCard", "Assume Wild Card on Find:")),
      chkPromptToDelete(checkBox("chkPromptToDelete", "Prompt to Delete Add Files:")),
      txtKZRClient(control<QLineEdit>("txtKZRClient")), grdMsg(control<QTableWidget>("grdMsg")),
      cmdMoveUp(control<QPushButton>("cmdMoveUp")), cmdMoveDown(control<QPushButton>("cmdMoveDown")),
      m_reloadConfiguration(std::move(reloadConfiguration))
{
    setObjectName("frmInfo");
    setWindowTitle("Change System Information");
    // Closing the dialog deletes it, so it must live on the heap and a pointer to it must not be
    // used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    // The layout comes first because optAuthorization, optRotate and optEmailAuth hold no buttons
    // until their builders have run, and the settings tags are set there too. Connecting handlers
    // or loading values before it would find neither.
    buildLayout();
    connectHandlers();
    Form_Load();
}

// The controls are children of the dialog by now, through its layouts and tabs, so Qt deletes them
// with it and nothing is freed here.
frmInfo::~frmInfo() = default;

void frmInfo::buildLayout()
{
    // A caption, its page and the builder called for it below are matched by position alone: a new
    // tab needs the same index in all three places, and both sevens raised.
    const char* tabs[] = {"Scanning", "Output", "Faxing", "Email", "Custom", "Vexo", "Message"};
    QWidget* pages[7];
    for (int i = 0; i < 7; ++i) {
        pages[i] = new QWidget;
        // The tab widget becomes the parent of the page, and through the page's layout of what the
        // builder puts in it.
        sstMain->addTab(pages[i], tabs[i]);
    }
    buildScanning(pages[0]);
    buildOutput(pages[1]);
    buildFaxing(pages[2]);
    buildEmail(pages[3]);
    buildCustom(pages[4]);
    buildVexo(pages[5]);
    buildMessage(pages[6]);

    cmdOK->setText("&OK");
    cmdOK->setToolTip("Apply changes and end");
    cmdOK->setDefault(true);
    cmdCancel->setText("&Cancel");
    cmdCancel->setToolTip("Cancel any un-applied changes and end");
    cmdApply->setText("&Apply");
    cmdApply->setToolTip("Apply changes without ending");
    // Nothing has been edited at this point, so there is nothing to apply.
    cmdApply->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    // This stretch and the one after the loop share the spare width equally, which centres the
    // three buttons.
    buttons->addStretch();
    for (QPushButton* b : {cmdOK, cmdCancel, cmdApply}) {
        // A push button in a QDialog is autoDefault unless told otherwise and becomes the default
        // while it has the focus. With that off, OK stays the default button: Enter presses it
        // even when the focus is on Cancel or Apply.
        b->setAutoDefault(false);
        // The sizes of this form are given in twips and divided down to pixels. At 15 twips to the
        // pixel, for example, 1095 gives 73.
        b->setMinimumWidth(1095 / mdlCommon::kTwipsPerPixel);
        buttons->addWidget(b);
    }
    buttons->addStretch();

    // Built on the dialog, this becomes its layout, and adding the inner row of buttons to it
    // makes the dialog their parent.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(3, 8, 3, 6);
    column->addWidget(sstMain);
    column->addLayout(buttons);
    // 6735 x 5700 twips, or what the contents need when the font is larger
    const QSize twips(6735 / mdlCommon::kTwipsPerPixel, 5700 / mdlCommon::kTwipsPerPixel);
    // The hint counts only what is already laid out, so this has to follow the builders.
    // expandedTo takes the larger width and the larger height separately: 449 x 380 against a hint
    // of 460 x 300 gives 460 x 380. The size is fixed from then on, so controls that grow or
    // appear later do not enlarge the window.
    setFixedSize(twips.expandedTo(sizeHint()));
}

// Two columns side by side: a call with column 0 followed by one with column 1 makes one line on
// the tab. Binding a control does not place it, so a new setting needs both a bound and an add.
void frmInfo::buildScanning(QWidget* tab)
{
    Rows r(tab);
    bound(txtCurDir, "Section=Info,Item=DataDir", "Directory name where scanned images should be stored");
    cmdCurDir->setText("...");
    cmdCurDir->setToolTip("Click here to select data directory from list");
    // The full-width first row moves both columns on to row 1, where the two check boxes for year
    // and month then stand side by side.
    r.add("Current Data Directory:", withButton(txtCurDir, cmdCurDir), 0, 2);
    bound(chkAddYear, "Section=Info,Item=AddYear", "Add year to the Data Directory name");
    bound(chkAddMonth, "Section=Info,Item=AddMonth");
    r.add(nullptr, chkAddYear, 0);
    r.add(nullptr, chkAddMonth, 1);
    cboDrvMap->setEditable(true);
    // The user may type a mapping that is not in the list, and NoInsert keeps Enter from adding
    // that text as a new item. Unlike its neighbours this box gets no settings tag here, so code
    // that goes by tags does not find it.
    cboDrvMap->setInsertPolicy(QComboBox::NoInsert);
    cboDrvMap->setToolTip("(Server Drive Lettter)=(Mapped Driver Letter)");
    r.add("Network Drive Map:", cboDrvMap, 0);
    bound(txtNxtimg, "Section=Info,Item=NextName", "Next MTR image number");
    r.add("Next Image Number:", txtNxtimg, 1);
    bound(txtBright, "Section=Info,Item=Brightness", "-1000 (all black) to 1000 (all white)");
    r.add("Default Brightness:", txtBright, 0);
    bound(txtDevice, "Section=Info,Item=Device", "Selected Scanning Device");
    cmdDevice->setText("...");
    cmdDevice->setToolTip("Click here to select scanner from list");
    r.add("Scanning Device:", withButton(txtDevice, cmdDevice), 1);
    bound(chkScannerInterface, "Section=Info,Item=ScannerInterface", "Don't scan directly, use scanner's interface");
    bound(chk300dpi, "Section=Info,Item=300dpi", "Scan at 300 DPI, by default, if checked or 200 DPI is not checked");
    bound(chkUseADF, "Section=Info,Item=UseADF", "Scan all documents in the scanners document feeder automatically");
    bound(chkIgnoreSize, "Section=Info,Item=IgnoreSize", "Check to ignore the size of the returned image on a scan");
    bound(chkDeskew, "Section=Info,Item=Deskew", "Deskew image returned by scanner.");
    bound(txtLowDPI, "Section=Info,Item=LowDPI", "Low DPI if not 200");
    bound(txtHighDPI, "Section=Info,Item=HighDPI", "High DPI if not 300");
    bound(chkDupeOK, "Section=Info,Item=DupeOK", "If duplicate Heat/Part/PO is found, default to OK.");
    bound(chkInvert, "Section=Info,Item=Invert", "Invert scanned image (swich black and white).");
    bound(ChkBW, "Section=Info,Item=CheckPalette", "Check to try to correct an inverse image with some scanners");
    bound(chkShowInvert, "Section=Info,Item=ShowInvert", "Check to ask to Invert Scan on Scan Next Page window.");
    bound(chkPDFSave, "Section=Info,Item=PDFSave", "Check to save all MTRs as PDF files instead of TIF.");
    // From here the rows are paired by these calls, not by the order of binding above. Left and
    // right alternate, so both counters climb together from 4 to 10; adding one control in the
    // middle shifts its column against the other from there on.
    r.add(nullptr, chkScannerInterface, 0);
    r.add(nullptr, chk300dpi, 1);
    r.add(nullptr, chkUseADF, 0);
    r.add(nullptr, chkIgnoreSize, 1);
    r.add(nullptr, chkDeskew, 0);
    r.add(nullptr, chkDupeOK, 1);
    r.add("Low DPI:", txtLowDPI, 0);
    r.add("High DPI:", txtHighDPI, 1);
    r.add(nullptr, chkInvert, 0);
    r.add(nullptr, ChkBW, 1);
    r.add(nullptr, chkShowInvert, 0);
    r.add(nullptr, chkPDFSave, 1);
    // Both columns hold ten rows, 0 to 9, so row 10 takes the spare height.
    r.stretch();
}

// Paired check boxes stand between full-width rows here, so both columns have to be kept in view
// when a row is added or removed. The Section in a tag is independent of the tab: the company name
// on this page belongs to Section=Fax.
void frmInfo::buildOutput(QWidget* tab)
{
    Rows r(tab);
    bound(txtCompanyName, "Section=Fax,Item=CompanyName", "Prints on faxes and MTR's");
    r.add("Company Name:", txtCompanyName, 0, 2);
    bound(chkAddMessage, "Section=Interface,Item=AddMessage", "Print information on top edge of MTR.");
    bound(txtFontSize, "Section=Info,Item=FontSize", "Size of the font to use for messages");
    bound(chkPDF, "Section=Info,Item=PDF", "Send email attachments in PDF format.");
    bound(chkAskForPrinter, "Section=Info,Item=AskForPrinter", "Always ask which printer to print to.");
    bound(chkDontPrintCover, "Section=Info,Item=DontPrintCover", "Don't print cover page when printing MTR's");
    bound(chkAnnotate, "Section=Info,Item=Annotate", "View each document and allow annotation before sending.");
    bound(chkDontPrintMissing, "Section=Info,Item=DontPrintMissing", "Don't print missing page when MTR is not found");
    bound(chkDontCheckMissing, "Section=Info,Item=DontCheckMissing", "Don't look for MTR's if image number is missing.");
    bound(chkCopies, "Section=Info,Item=AskForCopies", "Ask for number of copies before printing.");
    r.add(nullptr, chkAddMessage, 0);
    r.add("Message Font Size:", txtFontSize, 1);
    r.add(nullptr, chkPDF, 0);
    r.add(nullptr, chkAskForPrinter, 1);
    r.add(nullptr, chkDontPrintCover, 0);
    r.add(nullptr, chkAnnotate, 1);
    r.add(nullptr, chkDontPrintMissing, 0);
    r.add(nullptr, chkDontCheckMissing, 1);
    r.add(nullptr, chkCopies, 0);
    // An empty widget stands beside chkCopies, which has no partner, and brings both counters to 6
    // before the full-width rows start.
    r.add(nullptr, new QWidget, 1);

    // The index and the screen position part ways here: 0 is None, 1 is Text and 2 is Stamp, while
    // authOrder shows Stamp before Text. Code that picks a button by index must go by the array
    // and not by what is seen.
    optAuthorization[0] = option("optAuthorization", 0, "None", "Section=Info,Item=Authorization,Value=", "No authorization info");
    optAuthorization[2] = option("optAuthorization", 2, "Stamp", "Section=Info,Item=Authorization,Value=S",
                                 "Print, fax and email image below as authorization");
    optAuthorization[1] = option("optAuthorization", 1, "Text", "Section=Info,Item=Authorization,Value=T",
                                 "Print text below as authorization");
    QRadioButton* const authOrder[] = {optAuthorization[0], optAuthorization[2], optAuthorization[1]};
    r.add("Authorization:", optionRow(authOrder, 3), 0, 2);
    // This label is a member and not made by caption(), so the class can still reach it after the
    // layout is built. It therefore gets caption()'s alignment by hand and has no buddy.
    lblAuthorizationText->setText("Authorization Text:");
    lblAuthorizationText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bound(txtAuthorizationText, "Section=Info,Item=AuthorizationText", "Text to show as authorization");
    r.add(lblAuthorizationText, txtAuthorizationText, 0, 2);
    lblAuthorizationStamp->setText("Authorization Stamp File:");
    lblAuthorizationStamp->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bound(txtAuthorizationStamp, "Section=Info,Item=AuthorizationStamp", "Name of image file that contains authorization");
    cmdAuthorizationStamp->setText("...");
    r.add(lblAuthorizationStamp, withButton(txtAuthorizationStamp, cmdAuthorizationStamp), 0, 2);
    bound(txtDefaultPages, "Section=Info,Item=DefaultPages", "Default number of pages to print, fax or email");
    // Only the left column gets this row, which leaves the counters at 10 and 9. The rotation row
    // after it goes by the left one, takes row 10 and sets both to 11, so the cell to the right of
    // this field stays empty.
    r.add("Default Pages:", txtDefaultPages, 0);

    const char* turns[] = {"0", "90", "180", "270"};
    const char* turnTips[] = {"No rotation", "Rotate 1/4 turn clockwise", "Flip upside down",
                              "Rotate 1/4 turn counterclockwise"};
    for (int i = 0; i < 4; ++i)
        optRotate[i] = option("optRotate", i, turns[i], QString("Section=Info,Item=ViewRotation,Value=") + turns[i],
                              turnTips[i]);
    r.add("Viewing Rotation:", optionRow(optRotate, 4), 0, 2);
    // Neither printer box gets a settings tag or any items in this method, only a tool tip.
    cboPrinter->setToolTip("Default printer to use when printing as an Quorva Client");
    r.add("Default Quorva Printer:", cboPrinter, 0, 2);
    cboServerPrinter->setToolTip("Default printer to use when printing as an Quorva Server");
    r.add("Default Server Printer:", cboServerPrinter, 0, 2);
    r.stretch();
}

// A single column of nine rows: column 1 is never used and its counter stays 0, so stretch() goes
// by the left one and puts the spare height in row 9.
void frmInfo::buildFaxing(QWidget* tab)
{
    Rows r(tab);
    lstFaxPort->setToolTip("Click to find modems.");
    // The dialog is sized to what its tabs ask for, and a list widget by default asks for much
    // more height than this. The cap keeps the list from making the whole window taller.
    lstFaxPort->setMaximumHeight(60);
    r.add("Fax COM Ports:", lstFaxPort);
    r.add("Voice Phone:", bound(txtVoiceNum, "Section=Fax,Item=VoiceNum", "Can print on faxes"));
    r.add("Fax Number:", bound(txtFaxNum, "Section=Fax,Item=FaxNum", "Can print on faxes"));
    r.add("Fax ID:", bound(txtFaxID, "Section=Fax,Item=ID", "Used to identify your faxes"));
    r.add("Fax # of Retries:", bound(txtFaxRetries, "Section=Fax,Item=Retries", "Number of times to retry sending a failed fax."));
    r.add("Fax Retry Interval:", bound(txtFaxInterval, "Section=Fax,Item=Interval", "Number of minutes between fax retries."));
    bound(txtFaxCvr, "Section=Fax,Item=CoverPage", "Double click to edit cover page.");
    cmdFaxCvr->setText("...");
    r.add("Fax Cover Sheet:", withButton(txtFaxCvr, cmdFaxCvr));
    r.add("Fax Init String:", bound(Text1, "Section=Fax,Item=FaxInitString",
                                    "Initialization string to send to the fax modem. Usually not necessary."));
    r.add("HylaFAX Server:", bound(txtFaxServer, "Section=Fax,Item=FaxServer",
                                   "Name or address of the HylaFAX server, with :port when it is not 4559. Leave blank "
                                   "to send faxes through the fax spool folder."));
    r.stretch();
}

// Two grids are at work: r lays out the page and sees the server box as a single field in its
// third row, while s lays out the inside of that box with row counters of its own.
void frmInfo::buildEmail(QWidget* tab)
{
    Rows r(tab);
    bound(chkEmailClient, "Section=Email,Item=EmailClient",
          "Use your mail client to send email instead of sending directly from Quorva");
    cmdTest->setText("Test");
    cmdTest->setToolTip("Test you current email configuration");
    // The check box and the Test button share one cell of the grid through this container; the
    // stretch at its end keeps them at the left.
    auto* top = new QWidget;
    auto* h = new QHBoxLayout(top);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(chkEmailClient);
    h->addWidget(cmdTest);
    h->addStretch();
    r.add(nullptr, top);
    // The bracketed variables are plain text to this field: nothing here checks or replaces them,
    // and the tip is where the user learns their names.
    r.add("Subject:", bound(Text2, "Section=Email,Item=UserDefinedSubject",
                            "You can use [TOCOMPANY], [ORDER], [INVOICE], [LINENUM], [CUSTPO], [PART], [PARTDESC], "
                            "[QUANTITY], [HEAT], [TAG], [USERMESSAGE], [COMPANYNAME] as variables."));

    fraEmailServer->setTitle("Email Server Information");
    // Labels in this grid line up among themselves and not with those of the page outside. No
    // stretch is set for it, since the box is to be only as tall as its contents.
    Rows s(fraEmailServer, 0);
    s.add("Email Server Name:", bound(txtEmailServer, "Section=Email,Item=EmailServer",
                                      "The name or IP address of your mail server"));
    s.add("Email Server Port:", bound(txtServerPort, "Section=Email,Item=ServerPort", "Leave blank unless this is not 25"));
    // These words go into the tags, while the captions and tips below are only shown: i = 1 gives
    // Value=SSL under a much longer caption. A caption can be reworded freely, but another word
    // here changes the value the button stands for. All three lists share one order.
    const char* auths[] = {"None", "SSL", "SMTP"};
    const char* authCaptions[] = {"None (no login, no TLS)", "SSL (TLS from the start on port 465, else STARTTLS)",
                                  "SMTP (login after STARTTLS)"};
    const char* authTips[] = {"Select if your mail server requires no authentication to send mail",
                              "Select if your mail server requires SSL to send mail: on port 465 the connection "
                              "speaks TLS from the start, on any other port (587) it starts with STARTTLS",
                              "Select if your mail server requires SMTP authentication to send mail: the login "
                              "follows STARTTLS"};
    for (int i = 0; i < 3; ++i)
        optEmailAuth[i] = option("optEmailAuth", i, authCaptions[i],
                                 QString("Section=Email,Item=Authentication,Value=") + auths[i], authTips[i]);
    s.add("Authentication Type:", optionColumn(optEmailAuth, 3));
    // Gives a label made in the constructor the look of caption() and hands it back for use inside
    // add. The label stays the member it was, so the class can still reach it later; no buddy is
    // set.
    const auto labelled = [](QLabel* l, const char* text) {
        l->setText(text);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    s.add(labelled(lblEmailUser, "Email User Name:"),
          bound(txtEmailUser, "Section=Email,Item=User", "The user name to use for authentication"));
    // Among the tags set in this dialog only this one carries Encrypt=True. It is a mark on the
    // setting; the method itself does nothing to the text.
    s.add(labelled(lblEmailPassword, "Email Password:"),
          bound(txtEmailPassword, "Section=Email,Item=Password,Encrypt=True", "The password to use for authentication"));
    txtEmailPassword->setEchoMode(QLineEdit::Password);
    // The style property takes the Unicode number of the masking character, and 42 is the
    // asterisk. It changes only what is drawn; text() still returns what was typed.
    txtEmailPassword->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
    s.add(labelled(lblEmailSender, "Sender Address:"),
          bound(txtEmailSender, "Section=Email,Item=SenderAddress",
                "The address the mail server accepts as sender for this login. Leave blank to send as the user "
                "name (when it is an address) or as the From address typed for each mail."));
    s.add(nullptr, bound(chkSenderDomain, "Section=Email,Item=AllowSenderDomain",
                         "Let a typed From address of the sender's domain stand as sender; other addresses "
                         "receive the replies"));
    bound(txtEmailCAFile, "Section=Email,Item=CAFile",
          "Certificate file (PEM) of the authority that signed the mail server's certificate. Leave blank to "
          "trust the authorities of the system.");
    cmdEmailCAFile->setText("...");
    cmdEmailCAFile->setToolTip("Click here to browse for the CA file");
    // The box and its button go into the grid as one field, so the label stands beside the pair.
    s.add(labelled(lblEmailCAFile, "CA File:"), withButton(txtEmailCAFile, cmdEmailCAFile));
    s.add(labelled(lblEmailPOP, "Email POP Server:"),
          bound(txtEmailPOP, "Section=Email,Item=POPServer", "The name or IP address of your POP server"));
    s.add(nullptr, bound(chkBCC, "Section=Email,Item=BCC", "Send a Blind Copy of any email to the sender"));
    r.add(nullptr, fraEmailServer);
    r.stretch();
}

// The first six fields come in pairs, a short name for forms and a long one for reports, each with
// an Item of its own under Section=Custom.
void frmInfo::buildCustom(QWidget* tab)
{
    Rows r(tab);
    r.add("'P/O #' Field Short Name:", bound(txtPOShort, "Section=Custom,Item=POShort", "Replacement name for 'P/O' on forms"));
    r.add("'P/O #' Field Long Name:", bound(txtPOLong, "Section=Custom,Item=POLong", "Replacement name for 'P/O' on reports"));
    r.add("'Vendor' Field Short Name:",
          bound(txtVendShort, "Section=Custom,Item=VendShort", "Replacement name for 'Vendor' on forms"));
    r.add("'Vendor' Field Long Name:",
          bound(txtVendLong, "Section=Custom,Item=VendLong", "Replacement name for 'Vendor' on reports"));
    r.add("'Mfg' Field Short Name:", bound(txtMfgShort, "Section=Custom,Item=MfgShort", "Replacement name for 'Mfg' on forms"));
    r.add("'Mfg' Field Long Name:", bound(txtMfgLong, "Section=Custom,Item=MfgLong", "Replacement name for 'Mfg' on reports"));
    // From here on the tags say Section=Info although the tab is another one. A control can move
    // to a different tab with its tag unchanged; changing the tag instead would point it at a
    // different setting.
    bound(txtTmpDir, "Section=Info,Item=TempDir", "Path name of the temporary directory");
    cmdTmpDir->setText("...");
    cmdTmpDir->setToolTip("Click here to browse for temporary directory");
    r.add("Temporary Data Directory:", withButton(txtTmpDir, cmdTmpDir));
    r.add("Records to Read on Find:", bound(txtFindRecs, "Section=Info,Item=FindRecords", "Number of records to read on a find"));
    r.add(nullptr, bound(chkAssumeWildCard, "Section=Info,Item=AssumeWild",
                         "Select to always assume a wild card at the end of \"Find\" criteria."));
    r.add(nullptr, bound(chkPromptToDelete, "Section=Info,Item=DeletePrompt",
                         "Select to ask user if they want to delete the original file when doing a Batch add."));
    r.stretch();
}

void frmInfo::buildVexo(QWidget* tab)
{
    Rows r(tab);
    r.add("KZR Client Name:", bound(txtKZRClient, "Section=Data,Item=KZRClient",
                                    "Name of the KZR Client when interfacing with Vexo"));
    // With one row only, the stretch matters most: without it the field would get the full height
    // of the page and float in its middle.
    r.stretch();
}

// The only page without a layout: its controls stand at fixed places, so a change to one of them
// has to be carried through the numbers of the others by hand.
void frmInfo::buildMessage(QWidget* tab)
{
    // No layout adopts these three, so they are given their parent explicitly. It comes before the
    // placing because a child's position counts from the corner of its parent.
    grdMsg->setParent(tab);
    cmdMoveUp->setParent(tab);
    cmdMoveDown->setParent(tab);
    mdlCommon::PlaceTwips(grdMsg, 540, 540, 5895, 3930);
    mdlCommon::PlaceTwips(cmdMoveUp, 90, 1860, 375, 375);
    mdlCommon::PlaceTwips(cmdMoveDown, 90, 2370, 375, 375);
    grdMsg->setToolTip("You may change the description that prints on the MTR, or uncheck the Use column to not print "
                       "this field. Use the Arrow buttons on the left to move a field up or down. Fields will print in "
                       "the order that they appear on this list.");
    grdMsg->verticalHeader()->hide();
    // The row height follows the font, with 6 pixels to spare, so larger text is not cut off. It
    // is taken from the grid's font as it is now.
    grdMsg->verticalHeader()->setDefaultSectionSize(grdMsg->fontMetrics().height() + 6);
    // Every row is one line high, so long text must not wrap on to a second line that would not be
    // seen.
    grdMsg->setWordWrap(false);
    // Selecting whole rows, one at a time, leaves no doubt which field the arrow buttons are meant
    // to move.
    grdMsg->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdMsg->setSelectionMode(QAbstractItemView::SingleSelection);
    cmdMoveUp->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    cmdMoveUp->setToolTip("Click here to move the highlighted field up in the printing priority");
    cmdMoveDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    cmdMoveDown->setToolTip("Click here to move the highlighted field down in the printing priority");
    // The grid got its parent first, so without this it would come before the buttons when
    // tabbing.
    mdlCommon::SetTabOrder({cmdMoveUp, cmdMoveDown, grdMsg});
    // A page without a layout has no size hint, so its minimum size is what reserves room for the
    // grid in the dialog. Width is 540 + 5895 + 60 = 6495 twips and height 540 + 3930 + 60 = 4530:
    // the grid's offset, its size and a margin of 60. At 15 twips to the pixel that is 433 x 302.
    // Keep it in step with the grid's placing above.
    tab->setMinimumSize((540 + 5895 + 60) / mdlCommon::kTwipsPerPixel, (540 + 3930 + 60) / mdlCommon::kTwipsPerPixel);
}

namespace settings {

// The dialog comes back fully built and with Form_Load already run, but not shown; that is left to
// the caller. It deletes itself on closing, so the caller must neither delete it afterwards nor
// keep the pointer.
frmInfo* NewInfoForm(mdlCommon::ChildFrame* frame, std::function<void()> reloadConfiguration)
{
    // Without a frame the dialog has no parent and stands as a window of its own; with one, the
    // owner the frame names becomes its parent and deletes it if it is destroyed first.
    return new frmInfo(std::move(reloadConfiguration), frame ? frame->ModalOwner() : nullptr);
}

} // namespace settings
