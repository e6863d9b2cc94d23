// The record's documents (FindImages) and the summary of the header values (BuildMessage).

#include "common/criteria.h"
#include "common/error_frame.h"
#include "common/messages.h"
#include "common/process_state.h"
#include "database/connection.h"
#include "database/info_entries.h"
#include "database/info_lists.h"
#include "database/records.h"
#include "interface/command.h"
#include "interface/interface_state.h"

namespace mdlInterface {

namespace {
// The search buffer's size; at most one row fewer is read.
constexpr qsizetype kFoundInfoRows = 10000;

} // namespace

// Looks up the job's documents by five header values and leaves their image numbers in
// gi.JobImageList. The list is {"0"} and gi.ImagesSearched false whenever there is nothing to
// search by or nothing is found, so the flag tells a real result from the placeholder.
void FindImages()
{
    mdlCommon::Criteria criteria;
    const char* const columns[] = {"Info.Heat #", "Info.Part #", "Info.P/O #", "Info.Vend Name", "Info.Mfg Name"};
    // Paired with the columns by index: both arrays must keep the same order and length.
    QString* const values[] = {&g.MsgHeat, &g.MsgPart, &gi.CmdPO, &gi.CmdVend, &gi.CmdMfg};
    mdlDataAccess::GetInfoFieldLengths();
    for (int i = 0; i < 5; ++i) {
        QString column = columns[i];
        // Items longer than the column compare cut, as ADD stored them; the job's value is left
        // as the last item as given (the message shows it).
        mdlCommon::AddToQry(criteria, column, *values[i], false, std::nullopt,
                            mdlDataAccess::InfoColumnSize(mdlDataAccess::InfoTextColumn(column)));
    }
    gi.JobImageList = {"0"};
    gi.ImagesSearched = false;
    if (criteria.isEmpty())
        return;
    QList<mdlDataAccess::InfoRec> FoundInfo(kFoundInfoRows);
    qint32 matches = 0;
    const qint32 last = mdlDataAccess::LoadInfo(criteria, FoundInfo, matches, true);
    QList<qint32> numbers;
    // The bound is the last filled index, not a count. Several rows may share an image, so rows
    // for 12, 7, 12 give {"12", "7"} in the order found.
    for (qint32 i = 0; i <= last; ++i)
        if (!numbers.contains(FoundInfo[i].ImageNo))
            numbers.append(FoundInfo[i].ImageNo);
    if (numbers.isEmpty())
        return;
    gi.JobImageList.clear();
    for (qint32 n : numbers)
        gi.JobImageList.append(QString::number(n));
    // List and flag are complete before the hook runs, so the hook can read both.
    gi.ImagesSearched = true;
    if (RecordSearchedHook())
        RecordSearchedHook()();
}

// The reference lets a caller install the hook by assignment. It starts empty, hence the test
// before the call in FindImages.
std::function<void()>& RecordSearchedHook()
{
    static std::function<void()> hook;
    return hook;
}

// Changes the shared header values as well as building the text: a value survives only if every
// message carries the same one. With two heats in the messages, the heat is cleared and its line
// left out. Without messages nothing is cleared.
QString BuildMessage(const QString& messages)
{
    QString text;
    mdlCommon::Procedure p("BuildMessage", {messages});
    p.run([&] {
        const struct { const char* letter; QString* value; } header[] = {
            {"C", &g.MsgToCompany}, {"D", &g.MsgOrder}, {"N", &g.MsgInvoice}, {"L", &g.MsgLineNum},
            {"U", &g.MsgCustPO},    {"P", &g.MsgPart},  {"E", &g.MsgPartDesc}, {"Q", &g.MsgQuantity},
            {"H", &g.MsgHeat},      {"G", &g.MsgTag},   {"K", &g.MsgUserMessage},
        };
        for (const QString& message : (";" + messages).split(';', Qt::SkipEmptyParts))
            for (const auto& h : header)
                if (mdlCommon::GetArg(message, h.letter) != *h.value)
                    h.value->clear();

        // Company and user message are compared above but get no line here; the reference is added
        // even when it is empty.
        const struct { const char* label; const QString* value; } lines[] = {
            {"Sales Order #: ", &g.MsgOrder}, {"Purchase Order #: ", &g.MsgCustPO}, {"Invoice #: ", &g.MsgInvoice},
            {"Line #: ", &g.MsgLineNum},      {"Part: ", &g.MsgPart},               {"Heat: ", &g.MsgHeat},
            {"Part Desc: ", &g.MsgPartDesc},  {"Quantity: ", &g.MsgQuantity},       {"Tag: ", &g.MsgTag},
        };
        for (const auto& l : lines)
            if (!l.value->isEmpty())
                text += l.label + *l.value + "\r";
        text += "Reference: " + gi.CmdMessage + "\r\r";
    });
    return text;
}

} // namespace mdlInterface
