// The e-mail job window of the interface programs: the e-mail queue of [Interface], its send and
// the subject template.

#include "common/page_lists.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "interface/command.h"
#include "interface/interface_state.h"
#include "interface/output_job_windows.h"
#include "output/frm_common.h"
#include "output/wait_pointer.h"

using namespace mdlCommon;
using mdlInterface::gi;

namespace iface {
namespace {

const QString kDefaultSubject = "Requested MTR's from [COMPANYNAME]";
const QString kAttached = "The MTR's you requested are attached.\rThank you for your business!";
const QString kNotFound = "The MTR's you requested could not be found!\rPlease contact us so we can provide you with the "
                          "correct information.\rThank you for your business!";

} // namespace

void frmEmail::Form_Load()
{
    Procedure p("Form_Load", {"frmEmail"});
    QString why;
    QString failure;
    const bool ran = RunCatching(p, why, [&] {
        QueuedFiles = GetIni(g.IniFile, "Interface", "EmailFiles");
        QueuedMessages = GetIni(g.IniFile, "Interface", "EmailMessages");
        if (g.CurImageNum > 0)
            StoreImage();
        if (!gi.CmdEmailToAddress.isEmpty() || IsTrue(GetIni(g.IniFile, "Email", "EmailClient")))
            failure = EmailImage();
    });
    if (!ran)
        failure = "Error - " + why;
    g.StatusMessage = failure.isEmpty() ? QString("OK") : failure;
}

void frmEmail::StoreImage()
{
    Procedure p("StoreImage", {"frmEmail"});
    p.run([&] {
        AddFileAndMessage(QueuedFiles, QueuedMessages, gi.CmdPages);
        PutIni(g.IniFile, "Interface", "EmailFiles", QueuedFiles, false);
        PutIni(g.IniFile, "Interface", "EmailMessages", QueuedMessages, false);
    });
}

QString frmEmail::EmailImage()
{
    QString copies;
    QString result;
    Procedure p("EmailImage", {"frmEmail"});
    QString why;
    const bool ran = RunCatching(p, why, [&] {
        frmCommon::WaitPointer wait;
        if (gi.CmdMessage.isEmpty())
            gi.CmdMessage = GetSubject();
        QString body = mdlInterface::BuildMessage(QueuedMessages) + kAttached;
        if (QueuedFiles.isEmpty())
            body = body.left(body.indexOf("The MTR's", 0, Qt::CaseInsensitive)) + kNotFound;

        bool somePages = false;
        QString files = BuildFileList(QueuedFiles, ";", somePages);
        const bool authorization =
            !g.Authorization.isEmpty() && QString("-ST").indexOf(g.Authorization, 1, Qt::CaseInsensitive) >= 1;
        if (authorization || somePages || g.AnnotateOn || g.PDF || g.AddMessageOn) {
            p.step("SaveTempFiles");
            copies = frmCommon::SaveTempFiles(QueuedFiles, ";", QueuedMessages, true);
            files = copies;
        }
        // A queued document that cannot be listed or copied is never left out of the message unnoticed.
        if (files.isEmpty() && !QueuedFiles.isEmpty())
            throw RunError(rt::InvalidCall, "The documents to e-mail could not be made ready");

        QString status;
        if (IsTrue(GetIni(g.IniFile, "Email", "EmailClient"))) {
            p.step("UseClient");
            bool silent = !gi.EmailInteractive;
            result = frmCommon::UseClient(gi.CmdMessage, body, silent, gi.CmdEmailToAddress, gi.CmdToName, files, status);
        } else {
            p.step("UseServer");
            result = frmCommon::UseServer(gi.CmdMessage, body, gi.CmdEmailToAddress, gi.CmdToName, files,
                                          gi.CmdEmailFromAddress, gi.CmdFromName, status);
        }
        if (!result.isEmpty())
            return;
        // The queue goes only once the message went.
        PutIni(g.IniFile, "Interface", "EmailFiles", "", false);
        PutIni(g.IniFile, "Interface", "EmailMessages", "", false);
        QueuedFiles.clear();
        QueuedMessages.clear();
    });
    DeleteTempFiles(copies, ";");
    ui::ResetPointer();
    return ran ? result : "Error - " + why;
}

QString frmEmail::GetSubject()
{
    QString result;
    Procedure p("GetSubject", {"frmEmail"});
    p.run([&] {
        QString subject = GetIni(g.IniFile, "Email", "UserDefinedSubject");
        if (subject.isEmpty())
            subject = kDefaultSubject;
        qsizetype start = 0;
        for (;;) {
            const qsizetype open = subject.indexOf('[', start);
            if (open < 0) {
                result += subject.mid(start);
                break;
            }
            result += subject.mid(start, open - start);
            const qsizetype close = subject.indexOf(']', open + 1);
            if (close < 0)
                break;   // an unclosed name drops the rest
            if (close > open + 1)
                result += GetFieldValue(subject.mid(open + 1, close - open - 1));
            start = close + 1;
        }
    });
    return result;
}

QString frmEmail::GetFieldValue(const QString& sField)
{
    QString value;
    Procedure p("GetFieldValue", {sField});
    p.run([&] {
        const std::pair<const char*, const QString*> fields[] = {
            {"TOCOMPANY", &g.MsgToCompany}, {"ORDER", &g.MsgOrder},         {"INVOICE", &g.MsgInvoice},
            {"LINENUM", &g.MsgLineNum},     {"CUSTPO", &g.MsgCustPO},       {"PART", &g.MsgPart},
            {"PARTDESC", &g.MsgPartDesc},   {"QUANTITY", &g.MsgQuantity},   {"HEAT", &g.MsgHeat},
            {"TAG", &g.MsgTag},             {"USERMESSAGE", &g.MsgUserMessage},
        };
        for (const auto& [name, field] : fields)
            if (sField.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                value = *field;
                return;
            }
        if (sField.compare(QLatin1String("COMPANYNAME"), Qt::CaseInsensitive) == 0)
            value = GetIni(g.IniFile, "Fax", "CompanyName");
    });
    return value;
}

} // namespace iface
