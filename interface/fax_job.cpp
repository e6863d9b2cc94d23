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

#include <QFile>
#include <QScopeGuard>
#include <QCoreApplication>
#include <QTimer>

using namespace mdlCommon;
using mdlInterface::gi;

namespace iface {
namespace {

constexpr int kTickMs = 1000;
constexpr qint16 kMostTicks = 100;
constexpr qint16 kUnloadTicks = 3;

const QString kAttached = "The MTR's you requested are attached.\rThank you for your business!";
const QString kNotFound = "The MTR's you requested could not be found!\rPlease contact us so we can provide you with the "
                          "correct information.\rThank you for your business!";

} // namespace

frmFax::frmFax() : Timer1(new QTimer(this)), FaxMan1(frmCommon::OpenFaxControl())
{
    setObjectName("frmFax");
    Timer1->setObjectName("Timer1");
    connect(Timer1, &QTimer::timeout, this, &frmFax::Timer1_Timer);
    Timer1->start(kTickMs);
}

frmFax::~frmFax() = default;

void frmFax::Timer1_Timer()
{
    if (TickCount < kMostTicks)
        ++TickCount;
}

void frmFax::Form_Load()
{
    Procedure p("Form_Load", {objectName()});
    QString why;
    QString failure;
    const bool ran = RunCatching(p, why, [&] {
        QueuedFiles = GetIni(g.IniFile, "Interface", "FaxFiles");
        QueuedMessages = GetIni(g.IniFile, "Interface", "FaxMessages");
        if (g.CurImageNum > 0)
            StoreImage();
        if (!gi.CmdToFaxNo.isEmpty())
            failure = FaxImage();
    });
    if (!ran)
        failure = "Error - " + why;
    g.StatusMessage = failure.isEmpty() ? QString("OK") : failure;
}

void frmFax::StoreImage()
{
    Procedure p("StoreImage", {objectName()});
    p.run([&] {
        AddFileAndMessage(QueuedFiles, QueuedMessages, gi.CmdPages);
        PutIni(g.IniFile, "Interface", "FaxFiles", QueuedFiles, false);
        PutIni(g.IniFile, "Interface", "FaxMessages", QueuedMessages, false);
    });
}

QString frmFax::FaxImage()
{
    QStringList copies;
    Procedure p("FaxImage", {objectName()});
    QString why;
    const bool ran = RunCatching(p, why, [&] {
        frmCommon::WaitPointer wait;
        // The number goes to the fax program as an argument of its own: only a dial string is taken.
        if (!fax::isDialString(gi.CmdToFaxNo))
            throw RunError(rt::InvalidCall, "Not a fax number: '" + gi.CmdToFaxNo + "'");
        QString body = mdlInterface::BuildMessage(QueuedMessages) + kAttached;
        fax::SendValues& v = FaxMan1->values;
        v.toName = gi.CmdToName;
        v.toCompany = g.MsgToCompany;
        v.toFaxNumber = gi.CmdToFaxNo;
        v.fromName = gi.CmdFromName;
        v.fromCompany = g.FaxCompanyName;
        v.fromVoiceNumber = g.VoiceNum;
        v.fromFaxNumber = g.FaxNum;
        v.stationId = g.FaxID;
        v.retries = g.FaxRetries;
        v.retryInterval = g.FaxInterval;
        if (!g.FaxInitString.isEmpty())
            v.initString = g.FaxInitString;
        v.coverPage = g.CoverPage;
        v.subject = "Requested MTR's";

        p.step("Choose the job file");
        QString jobPath = sys::nativePath(frmCommon::NewFaxJobPath());
        bool somePages = false;
        QStringList files = BuildFileList(QueuedFiles, somePages);
        const bool authorization = !g.Authorization.isEmpty() && QString("-ST").indexOf(g.Authorization, 1) >= 1;
        const bool burnIn = authorization || somePages || g.AnnotateOn || g.AddMessageOn;
        if (burnIn) {
            p.step("SaveTempFiles");
            copies = frmCommon::MakeTempCopies(QueuedFiles, QueuedMessages, false).copies;
            files = copies;
        }
        // A queued document that cannot be listed or copied is never left out of the fax unnoticed.
        if (files.isEmpty() && !QueuedFiles.isEmpty())
            throw RunError(rt::InvalidCall, "The documents to fax could not be made ready");

        // The fax control keeps its own copy of the job file once it has taken the fax.
        const auto removeJobFile = qScopeGuard([&] { QFile::remove(jobPath); });
        if (!files.isEmpty()) {
            p.step("Make the job file " + jobPath);
            if (const fax::Result r = FaxMan1->makeJobFile(jobPath, files, 0); !r.ok)
                throw RunError(rt::InvalidCall, r.error);
            if (const fax::Result r = FaxMan1->setFaxJobFile(jobPath); !r.ok)
                throw RunError(rt::InvalidCall, r.error);
        } else {
            FaxMan1->setFaxJobFile(QString());
            body = body.left(body.indexOf("The MTR's")) + kNotFound;
        }
        v.message = body;
        p.step("Send");
        const fax::Result sent = FaxMan1->send();
        if (!sent.ok)
            throw RunError(rt::InvalidCall, sent.error);
        // The queue goes only once the fax control has taken the fax.
        PutIni(g.IniFile, "Interface", "FaxFiles", "", false);
        PutIni(g.IniFile, "Interface", "FaxMessages", "", false);
        QueuedFiles.clear();
        QueuedMessages.clear();
        TickCount = 0;
    });
    DeleteTempFiles(copies);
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
