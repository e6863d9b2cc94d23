/*
 * Gathers the values of a fax, sends it through a fax control of its own, or puts the current
 * document into a stored queue. Loading fills the boxes and reads the queue into m_files and
 * m_messages; sending and queueing work on copies of these two and change the stored queue only on
 * success. The pages text is checked when focus leaves its box and again on Fax and Queue, with
 * m_pagesRefused carrying a refusal over to the click that caused it. Timer1 counts ticks from the
 * opening and from the last accepted send, and closing waits for the third.
 */
#include "output/frm_fax.h"
#include "output/pages_box.h"
#include "output/fax_layer.h"
#include "output/frm_common.h"
#include "output/form_controls.h"
#include "output/wait_pointer.h"
#include "database/document_place.h"
#include "common/busy_guard.h"
#include "common/controls.h"
#include "common/error_frame.h"
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/messages.h"
#include "common/page_lists.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/sys/paths.h"
#include "common/window_keys.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using namespace mdlCommon;

namespace output {
namespace {

constexpr int kWidth = 11400;          // twips
constexpr int kHeight = 4485;
constexpr int kRightLabels = 6720;

// The recipient and sender the dialog offers next time.
std::vector<Remembered> addressee(const frmFax& f)
{
    return {{"Fax", "To Name", f.txtTo}, {"Fax", "To #", f.txtNo}, {"Fax", "To Company", f.txtComp}, {"Fax", "From Name", f.txtFrom}};
}

} // namespace

frmFax::frmFax(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      HeaderFields(this, AddresseeCompany),
      QueueControls(this, "Fax"),
      lblNo(named<QLabel>(this, "lblNo", "Fax #:")),
      txtNo(named<QLineEdit>(this, "txtNo")),
      cmdFax(named<QPushButton>(this, "cmdFax", "&Fax")),
      Timer1(named<QTimer>(this, "Timer1")),
      m_fax(frmCommon::OpenFaxControl())
{
    setObjectName("frmFax");
    setWindowTitle("Fax Test Report");
    setAttribute(Qt::WA_DeleteOnClose);
    txtNo->setToolTip("Fax # of person to send to");
    cmdFax->setToolTip("Fax the current and queued test reports");
    cmdCancel->setToolTip("End without faxing");

    // Left column: recipient, sender, message, pages, annotate.
    const std::pair<QWidget*, QWidget*> left[] = {{lblTo, txtTo}, {lblNo, txtNo}, {lblComp, txtComp}, {lblFrom, txtFrom}};
    // Four rows of 360 take top from 120 to 1560, where the message box goes; its step of 1140
    // puts the pages row at 2700.
    int top = 120;
    for (const auto& [label, field] : left) {
        PlaceTwips(label, 120, top, 1515, 255);
        PlaceTwips(field, 1680, top, 4875, 285);
        top += 360;
    }
    PlaceTwips(lblMessage, 120, top, 1515, 255);
    PlaceTwips(txtMessage, 1680, top, 4875, 1035);
    top += 1140;
    PlaceTwips(lblPages, 120, top, 1515, 255);
    PlaceTwips(txtPages, 1680, top, 1935, 285);
    PlaceTwips(lblAnnotate, 3720, top, 1035, 255);
    PlaceTwips(chkAnnotate, 4800, top, 255, 255);
    // Right column: the header values.
    top = 120;
    for (const auto& [label, field] : HeaderRows()) {
        PlaceTwips(label, kRightLabels, top, 1665, 255);
        PlaceTwips(field, 8430, top, 2805, 285);
        top += 360;
    }
    PlaceButtons(cmdFax, 3360);
    PlaceTwips(txtStatus, 0, 3900, kWidth - 90, 285);
    setFixedSize(kWidth / kTwipsPerPixel, kHeight / kTwipsPerPixel);
    // Return in a box sends nothing: the dialog has no default button
    for (QPushButton* b : {cmdFax, cmdFind, cmdQueue, cmdClear, cmdCancel})
        b->setAutoDefault(false);
    TabInOrder({txtTo, txtNo, txtComp, txtFrom, txtMessage, txtPages, chkAnnotate}, *this, cmdFax);

    connect(cmdFax, &QPushButton::clicked, this, &frmFax::cmdFax_Click);
    connect(cmdFind, &QPushButton::clicked, this, &frmFax::cmdFind_Click);
    connect(cmdQueue, &QPushButton::clicked, this, &frmFax::cmdQueue_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmFax::cmdClear_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmFax::cmdCancel_Click);
    connect(Timer1, &QTimer::timeout, this, &frmFax::Timer1_Timer);
    for (QWidget* w : {txtTo, txtNo, txtComp, txtFrom, txtPages})
        w->installEventFilter(this);
    // Has to run for the dialog to close: Form_Unload loops until this timer has ticked three
    // times.
    Timer1->start(1000);
    Form_Load();
}

// Defined here because the header only forward-declares FaxControl, and unique_ptr needs the full
// type to delete it.
frmFax::~frmFax() = default;

void frmFax::Form_Load()
{
    Procedure p("Form_Load", {objectName()});
    p.run([&] {
        OfferHeaderColumn(this, txtStatus);
        LoadRemembered(addressee(*this));
        LoadQueue(m_files, m_messages);
    });
}

void frmFax::Timer1_Timer()
{
    // The cap keeps the qint16 from overflowing while the dialog stays open; the closing wait
    // needs no more than 3.
    if (TickCount < 100)
        ++TickCount;
}

void frmFax::cmdFax_Click()
{
    BusyGuard busy(this);
    if (!busy)
        return;
    // Clicking Fax took the focus from the pages box, and eventFilter refused the text there. This
    // click is used up, so the same text is not checked twice for one click; the next click goes
    // on to the check below.
    if (m_pagesRefused) {
        m_pagesRefused = false;
        return;
    }
    if (txtPages->isEnabled() && !txtPages_Validate())
        return;
    if (!frmCommon::CheckFaxNumber(txtNo->text())) {
        txtNo->setFocus();
        return;
    }
    if (SendFax())
        Unload();
}

bool frmFax::SendFax()
{
    bool done = false;
    Procedure p("cmdFax_Click", {objectName()});
    p.run([&] {
        if (!g.CurImagePath.isEmpty() && !m_files.isEmpty()) {
            const int answer = mdlCommon::MsgBox(
                "There are other images queued up to fax. Hit 'Yes' to fax these images along with the current "
                "one, 'No' to only fax the current image, or 'Cancel' to end without faxing",
                ui::vbYesNoCancel | ui::vbQuestion, "Fax Queued Images?");
            if (answer == ui::vbCancel) {
                g.AnnotateOn = IsTrue(GetIni(g.IniFile, "Info", "Annotate"));
                // Counts as done, so cmdFax_Click closes the dialog though nothing was sent.
                done = true;
                return;
            }
            // No empties the queue in memory only; the stored one stays until a send is accepted
            // and clears it too.
            if (answer == ui::vbNo) {
                m_files.clear();
                m_messages.clear();
            }
        }
        frmCommon::WaitPointer wait;
        // The check box rules for this send; once the fax is accepted the saved Annotate setting
        // is read back.
        g.AnnotateOn = chkAnnotate->isChecked();
        SetMessageFields(this);
        fax::FaxControl& control = *m_fax;
        fax::SendValues& v = control.values;
        v.toName = txtTo->text();
        v.toCompany = txtComp->text();
        v.toFaxNumber = txtNo->text();
        v.fromName = txtFrom->text();
        v.message = txtMessage->toPlainText();
        frmCommon::SetSenderValues(v);
        // Each attempt starts from the queue as loaded: a failed send followed by another Fax
        // never carries the current document twice.
        QString files = m_files;
        QString messages = m_messages;
        // With no current document a false from AddFileAndMessage is passed over, so the queue
        // alone can go out; with one it ends the attempt and leaves done false.
        if (!mdlDataAccess::CurrentDocumentStillStored(g.CurImagePath, "Fax")
            || (!AddFileAndMessage(files, messages, txtPages->text()) && !g.CurImagePath.isEmpty()))
            return;   // refused and told
        bool somePages = false;
        QStringList list = BuildFileList(files, somePages);
        frmCommon::TempCopies copies;
        if (frmCommon::OutputCopyNeeded(somePages, false)) {
            p.step("SaveTempFiles");
            copies = frmCommon::MakeTempCopies(files, messages, false);
            // A document whose copy could not be made is left out (its box told why); when none
            // could be made, or the run was cancelled, nothing goes out.
            if (copies.copies.isEmpty() && !files.isEmpty()) {
                txtStatus->setText("Nothing was sent: the documents to fax could not be made.");
                return;
            }
            list = copies.copies;
        }
        // Deletes the temporary copies however the rest of the body ends, by return or by a thrown
        // RunError. With no copies made the list is empty. It stands before job, so job is
        // destroyed first.
        struct DeleteCopies {
            QStringList list;
            ~DeleteCopies() { DeleteTempFiles(list); }
        } deleteCopies{copies.copies};

        frmCommon::FaxJobFile job;
        p.step("Make the job file");
        // A throw here skips the clearing of the queue below, and done stays false.
        if (const fax::Result r = job.make([&](QString& file) { return control.makeJobFile(file, list, 0); }); !r.ok)
            throw RunError(rt::InvalidCall, r.error);
        p.step("Job file " + job.path());
        if (const fax::Result r = control.setFaxJobFile(job.path()); !r.ok)
            throw RunError(rt::InvalidCall, r.error);
        p.step("Send");
        const fax::Result sent = control.send();
        // Traced before the result is tested, so a failed send records its cover page too.
        if (control.coverBuiltIn())
            WriteTrace({"cmdFax_Click", objectName(), "Built-in cover page: " + control.coverWhy()});
        if (!sent.ok)
            throw RunError(rt::InvalidCall, sent.error);
        WriteTrace({"cmdFax_Click", objectName(), "Done with send"});
        // The queue is taken off only once the fax control has accepted the fax.
        PutIni(g.IniFile, "Info", "FaxFiles", "");
        PutIni(g.IniFile, "Info", "FaxMessages", "");
        m_files.clear();
        m_messages.clear();
        SaveRemembered(addressee(*this));
        // Starts the count again, so the Unload that follows waits for three new ticks, up to
        // about three seconds after the send.
        TickCount = 0;
        g.AnnotateOn = IsTrue(GetIni(g.IniFile, "Info", "Annotate"));
        done = true;
        if (!copies.leftOut.isEmpty())
            mdlCommon::MsgBox("The fax was sent without these documents, whose copies could not be made:\r" +
                                  copies.leftOut.join("\r"),
                              ui::vbExclamation, "Fax Test Report");
    });
    ui::ResetPointer();
    return done;
}

void frmFax::cmdQueue_Click()
{
    if (m_pagesRefused) {
        m_pagesRefused = false;
        return;
    }
    if (txtPages->isEnabled() && !txtPages_Validate())
        return;
    bool queued = false;
    Procedure p("cmdQueue_Click", {objectName()});
    p.run([&] {
        SetMessageFields(this);
        // Copies, so that a refused addition leaves both the members and the stored queue as they
        // were.
        QString files = m_files;
        QString messages = m_messages;
        // Unlike in SendFax, a false from AddFileAndMessage stops here even without a current
        // document.
        if (!mdlDataAccess::CurrentDocumentStillStored(g.CurImagePath, "Fax")
            || !AddFileAndMessage(files, messages, txtPages->text()))
            return;
        PutIni(g.IniFile, "Info", "FaxFiles", files);
        PutIni(g.IniFile, "Info", "FaxMessages", messages);
        m_files = files;
        m_messages = messages;
        queued = true;
    });
    if (queued)
        Unload();
}

void frmFax::cmdClear_Click()
{
    // The members keep the old queue text, but Form_Unload saves only the addressee, so the
    // emptied settings stand.
    PutIni(g.IniFile, "Info", "FaxFiles", "");
    PutIni(g.IniFile, "Info", "FaxMessages", "");
    Unload();
}

void frmFax::cmdFind_Click()
{
    g.ContactCaller = "Fax";
    Unload();
    // Opened after Unload, by which time Form_Unload has saved the addressee boxes.
    mdlQuorva::ShowInstance("frmContactFM");
}

void frmFax::cmdCancel_Click() { Unload(); }

void frmFax::Unload() { close(); }

void frmFax::closeEvent(QCloseEvent* e)
{
    // A later close event finds m_unloaded set and neither saves nor waits again.
    if (!m_unloaded)
        Form_Unload();
    m_unloaded = true;
    e->accept();
}

// WaitForMoreEvents sleeps between events instead of spinning, and Timer1's own timeouts wake it.
// A dialog closed after its first tick therefore stays about two seconds more.
void frmFax::Form_Unload()
{
    Procedure p("Form_Unload", {objectName()});
    p.run([&] {
        SaveRemembered(addressee(*this));
        // The fax control finishes its hand-over before the window goes.
        while (TickCount < 3)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (g.TraceOn)
            WriteTrace({"Form_Unload", m_fax->deviceStatus(0), int(TickCount)});
    });
}

bool frmFax::txtPages_Validate()
{
    Procedure p("txtPages_Validate", {objectName()});
    bool ok = true;
    p.run([&] {
        if (!CheckPagesBox(txtPages)) {
            txtPages->setFocus();
            ok = false;
        }
    });
    return ok;
}

bool frmFax::eventFilter(QObject* watched, QEvent* event)
{
    // Set afresh on each such leaving, so a corrected text clears an earlier refusal.
    if (watched == txtPages && txtPages->isEnabled() && mdlCommon::LeftForAnotherControl(txtPages, event))
        m_pagesRefused = !txtPages_Validate();
    // The selection waits for the next pass of the event loop, as the box's own handling of the
    // focus event comes after this filter and could undo it. Naming box as the context drops the
    // call if the box is destroyed first.
    if (event->type() == QEvent::FocusIn && watched != txtPages)
        if (auto* box = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, box, [box] { SelectText(box); });
    return QDialog::eventFilter(watched, event);
}

} // namespace output
