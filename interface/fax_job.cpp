// The fax job window of the interface programs: the fax queue of [Interface] and its send.

#include "common/page_lists.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "interface/command.h"
#include "interface/interface_state.h"
#include "interface/output_job_windows.h"
#include "output/fax_layer.h"
#include "output/frm_common.h"
#include "output/wait_pointer.h"
#include "platform/fax/fax_control.h"
#include "platform/sys/paths.h"

#include <QCoreApplication>
#include <QTimer>

using namespace mdlCommon;
using mdlInterface::gi;

namespace iface {
namespace {

constexpr int kTickMs = 1000;
// The count stops here, far above what Form_Unload waits for, so a window left open cannot
// overflow the 16-bit counter.
constexpr qint16 kMostTicks = 100;
constexpr qint16 kUnloadTicks = 3;

} // namespace

frmFax::frmFax()
    : QueuedOutputJob("frmFax", "Fax", "fax"), Timer1(new QTimer(this)), FaxMan1(frmCommon::OpenFaxControl())
{
    setObjectName("frmFax");
    Timer1->setObjectName("Timer1");
    connect(Timer1, &QTimer::timeout, this, &frmFax::Timer1_Timer);
    // The timer runs from construction on; Form_Unload relies on its ticks to end its wait.
    Timer1->start(kTickMs);
}

frmFax::~frmFax() = default;

void frmFax::Timer1_Timer()
{
    if (TickCount < kMostTicks)
        ++TickCount;
}

bool frmFax::SendWanted() const { return !gi.MoreToCome && !gi.CmdToFaxNo.isEmpty(); }

QString frmFax::FaxImage()
{
    Sending sending;
    Procedure p("FaxImage", {windowName()});
    QString why;
    const bool ran = RunCatching(p, why, [&] {
        frmCommon::WaitPointer wait;
        QString body = AttachedBody();
        fax::SendValues& v = FaxMan1->values;
        v.toName = gi.CmdToName;
        v.toCompany = g.MsgToCompany;
        v.toFaxNumber = gi.CmdToFaxNo;
        v.fromName = gi.CmdFromName;
        frmCommon::SetSenderValues(v);

        // The number goes to the fax program as an argument of its own: only a dial string is taken.
        if (!fax::isDialString(gi.CmdToFaxNo))
            throw RunError(rt::InvalidCall, "Not a fax number: '" + gi.CmdToFaxNo + "'");
        // The files are collected only after the number has passed, so a bad number fails before
        // any temporary copy is made.
        sending = FilesToSend(p, false);
        const QStringList& files = sending.files;
        body = SentBody(body, sending, Qt::CaseSensitive);
        // Declared outside the branch below so that the job file's object is still in scope when
        // send() uses its path.
        frmCommon::FaxJobFile job;
        if (!files.isEmpty()) {
            p.step("Make the job file");
            if (const fax::Result r = job.make([&](QString& file) { return FaxMan1->makeJobFile(file, files, 0); }); !r.ok)
                throw RunError(rt::InvalidCall, NamedFailure(r.error, sending) + "; nothing was sent");
            p.step("Job file " + job.path());
            if (const fax::Result r = FaxMan1->setFaxJobFile(job.path()); !r.ok)
                throw RunError(rt::InvalidCall, r.error);
        } else {
            FaxMan1->setFaxJobFile(QString());
        }
        // v refers to the control's own values, so this sets the message there; it has to happen
        // before send().
        v.message = body;
        MarkSending();
        p.step("Send");
        const fax::Result sent = FaxMan1->send();
        // Throwing here skips the emptying of the queue, so the entries remain after a failed
        // send, and the error text reaches the caller through why.
        if (!sent.ok)
            throw RunError(rt::InvalidCall, sent.error);
        p.step("Empty the stored queue");
        EmptyStoredQueue();
        ClearQueue();
        // Restarts the count so that Form_Unload measures its wait from this send. The timer is
        // not restarted, so the three ticks take between two and three seconds.
        TickCount = 0;
    });
    // Reached after success and failure alike, since RunCatching reports a failure in its return
    // value.
    DeleteTempFiles(sending.copies);
    ui::ResetPointer();
    return ran ? QString() : "Error - " + why;
}

void frmFax::Form_Unload()
{
    Procedure p("Form_Unload", {objectName()});
    p.run([&] {
        // The fax control finishes its hand-over before the window goes.
        while (TickCount < kUnloadTicks)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
}

} // namespace iface
