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

// A field of the job with each item (a value without wildcards) cut to its column as ADD stored it.
QString cutToColumn(const QString& values, QString mdlDataAccess::InfoRec::*field)
{
    QStringList items = values.split(',');
    for (QString& item : items) {
        if (item.contains('*') || item.contains('?'))
            continue;
        mdlDataAccess::InfoRec entry;
        entry.*field = item.trimmed();
        item = mdlDataAccess::CutToColumns(entry).*field;
    }
    return items.join(',');
}
} // namespace

void FindImages()
{
    mdlCommon::Criteria criteria;
    using mdlDataAccess::InfoRec;
    const struct { const char* column; QString* value; QString InfoRec::*field; } fields[] = {
        {"Info.Heat #", &g.MsgHeat, &InfoRec::Heat},      {"Info.Part #", &g.MsgPart, &InfoRec::Part},
        {"Info.P/O #", &gi.CmdPO, &InfoRec::PO},          {"Info.Vend Name", &gi.CmdVend, &InfoRec::Vend},
        {"Info.Mfg Name", &gi.CmdMfg, &InfoRec::Mfg},
    };
    mdlDataAccess::GetInfoFieldLengths();
    for (const auto& f : fields) {
        QString column = f.column;
        // The job's own value is left as given where it was cut (the message shows it).
        QString values = cutToColumn(*f.value, f.field);
        const bool cut = values != *f.value;
        mdlCommon::AddToQry(criteria, column, values, false);
        if (!cut)
            *f.value = values;
    }
    gi.JobImageList = {"0"};
    if (criteria.isEmpty())
        return;
    QList<mdlDataAccess::InfoRec> FoundInfo(kFoundInfoRows);
    qint32 matches = 0;
    const qint32 last = mdlDataAccess::LoadInfo(criteria, FoundInfo, matches, true);
    QList<qint32> numbers;
    for (qint32 i = 0; i <= last; ++i)
        if (!numbers.contains(FoundInfo[i].ImageNo))
            numbers.append(FoundInfo[i].ImageNo);
    if (numbers.isEmpty())
        return;
    gi.JobImageList.clear();
    for (qint32 n : numbers)
        gi.JobImageList.append(QString::number(n));
}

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
