// The one-document chooser.

#include "find/frm_select.h"
#include "common/busy_guard.h"
#include "common/child_frame.h"
#include "common/controls.h"
#include "common/damaged_document.h"
#include "common/dates.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/window_keys.h"
#include "database/document_place.h"
#include "database/images.h"
#include "database/recovery/left_deletes.h"
#include "database/records.h"
#include "platform/image/image_document.h"
#include "platform/sys/mounts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>

using mdlDataAccess::dtvImage;

namespace {

using mdlCommon::named;
using mdlCommon::PlaceTwips;

// Shows the stored facts of the document in g.CurImageNum and passes that document on to one
// action before closing. Present and a return from another window both lead to Form_Activate,
// which reads the record, fills the boxes and the shared paths, and asks fileReachable whether the
// file is there. Each button goes through act, which holds a busy guard, runs the action and then
// closes the window. The four flags m_preparing, m_leftForBox, m_presented and m_unloaded decide
// which activations count, because message boxes also take activation away and give it back.
constexpr int kTwips = mdlCommon::kTwipsPerPixel;

// The QPointer empties itself when the window is deleted, so a stale pointer is never handed out;
// closeEvent empties it earlier still.
QPointer<frmSelect>& theChooser()
{
    static QPointer<frmSelect> chooser;
    return chooser;
}

} // namespace

// The drive-letter test comes first, so "F:/docs/1.tif" gives "F:" without a look at the mounts.
// Other paths are resolved before the mount is looked up, and when no mount holds the path its
// first two characters are returned.
QString DriveOf(const QString& path)
{
    static const QRegularExpression drive("^[A-Za-z]:");
    if (drive.match(path).hasMatch())
        return path.left(2);
    if (const auto mount = sys::mountHolding(sys::resolvedPath(path), sys::currentMounts()))
        return mount->mountPoint;
    return path.left(2);
}

// The frame is used only when a window has to be built; a chooser already loaded keeps the frame
// it was given first. That frame is held by reference and must outlive the window.
frmSelect* frmSelect::instance(mdlCommon::ChildFrame& frame)
{
    if (!theChooser())
        theChooser() = new frmSelect(frame);
    return theChooser();
}

frmSelect* frmSelect::loaded() { return theChooser(); }

frmSelect::frmSelect(mdlCommon::ChildFrame& frame)
    : QWidget(frame.ModalOwner(), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                                      Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      lblFound(named<QLabel>(this, "lblFound", "Information")),
      lblImg(named<QLabel>(this, "lblImg", "Image #:")),
      txtImg(named<QLineEdit>(this, "txtImg")),
      lblPath(named<QLabel>(this, "lblPath", "Path:")),
      txtPath(named<QLineEdit>(this, "txtPath")),
      lblVol(named<QLabel>(this, "lblVol", "Volume ID:")),
      txtVol(named<QLineEdit>(this, "txtVol")),
      lblDate(named<QLabel>(this, "lblDate", "Entry Date:")),
      txtDate(named<QLineEdit>(this, "txtDate")),
      lblSize(named<QLabel>(this, "lblSize", "Size:")),
      txtSize(named<QLineEdit>(this, "txtSize")),
      lblType(named<QLabel>(this, "lblType", "Type:")),
      txtType(named<QLineEdit>(this, "txtType")),
      lblPages(named<QLabel>(this, "lblPages", "Pages:")),
      txtPages(named<QLineEdit>(this, "txtPages")),
      cmdPrint(named<QPushButton>(this, "cmdPrint", "&Print")),
      cmdView(named<QPushButton>(this, "cmdView", "&View")),
      cmdFax(named<QPushButton>(this, "cmdFax", "&Fax")),
      cmdEmail(named<QPushButton>(this, "cmdEmail", "E&mail")),
      cmdReScan(named<QPushButton>(this, "cmdReScan", "&Rescan/\nReread")),
      txtPrintMsg(named<QLineEdit>(this, "txtPrintMsg")),
      m_frame(frame)
{
    setObjectName("frmSelect");
    setWindowTitle("Print, View, Fax, Email and Rescan/Reread");
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(4950 / kTwips, 4020 / kTwips);
    // no Cancel button: Escape closes the window as its close box does, without action
    mdlCommon::UseDialogKeys(this, nullptr, true);

    QFont heading = lblFound->font();
    heading.setPointSize(12);
    lblFound->setFont(heading);
    lblFound->setAlignment(Qt::AlignCenter);
    PlaceTwips(lblFound, 0, 60, 4950, 375);
    const std::pair<QLabel*, QLineEdit*> rows[] = {{lblImg, txtImg},   {lblPath, txtPath}, {lblVol, txtVol},
                                                   {lblDate, txtDate}, {lblSize, txtSize}, {lblType, txtType},
                                                   {lblPages, txtPages}};
    // Seven rows of 345 starting at 480 leave top at 2895. The buttons then stand at 2955 and the
    // status line at 3555, ending at 3870, inside the height of 4020; another row needs a taller
    // window.
    int top = 480;
    for (const auto& [label, box] : rows) {
        PlaceTwips(label, 120, top + 30, 1140, 285);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        PlaceTwips(box, 1320, top, 3480, 315);
        box->setEnabled(false);
        top += 345;
    }
    struct Action {
        QPushButton* button;
        const char* tip;
        void (frmSelect::*click)();
    };
    const Action actions[] = {{cmdPrint, "Print the MTR to the current printer", &frmSelect::cmdPrint_Click},
                              {cmdView, "View the MTR", &frmSelect::cmdView_Click},
                              {cmdFax, "Fax the MTR", &frmSelect::cmdFax_Click},
                              {cmdEmail, "Email the MTR", &frmSelect::cmdEmail_Click},
                              {cmdReScan, "Rescan the MTR", &frmSelect::cmdReScan_Click}};
    // Five buttons 855 wide at steps of 915 start at 180, 1095, 2010, 2925 and 3840, so the last
    // ends at 4695 of the 4950 available.
    int left = 180;
    for (const Action& a : actions) {
        PlaceTwips(a.button, left, top + 60, 855, 525);
        a.button->setToolTip(QString::fromLatin1(a.tip));
        // The buttons keep their size (Rescan/Reread takes two lines); a caption wider than its
        // button (less the style's margin and frame) gets a smaller font.
        QFont font = a.button->font();
        const QStyle* style = a.button->style();
        const int room = a.button->width() - style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, a.button) -
                         2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, a.button);
        // The size drops by half a point until the caption fits or 6 points is reached.
        // TextShowMnemonic leaves the "&" out of the measure, and a caption of two lines counts by
        // its wider line. A font set in pixels reports a point size of -1, so the loop ends at
        // once and the font stays as it is.
        while (font.pointSizeF() > 6 &&
               QFontMetrics(font).size(Qt::TextShowMnemonic, a.button->text()).width() > room)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        a.button->setFont(font);
        a.button->setAutoDefault(false);
        connect(a.button, &QPushButton::clicked, this, a.click);
        left += 915;
    }
    // The status line of a print run started here; grey like the buttons.
    txtPrintMsg->setReadOnly(true);
    txtPrintMsg->setFocusPolicy(Qt::NoFocus);
    QPalette pal = txtPrintMsg->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    txtPrintMsg->setPalette(pal);
    PlaceTwips(txtPrintMsg, 0, top + 660, 4950, 315);
    Form_Load();
}

// Runs from the constructor, so the window is centred once, before it is first shown; a later
// Present leaves it where the user moved it.
void frmSelect::Form_Load()
{
    mdlCommon::Procedure p("Form_Load", {objectName()});
    p.run([&] { m_frame.CenterMe(this); });
}

void frmSelect::Present()
{
    show();
    raise();
    activateWindow();
    // Prepared here, whether or not the window system activates it (it may be active already);
    // the activation that follows, if one does, is this one.
    m_presented = true;
    // The flag is set before this call because a message box inside the preparation runs its own
    // event loop, where the pending activation can arrive. Nothing may follow the call, since it
    // may have closed the window.
    Form_Activate();
}

// Losing activation records why, and gaining it uses that record once. Switching to another
// program with no box open leaves both flags false, so coming back prepares again; closing one of
// our message boxes finds m_leftForBox set and does not. Without this, a box shown by the
// preparation would start the next preparation as it closed.
void frmSelect::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange || m_unloaded)
        return;
    if (!isActiveWindow()) {
        m_presented = false;
        // Leaving for one of our own boxes is no return from another window.
        m_leftForBox = m_preparing || QApplication::activeModalWidget() != nullptr;
        return;
    }
    const bool skip = m_leftForBox || m_presented;
    m_leftForBox = false;
    m_presented = false;
    if (!m_preparing && !skip)
        Form_Activate();
}

// Needs dtvImage and txtVol to describe the current document already, as both are used to judge
// and name the volume. On false, the caller shows what is left in pending; on true, pending may
// still hold text from an earlier round and must be ignored.
bool frmSelect::fileReachable(QString& pending)
{
    while (!mdlCommon::FileExists(g.CurImagePath)) {
        const QString label = mdlCommon::GetVolumeName(g.CurImagePath);
        // The right volume without the file means the file itself is gone, so a retry could not
        // help. Labels are compared trimmed: "VOL12 " and "VOL12" match.
        if (label.trimmed() == dtvImage.VolumeID.trimmed()) {
            pending = mdlDataAccess::FileGoneText(g.CurImagePath);
            return false;
        }
        // Set before the question so that Cancel leaves it for the caller to report. Retry goes
        // back to the loop's test, which looks for the file again on whatever volume is there by
        // then.
        pending = "Invalid Volume!";
        const QString question = "The current volume in drive " + DriveOf(g.CurImagePath) + " is '" + label + "'\r" +
                                 "It should be '" + txtVol->text() + "'\r" + "Select 'Retry' to retry or 'Cancel' to abort";
        if (mdlCommon::MsgBox(question, ui::vbCritical | ui::vbRetryCancel, "Error") != ui::vbRetry)
            return false;
    }
    return true;
}

bool frmSelect::stillUsable(QString& pending)
{
    // The recheck gets a local copy of the path, and the gone message names that copy. Same and
    // Moved continue with fileReachable, which tests g.CurImagePath itself.
    QString path = g.CurImagePath, refusal;
    switch (mdlDataAccess::RecheckDocumentFile(g.CurImageNum, path, &refusal)) {
    case mdlDataAccess::DocumentPlace::Same:
    case mdlDataAccess::DocumentPlace::Moved:   // the current document's path went with it
        return fileReachable(pending);
    case mdlDataAccess::DocumentPlace::Deleted:
        pending = mdlDataAccess::FileGoneText(path);
        return false;
    case mdlDataAccess::DocumentPlace::BeingDeleted:
        pending = mdlCommon::BeingDeletedText(g.CurImageNum) + ".";
        return false;
    case mdlDataAccess::DocumentPlace::ForeignFolder:
        pending = refusal + ".";
        return false;
    case mdlDataAccess::DocumentPlace::Unknown:
        break;   // the database box has said why
    }
    // An empty text with a false result tells cmdView_Click to show no second box.
    pending.clear();
    return false;
}

// Shared state is filled in dependent order: the record gives the type, the type gives the image
// name, and name and folder give the paths. The results are carried out of the run in local
// variables, so the boxes appear only after m_preparing has been cleared.
void frmSelect::Form_Activate()
{
    // Stops a nested preparation when an activation arrives while a box of this one is open, and
    // any preparation after closeEvent.
    if (m_preparing || m_unloaded)
        return;
    m_preparing = true;
    bool usable = false;
    // The starting text serves a record that was not found; a refused read or fileReachable
    // replaces it with a closer reason.
    QString pending = "Can't find image in data base!";
    QString unreadable;   // why the document cannot be opened
    bool gone = false;
    mdlCommon::Procedure p("Form_Activate", {objectName()});
    const bool ran = p.run([&] {
        cmdFax->setEnabled(g.FaxDeviceFound);
        if (const mdlDataAccess::ImageRead read = mdlDataAccess::ReadImage(g.CurImageNum, false); !read) {
            if (read.refused())
                pending = read.busyText() + ".";
            return;
        }
        g.CurImageName = mdlCommon::GetImageName(g.CurImageNum, dtvImage.Type);
        // Written before the file is checked, so the last image is remembered even when its file
        // turns out to be out of reach.
        mdlCommon::PutIni(g.IniFile, "Info", "Last Image", g.CurImageName);
        txtImg->setText(QString::number(dtvImage.ImageNo));
        txtPath->setText(dtvImage.Path);
        txtVol->setText(dtvImage.VolumeID);
        txtDate->setText(QLocale().toString(dtvImage.EntryDate.date(), mdlCommon::ShortDateFormat()));
        txtSize->setText(dtvImage.Size);
        txtType->setText(dtvImage.Type);
        // A copy is passed, so whatever MapDrive does to its argument leaves dtvImage.Path as it
        // was read.
        QString folder = dtvImage.Path;
        g.CurImageDir = mdlCommon::MapDrive(folder);
        mdlCommon::PutIni(g.IniFile, "Info", "ImageDir", g.CurImageDir);
        g.CurImagePath = mdlCommon::GetPath(g.CurImageDir, g.CurImageName);
        g.CurTempPath = mdlCommon::GetPath(g.TempDir, g.CurImageName);
        if (!fileReachable(pending))
            return;
        // Set before the file is opened: from here on a failure is reported but does not close the
        // window.
        usable = true;
        img::ImageDocument imcMain;
        if (const img::Status opened = imcMain.open(g.CurImagePath); !opened) {
            // The window stays, with no page count: the document may still be scanned again.
            txtPages->clear();
            // The file was there a moment ago in fileReachable, yet it can vanish before the open,
            // so NotFound has its own message.
            unreadable = opened.failure == img::Failure::NotFound ? mdlDataAccess::FileGoneText(g.CurImagePath) : opened.text;
            gone = opened.failure == img::Failure::NotFound;
            return;
        }
        txtPages->setText(QString::number(imcMain.pageCount()));
        // The document is opened just for its page count and closed at once, so the window does
        // not hold the file while it waits for a choice.
        imcMain.close();
    });
    // Cleared outside the run, so a run that failed cannot leave the window refusing every later
    // preparation.
    m_preparing = false;
    // Testing ran as well keeps a failed run from also reporting pending, which may still hold
    // only its starting text.
    if (ran && !usable) {
        mdlCommon::MsgBox(pending, ui::vbCritical | ui::vbOKOnly, "Error");
        close();
    } else if (gone) {
        mdlCommon::MsgBox(unreadable, ui::vbCritical | ui::vbOKOnly, "Error");
    } else if (!unreadable.isEmpty()) {
        mdlCommon::TellNotWhole(g.CurImageNum, g.CurImagePath, unreadable);
    }
}

// When the guard is not obtained, the call returns without running the action or closing.
// Otherwise the window closes even if the action failed. Closing only schedules the deletion, so
// the guard and the procedure object are still destroyed while the window exists.
void frmSelect::act(const char* procedure, const std::function<void()>& action)
{
    BusyGuard busy(this);
    if (!busy)
        return;
    mdlCommon::Procedure p(QString::fromLatin1(procedure), {objectName()});
    p.run(action);
    close();
}

void frmSelect::cmdPrint_Click()
{
    act("cmdPrint_Click", [&] {
        QWidget* dialog = mdlCommon::CreateForm("frmPrint");
        if (!dialog)
            throw RunError(rt::NoSuchMember, "No window named frmPrint");
        // The direct call makes PrintOne return before act closes the window that owns
        // txtPrintMsg. The slot is found by name and argument types, so a renamed slot or a
        // changed signature shows up here at run time as a false result, not as a build error.
        if (!QMetaObject::invokeMethod(dialog, "PrintOne", Qt::DirectConnection, Q_ARG(QString, txtSize->text()),
                                       Q_ARG(QWidget*, txtPrintMsg)))
            throw RunError(rt::NoSuchMember);
    });
}

void frmSelect::cmdView_Click()
{
    act("cmdView_Click", [this] {
        // Another workstation may have deleted or moved the document since the window read it.
        QString pending;
        if (!stillUsable(pending)) {
            if (!pending.isEmpty())
                mdlCommon::MsgBox(pending, ui::vbCritical | ui::vbOKOnly, "Error");
            // This leaves only the action; act still closes the chooser.
            return;
        }
        mdlQuorva::ShowInstance("frmView");
    });
}

// ShowInstance receives nothing but the window's name, so the document travels in the shared state
// that Form_Activate filled. The same holds for e-mail and rescan.
void frmSelect::cmdFax_Click()
{
    act("cmdFax_Click", [] { mdlQuorva::ShowInstance("frmFax"); });
}

void frmSelect::cmdEmail_Click()
{
    act("cmdEmail_Click", [] { mdlQuorva::ShowInstance("frmEmail"); });
}

void frmSelect::cmdReScan_Click()
{
    act("cmdReScan_Click", [] { mdlQuorva::ShowInstance("frmRescn"); });
}

void frmSelect::closeEvent(QCloseEvent* e)
{
    // Set first because closing also takes activation away, and changeEvent must ignore that
    // change.
    m_unloaded = true;
    // Released now: the next showing loads a new one even before this one is deleted.
    if (theChooser() == this)
        theChooser() = nullptr;
    e->accept();
}
