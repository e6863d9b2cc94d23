/*
 * Lists the faxes of one of four queues in a child window, and deletes or sends again the ones
 * chosen there. Loading restores the column titles and widths, picks a queue to start with and
 * hands the menus to the frame; showQueue keeps menu marks, title and selection in step with the
 * list. A resend runs from FaxMan1_Event20 through GetReFaxNumber, which asks for the number, to
 * ReFax, which sends a copy of the old job file. Closing stores the columns, waits for the third
 * timer tick and takes the menus back from the frame.
 */
#include "output/frm_faxct.h"
#include "output/fax_layer.h"
#include "output/frm_fax.h"
#include "output/wait_pointer.h"
#include "common/busy_guard.h"
#include "common/child_frame.h"
#include "common/controls.h"
#include "common/error_frame.h"
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/window_keys.h"
#include "platform/fax/fax_list.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QTimer>

using namespace mdlCommon;

namespace output {
namespace {

constexpr int kMinWidth = 4440;         // twips
constexpr int kMinHeightBeyondFrame = 2190;

const char* const kTitles[] = {
    "Quorva Fax Control for Pending Faxes", "Quorva Fax Control for Faxes Currently Being Sent",
    "Quorva Fax Control for Faxes Already Sent", "Quorva Fax Control for Failed Faxes"};
// The index here is also the queue number handed to FaxMan1 and the index into kTitles: 0 pending,
// 1 sending, 2 sent, 3 failed.
const char* const kViewCaptions[] = {"&Pending", "&Sending", "Sen&t", "&Failed"};
const char* const kViewKeys[] = {"Ctrl+P", "Ctrl+S", "Ctrl+T", "Ctrl+F"};

QAction* action(QMenu* menu, const char* name, const QString& caption, const QString& keys = {})
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!keys.isEmpty())
        a->setShortcut(QKeySequence(keys));
    return a;
}

qint16 widthOf(const QString& text)
{
    const double n = RoundHalfEven(LeadingNumber(text));
    // Clamped before the cast, as 70000 would not fit a qint16; it becomes 32767, and -5 becomes
    // 0.
    return qint16(std::clamp(n, 0.0, 32767.0));
}

} // namespace

// Title and width in turn, one pair per column. The text needs 2 * fax::kColumnCount items,
// because Form_Load indexes it for each column the stored text lacks, and a title can hold no
// comma, which is the separator.
const QString& frmFaxct::DefaultColumns()
{
    static const QString text =
        "Company,20,Phone,14,From,15,Date,12,Time,7,Status,20,Retries,8,Pages,7,PagesSent,13,Fax ID,24,Speed,0,"
        "Resolution,0,Duration,0,HangupCode,0,Subject,0,ToName,0,RemoteID,0,Port,0,UserData,0,Priority,0,Queue,0,"
        "Comments,0";
    return text;
}

// The actions enter the File menu in the order they are initialised, so mnuFile has to be set
// before them. The comma expression in mnuExit adds the separator first and then yields the
// action, which puts the line just above Exit.
frmFaxct::frmFaxct(ChildFrame& frame, QWidget* parent)
    : QWidget(parent),
      FaxMan1(named<fax::FaxList>(this, "FaxMan1")),
      mnuFile(named<QMenu>(this, "mnuFile")),
      mnuDelete(action(mnuFile, "mnuDelete", "&Delete Selected Fax", "Ctrl+D")),
      mnuDeleteAll(action(mnuFile, "mnuDeleteAll", "Delete &All", "Ctrl+A")),
      mnuResend(action(mnuFile, "mnuResend", "&Resend Selected Fax", "Ctrl+R")),
      mnuPrint(action(mnuFile, "mnuPrint", "&Print Current Log")),
      mnuExit((mnuFile->addSeparator(), action(mnuFile, "mnuExit", "&Exit", "Ctrl+E"))),
      mnuViewMenu(named<QMenu>(this, "mnuViewMenu")),
      Timer1(named<QTimer>(this, "Timer1")),
      m_frame(frame),
      m_fax(frmCommon::OpenFaxControl())
{
    setObjectName("frmFaxct");
    setAttribute(Qt::WA_DeleteOnClose);
    mnuFile->setTitle("&File");
    mnuViewMenu->setTitle("&View");
    for (int i = 0; i < 4; ++i) {
        lblTitle[i] = named<QLabel>(this, qPrintable(QString("lblTitle(%1)").arg(i)));
        lblTitle[i]->setText(kTitles[i]);
        lblTitle[i]->setVisible(false);
        mnuView[i] = action(mnuViewMenu, "", kViewCaptions[i], kViewKeys[i]);
        mnuView[i]->setObjectName(QString("mnuView(%1)").arg(i));
        mnuView[i]->setCheckable(true);
        connect(mnuView[i], &QAction::triggered, this, [this, i] { mnuView_Click(i); });
    }
    FaxMan1->setToolTip("Double click on item to re-send");
    // Must come before Form_Load, which already asks the list for its queues.
    FaxMan1->setBackend(&m_fax->backend());
    resize(9450 / kTwipsPerPixel, 5415 / kTwipsPerPixel);

    connect(mnuDelete, &QAction::triggered, this, &frmFaxct::mnuDelete_Click);
    connect(mnuDeleteAll, &QAction::triggered, this, &frmFaxct::mnuDeleteAll_Click);
    connect(mnuResend, &QAction::triggered, this, &frmFaxct::mnuResend_Click);
    connect(mnuPrint, &QAction::triggered, this, &frmFaxct::mnuPrint_Click);
    connect(mnuExit, &QAction::triggered, this, &frmFaxct::mnuExit_Click);
    connect(FaxMan1, &fax::FaxList::itemDoubleClicked, this, &frmFaxct::FaxMan1_Event20);
    connect(Timer1, &QTimer::timeout, this, &frmFaxct::Timer1_Timer);
    Timer1->start(1000);
    UseDialogKeys(this, nullptr, true);   // Escape ends the window as File, Exit does
    Form_Load();
}

frmFaxct::~frmFaxct() = default;

void frmFaxct::Form_Load()
{
    Procedure p("Form_Load", {objectName()});
    p.run([&] {
        p.step("Read the columns");
        QString text = GetIni(g.IniFile, "Fax", "ControlColumns");
        if (text.isEmpty())
            text = DefaultColumns();
        // A shorter text than the window writes takes the missing columns from the default.
        const QStringList items = text.split(',');
        const QStringList defaults = DefaultColumns().split(',');
        for (int i = 0; i < fax::kColumnCount; ++i) {
            // Column 1 takes items 2 and 3, in the default text Phone and 14.
            const int t = 2 * i, w = 2 * i + 1;
            FaxMan1->setColumnTitle(i, t < items.size() ? items[t] : defaults[t]);
            FaxMan1->setColumnWidthChars(i, widthOf(w < items.size() ? items[w] : defaults[w]));
        }
        p.step("Choose the queue");
        // Failed faxes are shown first, then sent ones, then pending ones; with all three empty
        // the window stays on pending. The sending queue, 1, is not tried.
        FaxMan1->setQueue(3);
        if (FaxMan1->count() == 0)
            FaxMan1->setQueue(2);
        if (FaxMan1->count() == 0)
            FaxMan1->setQueue(0);
        showQueue(FaxMan1->queue());
        Resize();
        QString section;
        GetFormSize(this, section);
        m_frame.ChildLoad(this);
        m_frame.SetChildMenus(this, {mnuFile, mnuViewMenu});
    });
}

// index must be 0 to 3, as it picks the title label. setChecked emits toggled but not triggered,
// so setting the marks does not call mnuView_Click; it also restores the mark when the user picks
// the view already shown.
void frmFaxct::showQueue(int index)
{
    for (int i = 0; i < 4; ++i)
        mnuView[i]->setChecked(i == index);
    FaxMan1->setSelectedIndex(-1);
    setWindowTitle(lblTitle[index]->text());
    mnuResend->setEnabled(index == 2 || index == 3);
}

void frmFaxct::Resize()
{
    Procedure p("Resize", {objectName()});
    p.run([&] {
        // resize() below can bring a resizeEvent while this still runs; the flag stops that from
        // calling Resize again.
        InResize = true;
        if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
            const int minWidth = kMinWidth / kTwipsPerPixel;
            const int minHeight = (g.FrameHeightAllowance + kMinHeightBeyondFrame) / kTwipsPerPixel;
            if (width() < minWidth || height() < minHeight)
                resize(std::max(width(), minWidth), std::max(height(), minHeight));
        }
        FaxMan1->setGeometry(rect());
    });
    InResize = false;
}

void frmFaxct::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (!InResize)
        Resize();
}

void frmFaxct::mnuView_Click(int index)
{
    Procedure p("mnuView_Click", {objectName()});
    p.run([&] {
        FaxMan1->setQueue(index);
        showQueue(index);
    });
}

void frmFaxct::mnuDelete_Click()
{
    const int selected = FaxMan1->selectedIndex();
    if (selected >= 0 && confirmDelete("the fax you have selected"))
        deleteRows({selected});
}

void frmFaxct::mnuDeleteAll_Click()
{
    const int count = FaxMan1->count();
    if (count == 0)
        return;
    if (!confirmDelete(count == 1 ? QString("the one fax listed") : QString("all %1 faxes listed").arg(count)))
        return;
    QList<int> all;
    // Highest row first, so that a removal cannot shift the number of a row still to be deleted:
    // three faxes give 2, 1, 0.
    for (int i = count - 1; i >= 0; --i)
        all << i;
    deleteRows(all);
}

bool frmFaxct::confirmDelete(const QString& what)
{
    // vbDefaultButton2 puts the default on Cancel, so Return alone deletes nothing.
    return mdlCommon::MsgBox("Are you sure you want to delete " + what + "?", ui::vbOKCancel | ui::vbDefaultButton2) ==
           ui::vbOK;
}

void frmFaxct::deleteRows(const QList<int>& rows)
{
    QStringList failures;
    {
        // The inner block ends the wait before the message box opens. A row that fails is noted
        // and the others are still tried.
        frmCommon::WaitPointer wait;
        for (int row : rows)
            if (const fax::Result r = FaxMan1->deleteItem(row); !r.ok)
                failures << r.error;
    }
    if (failures.isEmpty())
        return;
    // The list shows the queue as it is now (a fax another workstation took away is gone).
    FaxMan1->refresh();
    mdlCommon::MsgBox("The fax could not be deleted:\r" + failures.join("\r"), ui::vbExclamation, "Delete Fax");
}

void frmFaxct::mnuResend_Click()
{
    BusyGuard busy(this);
    if (!busy)
        return;
    Procedure p("mnuResend_Click", {objectName()});
    p.run([&] { FaxMan1_Event20(FaxMan1->selectedIndex()); });
}

// An index outside the list keeps the current selection. With none, row 0 is taken, so a -1 from
// mnuResend_Click offers the first fax; an empty list ends without a prompt.
void frmFaxct::FaxMan1_Event20(int index)
{
    if (index >= 0 && index < FaxMan1->count())
        FaxMan1->setSelectedIndex(index);
    if (FaxMan1->selectedIndex() < 0 && FaxMan1->count() > 0)
        FaxMan1->setSelectedIndex(0);
    if (FaxMan1->selectedIndex() >= 0)
        GetReFaxNumber();
}

void frmFaxct::GetReFaxNumber()
{
    // The list may be read again while the prompt is open: the fax asked about is the one sent.
    m_reFaxItem = FaxMan1->item(FaxMan1->selectedIndex());
    // Cancel gives no value and becomes an empty text, so it ends below just as an emptied box
    // does.
    ReFaxNumber = ui::InputBox("Enter new fax number if necessary", "Re-Fax", m_reFaxItem.values.toFaxNumber)
                      .value_or(QString());
    if (ReFaxNumber.isEmpty())
        return;
    if (frmCommon::CheckFaxNumber(ReFaxNumber))
        ReFax();
}

void frmFaxct::ReFax()
{
    Procedure p("ReFax", {objectName()});
    p.run([&] {
        frmCommon::WaitPointer wait;
        const fax::FaxItem& item = m_reFaxItem;
        // Puts the pointer back before the box opens, and returns nothing, so that a step can
        // report and leave with one return statement.
        auto fail = [&](const QString& line) {
            ui::ResetPointer();
            mdlCommon::MsgBox(line + "\r\r'" + item.jobFile + "'", ui::vbCritical, "Error resending fax");
        };
        fax::SendValues& v = m_fax->values;
        // The control serves each resend of this window, so the values of an earlier one are wiped
        // first. Recipient, sender's name, message and subject come from the old fax, the number
        // from the prompt, and the rest from g as it stands now.
        v = fax::SendValues{};
        v.toName = item.values.toName;
        v.toCompany = item.values.toCompany;
        v.toFaxNumber = ReFaxNumber;
        v.fromName = item.values.fromName;
        v.fromCompany = g.FaxCompanyName;
        v.fromVoiceNumber = g.VoiceNum;
        v.fromFaxNumber = g.FaxNum;
        v.message = item.values.message;
        v.stationId = g.FaxID;
        v.retries = g.FaxRetries;
        v.retryInterval = g.FaxInterval;
        v.coverPage = g.CoverPage;
        v.subject = item.values.subject;
        // Takes off the job file of an earlier resend, since a fax without one skips the block
        // below.
        m_fax->setFaxJobFile({});
        frmCommon::FaxJobFile copy;
        if (!item.jobFile.isEmpty()) {
            p.step("Copy " + item.jobFile);
            const fax::Result copied = copy.make([&](QString& file) {
                QString why;
                return sys::copyWorkFile(item.jobFile, file, &why) ? fax::Result::success() : fax::Result::failure(why);
            });
            if (!copied.ok)
                return fail("Can't copy previous fax files:");
            p.step("Job file " + copy.path());
            if (!m_fax->setFaxJobFile(copy.path()).ok)
                return fail("Can't convert previous fax files:");
        }
        p.step("Send");
        const fax::Result sent = m_fax->send();
        if (m_fax->coverBuiltIn())
            WriteTrace({"ReFax", objectName(), "Built-in cover page: " + m_fax->coverWhy()});
        if (!sent.ok)
            return fail("Can't send previous fax files:");
        ui::ResetPointer();
        // Closing now waits for three ticks counted from this send.
        TickCount = 0;
        FaxMan1->refresh();
    });
}

void frmFaxct::Timer1_Timer()
{
    if (TickCount < 100)
        ++TickCount;
}

void frmFaxct::mnuExit_Click() { close(); }

void frmFaxct::closeEvent(QCloseEvent* e)
{
    if (!m_unloaded)
        Form_Unload();
    m_unloaded = true;
    e->accept();
}

void frmFaxct::Form_Unload()
{
    Procedure p("Form_Unload", {objectName()});
    p.run([&] {
        QString text;
        // Each pair ends in a comma, so the stored text splits into one empty item more than the
        // columns need; its index, 2 * kColumnCount, lies past the last one Form_Load reads.
        for (int i = 0; i < fax::kColumnCount; ++i)
            text += FaxMan1->columnTitle(i) + "," + QString::number(FaxMan1->columnWidthChars(i)) + ",";
        PutIni(g.IniFile, "Fax", "ControlColumns", text);
        QString section;
        SaveFormSize(this, section);
        while (TickCount < 3)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (g.TraceOn)
            WriteTrace({"Form_Unload", m_fax->deviceStatus(0), int(TickCount)});
    });
    // Undoes SetChildMenus and ChildLoad in the reverse order of Form_Load.
    m_frame.SetChildMenus(this, {});
    m_frame.ChildUnload(this);
}

// The frame is captured by reference, so it must live as long as windows can still be made. frmFax
// gets no parent; WA_DeleteOnClose frees it.
void RegisterFaxForms(ChildFrame& frame)
{
    RegisterForm("frmFax", [] { return new frmFax(); });
    RegisterForm("frmFaxct", [&frame] { return new frmFaxct(frame); });
}

} // namespace output
