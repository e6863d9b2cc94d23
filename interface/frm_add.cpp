#include "interface/frm_add.h"
#include "common/error_frame.h"
#include "common/image_names.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/text_routines.h"
#include "database/connection.h"
#include "database/image_moves.h"
#include "database/images.h"
#include "database/info_entries.h"
#include "database/info_lists.h"
#include "database/records.h"
#include "interface/interface_state.h"

#include <QDate>
#include <functional>

using mdlDataAccess::dtvImage;
using mdlDataAccess::dtvInfo;
using mdlInterface::gi;

namespace iface {

namespace {

// The image number of the record: the numeric value of the command's, rounded half to even.
qint32 imageNumber() { return mdlCommon::ToInt32(gi.CurImageNum); }

void fillInfo(qint32 n)
{
    dtvInfo.Heat = g.MsgHeat;
    dtvInfo.Part = g.MsgPart;
    dtvInfo.PO = mdlCommon::NullToBlank(gi.CmdPO);
    dtvInfo.Vend = mdlCommon::NullToBlank(gi.CmdVend);
    dtvInfo.Mfg = mdlCommon::NullToBlank(gi.CmdMfg);
    dtvInfo.EntryDate = QDateTime(QDate::currentDate(), QTime(0, 0));
    dtvInfo.ImageNo = n;
}

// Runs a record job in its boundary; a failure gives "Error - " and its description.
void recordJob(const char* name, const std::function<void()>& body)
{
    mdlCommon::Procedure p(name);
    QString failure;
    p.run([&] {
        try {
            body();
        } catch (const RunError& e) {
            failure = e.description;
            throw;
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
            throw;
        }
    });
    if (!failure.isEmpty())
        g.StatusMessage = "Error - " + failure;
}

} // namespace

void frmAdd::Form_Load()
{
    mdlCommon::Procedure p("Form_Load");
    p.run([&] {
        g.StatusMessage = "OK";
        if (gi.CmdJob == "ADD")
            AddRecord();
        else if (gi.CmdJob == "REMOVE")
            RemoveRecord();
        else if (gi.CmdJob == "DELETE")
            DeleteRecords();
    });
}

void frmAdd::AddRecord()
{
    recordJob("AddRecord", [] {
        QString failure;
        mdlDataAccess::GetInfoFieldLengths();
        fillInfo(imageNumber());
        // The document is looked up and its entry added while it is held: a DELETE of the
        // same document started at the same moment comes wholly before or after.
        switch (mdlDataAccess::AddInfoToDocument(false)) {
        case mdlDataAccess::AddEntryResult::Added: break;
        case mdlDataAccess::AddEntryResult::NoDocument: failure = "Invalid Image Number"; break;
        case mdlDataAccess::AddEntryResult::Failed: failure = dtvInfo.ErrDescription; break;
        }
        mdlDataAccess::CloseConnection();
        if (!failure.isEmpty()) {
            mdlCommon::MsgBox(failure, ui::vbExclamation | ui::vbOKOnly, "Can't Add");
            g.StatusMessage = "Error - " + failure;
        } else {
            g.StatusMessage = "OK";
        }
    });
}

void frmAdd::RemoveRecord()
{
    recordJob("RemoveRecord", [] {
        // The entry is compared as ADD stored it: cut to the column sizes.
        mdlDataAccess::GetInfoFieldLengths();
        fillInfo(imageNumber());
        // An entry that is not there is what the order system asked for: that is "OK" too.
        g.StatusMessage = mdlDataAccess::DeleteInfo(false) ? "OK" : "Error - Can't Remove";
    });
}

void frmAdd::DeleteRecords()
{
    recordJob("DeleteRecords", [] {
        // A delete that deletes nothing says why in the database box (on standard error when
        // nobody watches) and after the status's words.
        QString why;
        switch (mdlDataAccess::DeleteDocument(imageNumber(), true, false, &why)) {
        case mdlDataAccess::DocumentDeletion::Deleted:
        case mdlDataAccess::DocumentDeletion::NoDocument: g.StatusMessage = why.isEmpty() ? QString("OK") : "OK - " + why; break;
        case mdlDataAccess::DocumentDeletion::FilesStayed:
        case mdlDataAccess::DocumentDeletion::Failed:
            g.StatusMessage = "Error - Can't Delete" + (why.isEmpty() ? QString() : ": " + why);
            break;
        }
    });
}

} // namespace iface
