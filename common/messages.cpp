/*
 * Carries the header values between the process state and one letter-tagged string, and writes the
 * default header-line definitions to the settings file. BuildMessageString and ReadMessageString
 * walk the same table, so a value is written and read under the same letter. PutArg removes the
 * characters that would break the syntax before GetArg has to find the fields again.
 */
#include "common/messages.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/text_routines.h"

namespace mdlCommon {
namespace {

// The header values in message-string order, with their letters.
struct HeaderValue {
    const char* letter;
    QString ProcessState::*value;
};
// Row order is the order in the string. Letters must differ even without regard to case, because
// GetArg matches that way and takes the first hit.
constexpr HeaderValue kHeaderValues[] = {
    {"C", &ProcessState::MsgToCompany}, {"D", &ProcessState::MsgOrder},    {"N", &ProcessState::MsgInvoice},
    {"L", &ProcessState::MsgLineNum},   {"U", &ProcessState::MsgCustPO},   {"P", &ProcessState::MsgPart},
    {"E", &ProcessState::MsgPartDesc},  {"Q", &ProcessState::MsgQuantity}, {"H", &ProcessState::MsgHeat},
    {"G", &ProcessState::MsgTag},       {"K", &ProcessState::MsgUserMessage},
};

} // namespace

QString GetArg(const QString& tagged, const QString& letter)
{
    QString result;
    Procedure p("GetArg", {tagged, letter});
    p.run([&] {
        const qsizetype quote = tagged.indexOf("\"" + letter, 0, Qt::CaseInsensitive);
        // An empty letter would match the first double quote of any field, so it counts as not
        // found.
        if (quote < 0 || letter.isEmpty())
            return;
        // Skips the quote and the letter: in "D123"Habc, with its leading quote, letter H is found
        // at index 5, the value starts at 7 and runs to the end.
        const qsizetype start = quote + 1 + letter.size();
        qsizetype end = tagged.indexOf('"', start);
        if (end < 0)
            end = tagged.size();
        result = tagged.mid(start, end - start);
    });
    return result;
}

void PutArg(QString& tagged, const QString& letter, QString& value)
{
    Procedure p("PutArg", {tagged, letter});
    p.run([&] {
        // The changes reach the caller's variable; from BuildMessageString that is the process
        // state itself. A value 5" pipe; black becomes 5'' pipe, black.
        if (value.contains(';'))
            value.replace(';', ',');
        if (value.contains('"'))
            value.replace('"', "''");
        if (!TrimBlanks(value).isEmpty())
            tagged += "\"" + letter + value;
    });
}

QString BuildMessageString()
{
    QString result;
    Procedure p("BuildMessageString");
    p.run([&] {
        QString built;
        for (const HeaderValue& h : kHeaderValues)
            PutArg(built, h.letter, g.*h.value);
        result = built;
    });
    return result;
}

void ReadMessageString(const QString& tagged)
{
    Procedure p("ReadMessageString");
    p.run([&] {
        // A value that was blank when the string was built has no field in it and comes back as
        // "".
        for (const HeaderValue& h : kHeaderValues)
            g.*h.value = GetArg(tagged, h.letter);
    });
}

const QList<MessageFieldDef>& DefaultMessageFields()
{
    // The position of a row decides its key: row 0 goes to Message1 as "CompanyName|From
    // Company|True|From:". Moving a row changes which key it is written to.
    static const QList<MessageFieldDef> defaults = {
        {"CompanyName", "From Company", "True", "From:"},
        {"Date", "Date", "True", "Date:"},
        {"ToCompany", "To Company", "True", "To:"},
        {"Order", "SO #", "True", "SO#:"},
        {"Invoice", "Invoice #", "True", "Inv#:"},
        {"LineNum", "Line #", "True", "Ln#:"},
        {"CustPO", "Customer PO #", "True", "PO#:"},
        {"Part", "Part", "True", "Part:"},
        {"PartDesc", "Part Desc", "True", "Desc:"},
        {"Quantity", "Quantity", "True", "Qty:"},
        {"Heat", "Heat #", "True", "Heat#:"},
        {"Tag", "Tag #", "True", "Tag:"},
        {"UserMessage", "User Defined", "True", ""},
        {"Page", "Page", "True", "Page:"},
    };
    return defaults;
}

void InitMessages()
{
    Procedure p("InitMessages");
    p.run([&] {
        const QList<MessageFieldDef>& defaults = DefaultMessageFields();
        for (qsizetype n = 0; n < defaults.size(); ++n)
            PutIni(g.IniFile, "Custom", "Message" + QString::number(n + 1), defaults[n].text(), false);
    });
}

} // namespace mdlCommon
