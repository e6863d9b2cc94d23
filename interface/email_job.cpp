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

} // namespace

frmEmail::frmEmail() : QueuedOutputJob("frmEmail", "Email", "e-mail") {}

bool frmEmail::SendWanted() const
{
    // Without the mail client ([Email] EmailClient not true) a recipient address is required; with
    // it the address may be empty. While MoreToCome is set the answer is false either way.
    return !gi.MoreToCome && (!gi.CmdEmailToAddress.isEmpty() || IsTrue(GetIni(g.IniFile, "Email", "EmailClient")));
}

QString frmEmail::EmailImage()
{
    // Declared outside the guarded body so that the temporary copies it lists can still be deleted
    // after a failure part-way through.
    Sending sending;
    QString result;
    Procedure p("EmailImage", {"frmEmail"});
    QString why;
    const bool ran = RunCatching(p, why, [&] {
        frmCommon::WaitPointer wait;
        // The built subject is kept in CmdMessage, so a later call that finds it still set does
        // not read the template again.
        if (gi.CmdMessage.isEmpty())
            gi.CmdMessage = GetSubject();
        QString body = AttachedBody();
        sending = FilesToSend(p, true);
        const QStringList& files = sending.files;
        body = SentBody(body, sending, Qt::CaseInsensitive);

        QString status;
        MarkSending();
        if (IsTrue(GetIni(g.IniFile, "Email", "EmailClient"))) {
            p.step("UseClient");
            bool silent = !gi.EmailInteractive;
            result = frmCommon::UseClient(gi.CmdMessage, body, silent, gi.CmdEmailToAddress, gi.CmdToName, files, status);
        } else {
            p.step("UseServer");
            result = frmCommon::UseServer(gi.CmdMessage, body, gi.CmdEmailToAddress, gi.CmdToName, files,
                                          gi.CmdEmailFromAddress, gi.CmdFromName, status);
        }
        // A refused attachment is named with its document.
        result = NamedFailure(result, sending);
        // A refused send comes back as text, not as an exception: the stored queue is then left
        // alone and the text becomes the return value.
        if (result.isEmpty()) {
            p.step("Empty the stored queue");
            EmptyStoredQueue();
            ClearQueue();
        }
    });
    DeleteTempFiles(sending.copies);
    ui::ResetPointer();
    // An empty string means the send went; otherwise it is the send's own text or, after an
    // exception, "Error - " and why.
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
        // With the default subject, '[' is at 21 and ']' at 33: the first 21 characters are
        // copied, the 11 between the brackets are looked up, and start becomes 34, the end of the
        // text.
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
            // The search goes on in the template and not in the inserted value, so brackets inside
            // a value stay plain text.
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
        // Names must match whole, ignoring case but not blanks: [heat] is found, [ heat ] is not.
        // An unknown name gives an empty value and so disappears from the subject.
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
