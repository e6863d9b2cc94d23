#pragma once
// The record jobs ADD, REMOVE and DELETE: they change the index of the record's document without
// touching a page, inside the form frmAdd, whose loading runs the job named by CmdJob. The form is
// never shown and is no window (these jobs run without the GUI application). The outcome is
// StatusMessage: "OK" or a text beginning "Error - ".

namespace iface {

class frmAdd {
public:
    // Runs the job: AddRecord for ADD, RemoveRecord for REMOVE, DeleteRecords for DELETE.
    void Form_Load();

    // ADD: one more Info row for the document of the image number (heat and part as the command
    // gives them, P/O, vendor and manufacturer trimmed or one blank, today's date). Failures are
    // shown ("Can't Add") and give "Error - " and the reason.
    static void AddRecord();
    // REMOVE: deletes the record's Info row of the document, compared as ADD stored it (cut to
    // the column sizes); "OK" also when there was none, "Error - Can't Remove" when it failed.
    static void RemoveRecord();
    // DELETE: the Images row and every Info row of the number in one transaction, then the
    // document file and its original copy. "Error - Can't Delete" when the rows or a file could
    // not be deleted (rows that could not be deleted keep their files).
    static void DeleteRecords();
};

} // namespace iface
