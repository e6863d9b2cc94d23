// The Find window: its controls, load, sizing, the date and focus handlers, and unload.

#include "find/frm_find.h"
#include "find/frm_select.h"
#include "common/child_frame.h"
#include "common/controls.h"
#include "common/dates.h"
#include "common/error_frame.h"
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/document_changes.h"
#include "common/window_keys.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <cmath>

namespace {

using mdlCommon::named;
using mdlCommon::PlaceTwips;

constexpr int kTwips = mdlCommon::kTwipsPerPixel;
// 30 twips more than the minimum height, so the opening size passes the check in Form_Resize. The
// width is both the opening and the minimum width.
constexpr int kOpenHeight = 5475;   // above FrameHeightAllowance
constexpr int kMinHeight = 5445;
constexpr int kWidth = 8055;

// Auto-default is turned off so that a button does not become the one Enter presses by having the
// focus; the constructor makes Find the default.
QPushButton* button(QWidget* parent, const char* name, const QString& text, const QString& tip = {})
{
    auto* b = named<QPushButton>(parent, name);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

// The custom short caption of a field: its label and tool tip.
void customField(QLabel* label, QLineEdit* box, const QString& name)
{
    // An empty name keeps the standard caption and tip. The plural is made with a plain "s":
    // "Order" gives the label "Order:" and a tip that ends in "all Orders".
    if (name.isEmpty())
        return;
    label->setText(name + ":");
    box->setToolTip("Enter a " + name + ", part of a " + name + " with an * wild card, or leave blank to match all " +
                    name + "s");
}

} // namespace

// Builds the controls as children of this widget, so Qt destroys them with it. The frame is held
// by reference and must outlive the window, since unloading still calls it.
frmFind::frmFind(mdlCommon::ChildFrame& frame, QWidget* parent)
    : QWidget(parent),
      lblCriteria(named<QLabel>(this, "lblCriteria", "Selection Criteria")),
      lblHeat(named<QLabel>(this, "lblHeat", "Heat #:")),
      txtHeat(named<QLineEdit>(this, "txtHeat")),
      lblPart(named<QLabel>(this, "lblPart", "Part #:")),
      txtPart(named<QLineEdit>(this, "txtPart")),
      lblPO(named<QLabel>(this, "lblPO", "P/O #:")),
      txtPO(named<QLineEdit>(this, "txtPO")),
      lblVend(named<QLabel>(this, "lblVend", "Vendor:")),
      txtVend(named<QLineEdit>(this, "txtVend")),
      lblMfg(named<QLabel>(this, "lblMfg", "Mfg:")),
      txtMfg(named<QLineEdit>(this, "txtMfg")),
      lblImgNum(named<QLabel>(this, "lblImgNum", "Image #:")),
      txtImgNum(named<QLineEdit>(this, "txtImgNum")),
      lblPath(named<QLabel>(this, "lblPath", "Path:")),
      txtPath(named<QLineEdit>(this, "txtPath")),
      lblFrom(named<QLabel>(this, "lblFrom", "From:")),
      txtFrom(named<QLineEdit>(this, "txtFrom")),
      lblTo(named<QLabel>(this, "lblTo", "To:")),
      txtTo(named<QLineEdit>(this, "txtTo")),
      lblInformation(named<QLabel>(this, "lblInformation", "Information")),
      txtCurHeat(named<QLineEdit>(this, "txtCurHeat")),
      txtCurPart(named<QLineEdit>(this, "txtCurPart")),
      txtCurPO(named<QLineEdit>(this, "txtCurPO")),
      txtCurVend(named<QLineEdit>(this, "txtCurVend")),
      txtCurMfg(named<QLineEdit>(this, "txtCurMfg")),
      txtCurImgNum(named<QLineEdit>(this, "txtCurImgNum")),
      txtCurPath(named<QLineEdit>(this, "txtCurPath")),
      txtCurDate(named<QLineEdit>(this, "txtCurDate")),
      cmdFirst(button(this, "cmdFirst", "")),
      cmdPrevious(button(this, "cmdPrevious", "")),
      lblResults(named<QLabel>(this, "lblResults", "")),
      cmdNext(button(this, "cmdNext", "")),
      cmdLast(button(this, "cmdLast", "")),
      cmdFind(button(this, "cmdFind", "F&ind", "Find test reports that have the above values")),
      cmdEnd(button(this, "cmdEnd", "E&nd", "End without finding")),
      cmdSelect(button(this, "cmdSelect", "&Select", "Select the test report to print, view or fax")),
      cmdSelectAll(button(this, "cmdSelectAll", "Select &All", "Select the test report to print, view or fax")),
      cmdMove(button(this, "cmdMove", "&Move", "Move all of the test reports that match these values to another directory")),
      cmdDelete(button(this, "cmdDelete", "&Delete", "Delete all of the test reports that match these values")),
      cmdExport(button(this, "cmdExport", "E&xport", "Export all of the test reports that match these values")),
      cmdChange(button(this, "cmdChange", "&Change", "Change the information for this test report")),
      cmdDelCur(button(this, "cmdDelCur", "Remove")),
      cmdAddCur(button(this, "cmdAddCur", "Add")),
      m_frame(frame)
{
    setObjectName("frmFind");
    setWindowTitle("Find Information Entry");
    setAttribute(Qt::WA_DeleteOnClose);

    txtHeat->setToolTip("Enter a heat #, part of a heat # with an * wild card, or leave blank to match all heat #s");
    txtPart->setToolTip("Enter a part #, part of a part # with an * wild card, or leave blank to match all part #s");
    txtPO->setToolTip("Enter a P/O #, part of a P/O # with an * wild card, or leave blank to match all P/O #s");
    txtVend->setToolTip("Enter a vendor, part of a vendor with an * wild card, or leave blank to match all vendors");
    txtMfg->setToolTip("Enter a mfg, part of a mfg with an * wild card, or leave blank to match all mfgs");
    lblImgNum->setToolTip("Enter an Image # or leave blank to match all Image #s");
    txtImgNum->setToolTip("Enter an image #, part of an image # with an * wild card, or leave blank to match all images");
    txtFrom->setToolTip("Enter the earliest date to check or leave blank to check all");
    txtTo->setToolTip("Enter the latest date to check or leave blank to check all");
    lblResults->setToolTip(" Change 'Records to Read on Find' field in System Informatio/Custom to display more records. ");
    lblResults->setAlignment(Qt::AlignCenter);
    lblCriteria->setAlignment(Qt::AlignCenter);
    lblInformation->setAlignment(Qt::AlignCenter);
    cmdFirst->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    cmdPrevious->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    cmdNext->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    cmdLast->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    cmdFind->setDefault(true);
    mdlCommon::UseDialogKeys(this, cmdEnd);

    // Two columns: the criteria on the left, the shown entry on the right, each value beside the
    // criteria box of its field; the maintenance buttons at the right edge, Find, End, Select and
    // Select All along the bottom.
    PlaceTwips(lblCriteria, 120, 60, 3300, 285);
    PlaceTwips(lblInformation, 3480, 60, 2880, 285);
    // One line of the form: label, criteria box and the shown value beside it. The last line has
    // no shown value, because an entry has one date, which stands beside From.
    struct Row {
        QLabel* label;
        QLineEdit* criteria;
        QLineEdit* shown;
        int height;
    };
    const Row rows[] = {{lblHeat, txtHeat, txtCurHeat, 495},   {lblPart, txtPart, txtCurPart, 495},
                        {lblPO, txtPO, txtCurPO, 495},         {lblVend, txtVend, txtCurVend, 495},
                        {lblMfg, txtMfg, txtCurMfg, 495},      {lblImgNum, txtImgNum, txtCurImgNum, 495},
                        {lblPath, txtPath, txtCurPath, 315},   {lblFrom, txtFrom, txtCurDate, 315},
                        {lblTo, txtTo, nullptr, 315}};
    // Each row moves top on by its height plus a gap of 45: six rows of 540 and three of 360 take
    // it from 390 to 4710. The bottom buttons are placed from that final value, so a changed row
    // height moves them too.
    int top = 390;
    for (const Row& r : rows) {
        PlaceTwips(r.label, 120, top + 30, 870, 285);
        r.label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        PlaceTwips(r.criteria, 1020, top, 2400, r.height);
        if (r.shown)
            PlaceTwips(r.shown, 3480, top, 2880, r.height);
        top += r.height + 45;
    }
    // Goes back over the last row, to 4710 - 360 = 4350, so the browse buttons and the result
    // count fill the free place beside the To box. The 315 and 45 must match that row's height and
    // the gap.
    const int stripTop = top - 315 - 45;
    PlaceTwips(cmdFirst, 3480, stripTop, 330, 315);
    PlaceTwips(cmdPrevious, 3810, stripTop, 330, 315);
    PlaceTwips(lblResults, 4140, stripTop, 1560, 315);
    PlaceTwips(cmdNext, 5700, stripTop, 330, 315);
    PlaceTwips(cmdLast, 6030, stripTop, 330, 315);
    // The buttons are 375 high and 435 apart, which leaves 60 between them. The extra 240 below
    // makes that 300 between the two groups: the first starts at 390, the second at 1935.
    int right = 390;
    for (QPushButton* b : {cmdMove, cmdDelete, cmdExport}) {
        PlaceTwips(b, 6540, right, 1215, 375);
        right += 435;
    }
    right += 240;
    for (QPushButton* b : {cmdChange, cmdDelCur, cmdAddCur}) {
        PlaceTwips(b, 6540, right, 1215, 375);
        right += 435;
    }
    int left = 1020;
    for (QPushButton* b : {cmdFind, cmdEnd, cmdSelect, cmdSelectAll}) {
        PlaceTwips(b, left, top + 120, 1215, 375);
        left += 1335;
    }

    for (QLineEdit* box : entryBoxes()) {
        box->setReadOnly(false);
        setEntryEditable(box, false);
    }
    // The filter selects a box's text when it gets the focus and checks the two date boxes when
    // they are left.
    for (QLineEdit* box : criteriaBoxes())
        box->installEventFilter(this);
    txtPath->removeEventFilter(this);   // the path box has no focus handler

    connect(cmdFind, &QPushButton::clicked, this, &frmFind::cmdFind_Click);
    connect(cmdFirst, &QPushButton::clicked, this, &frmFind::cmdFirst_Click);
    connect(cmdPrevious, &QPushButton::clicked, this, &frmFind::cmdPrevious_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmFind::cmdNext_Click);
    connect(cmdLast, &QPushButton::clicked, this, &frmFind::cmdLast_Click);
    connect(cmdSelect, &QPushButton::clicked, this, &frmFind::cmdSelect_Click);
    connect(cmdSelectAll, &QPushButton::clicked, this, &frmFind::cmdSelectAll_Click);
    connect(cmdEnd, &QPushButton::clicked, this, &frmFind::cmdEnd_Click);
    connect(cmdChange, &QPushButton::clicked, this, &frmFind::cmdChange_Click);
    connect(cmdAddCur, &QPushButton::clicked, this, &frmFind::cmdAddCur_Click);
    connect(cmdDelCur, &QPushButton::clicked, this, &frmFind::cmdDelCur_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmFind::cmdDelete_Click);
    connect(cmdMove, &QPushButton::clicked, this, &frmFind::cmdMove_Click);
    connect(cmdExport, &QPushButton::clicked, this, &frmFind::cmdExport_Click);
    // The notifier is shared and outlives this window; Qt drops both connections when the window
    // is destroyed, so no disconnect is needed.
    auto& changes = mdlDataAccess::DocumentChanges::instance();
    connect(&changes, &mdlDataAccess::DocumentChanges::documentChanged, this, &frmFind::documentChanged);
    connect(&changes, &mdlDataAccess::DocumentChanges::fieldReplaced, this, &frmFind::fieldReplaced);

    // Comes after the layout and the connections, because loading fills captions, clears the input
    // and sizes the finished window.
    Form_Load();
}

// In the order of the rows on the form. The first seven boxes match the first seven of
// criteriaBoxes, and the date stands in the place of From; To has no partner here.
QList<QLineEdit*> frmFind::entryBoxes() const
{
    return {txtCurHeat, txtCurPart, txtCurPO, txtCurVend, txtCurMfg, txtCurImgNum, txtCurPath, txtCurDate};
}

QList<QLineEdit*> frmFind::criteriaBoxes() const
{
    return {txtHeat, txtPart, txtPO, txtVend, txtMfg, txtImgNum, txtPath, txtFrom, txtTo};
}

// Turns the setting into the number of records a search may read. The result lies between 1 and
// 32767.
qint16 frmFind::RecordLimitOf(const QString& setting)
{
    const double n = mdlCommon::RoundHalfEven(mdlCommon::LeadingNumber(setting));
    // Written as a negation so that a value that is not a number also takes the default, as do
    // zero, negatives and a fraction that rounds to 0.
    if (!(n > 0))
        return 100;
    // Capped before the cast, since a double outside the range of qint16 has no defined result:
    // 40000 becomes 32767.
    return qint16(std::min(n, 32767.0));
}

void frmFind::Form_Load()
{
    mdlCommon::Procedure p("Form_Load", {objectName()});
    p.run([&] {
        customField(lblPO, txtPO, g.POShort);
        customField(lblVend, txtVend, g.VendShort);
        customField(lblMfg, txtMfg, g.MfgShort);
        m_recordLimit = RecordLimitOf(mdlCommon::GetIni(g.IniFile, "Info", "FindRecords"));
        ClearInput();
        cmdAddCur->setEnabled(true);
        // Setting the opening size raises resize events; the flag makes Form_Resize ignore them.
        m_resizing = true;
        mdlCommon::SetOuterTwips(this, {0, 0, kWidth, g.FrameHeightAllowance + kOpenHeight});
        m_resizing = false;
        QString section;
        // Follows the opening size, so that a remembered size takes its place. The flag is clear
        // again by now, so Form_Resize holds such a size to the minimum.
        mdlCommon::GetFormSize(this, section);
        m_frame.ChildLoad(this);
    });
}

void frmFind::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

// The window springs back to its minimum in the normal state; no control moves with it.
void frmFind::Form_Resize()
{
    // The resize further down leads back here through resizeEvent; without this test the
    // correction would call itself.
    if (m_resizing)
        return;
    mdlCommon::Procedure p("Form_Resize", {objectName()});
    p.run([&] {
        // Inside the frame the sub-window carries the border and the outer size, so that is what
        // must be measured and resized. Without one, the widget itself is the window.
        auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
        QWidget* window = sub ? static_cast<QWidget*>(sub) : this;
        // A minimized window is smaller than the minimum on purpose, and a maximized one has its
        // size from the frame.
        if (window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
            return;
        const int minWidth = kWidth / kTwips;
        const int minHeight = (g.FrameHeightAllowance + kMinHeight) / kTwips;
        if (window->width() >= minWidth && window->height() >= minHeight)
            return;
        m_resizing = true;
        // Only the side that is too short grows: a window made wide but too low keeps its width.
        window->resize(std::max(window->width(), minWidth), std::max(window->height(), minHeight));
        m_resizing = false;
    });
}

bool frmFind::eventFilter(QObject* watched, QEvent* event)
{
    // Null for anything but a line edit; then neither branch applies, as a null pointer equals
    // neither date box.
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && event->type() == QEvent::FocusIn) {
        // A click would put the cursor where it lands after the selection: select afterwards.
        QTimer::singleShot(0, box, [box] { mdlCommon::SelectText(box); });
    } else if ((box == txtFrom || box == txtTo) && !m_unloaded && mdlCommon::LeftForACheck(box, event, cmdEnd)) {
        dateBoxLeft(box);
    }
    // The event is only observed: the base returns false, so the box still receives it.
    return QWidget::eventFilter(watched, event);
}

// A date is shown back as the regional short date, in the order it was typed in; a text that is
// no date in that order keeps what was typed, is refused ("Invalid Date") and gets the focus back.
void frmFind::dateBoxLeft(QLineEdit* box)
{
    // A working copy: the check may rewrite it into the display form, while the box keeps the
    // typed text until the check has passed.
    QString text = box->text();
    // The focus goes back through a zero timer because the change of focus is still under way
    // here, and would override a call made now. The box is written only when the text differs,
    // since setText moves the cursor and clears the undo history.
    if (!mdlQuorva::CheckDate(text))
        QTimer::singleShot(0, box, [box] { box->setFocus(); });
    else if (text != box->text())
        box->setText(text);
}

// Unloads first, then accepts in every case: a size that cannot be saved does not keep the window
// open.
void frmFind::closeEvent(QCloseEvent* e)
{
    Form_Unload();
    e->accept();
    // Closed from inside (End), the window's place in the frame goes with it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        QTimer::singleShot(0, sub, [sub] { sub->close(); });
}

void frmFind::Form_Unload()
{
    // A second close event may arrive, as the sub-window is closed after its content; the size is
    // saved and the frame told only once.
    if (m_unloaded)
        return;
    // Set before anything else, so that a date box losing the focus while the window goes is no
    // longer checked.
    m_unloaded = true;
    mdlCommon::Procedure p("Form_Unload", {objectName()});
    p.run([&] {
        QString section;
        mdlCommon::SaveFormSize(this, section);
    });
    // Outside the run, so the frame is told even when saving the size failed.
    m_frame.ChildUnload(this);
}

// Goes through closeEvent, so End saves and unloads just as the window's own close button does.
void frmFind::cmdEnd_Click() { close(); }

namespace find {

// Each request for frmFind makes a new window, while frmSelect is asked for its instance. The
// frame is captured by reference and must live as long as the registrations can be called.
void RegisterForms(mdlCommon::ChildFrame& frame)
{
    mdlCommon::RegisterForm("frmFind", [&frame] { return new frmFind(frame); });
    mdlCommon::RegisterForm("frmSelect", [&frame] { return frmSelect::instance(frame); });
}

} // namespace find
