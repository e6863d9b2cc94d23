#pragma once
// The process-wide values of the two interface programs (rorizu and qvaipf): the values of the
// command that started the run, the record's image list and the outcome of the run. They are
// set once at start from the command and read by every job afterwards; resetProcessState()
// puts them back.

#include <QString>
#include <QStringList>

namespace mdlInterface {

struct InterfaceState {
    QString CmdJob;                // J, upper-cased
    QString CmdMessage;            // S
    QString CmdFromName;           // R
    QString CmdToFaxNo;            // F
    QString CmdToName;             // T
    QString CmdMfg;                // M
    QString CmdVend;               // V
    QString CmdPO;                 // O
    QString CmdEmailFromAddress;   // B
    QString CmdEmailToAddress;     // A
    bool CmdRespond = false;       // Z is exactly "Y"
    QString CmdPages;              // Y, else [Info] DefaultPages, else "All"
    QString CommandFile;           // the command file's path; "" for a command string
    QString LastMessage;           // [Interface] LastMessage
    // The image numbers of the job (PRINT, FAX, EMAIL, VIEW): numbers found by the search, or the
    // command's own image-number text.
    QStringList JobImageList;
    // True when JobImageList holds what the record's search found: each of them had its entry
    // then, and one whose document is gone by the time it is located is a record changed under
    // the job, not a number without a document.
    bool ImagesSearched = false;
    // The current image number as the command or the search gave it: a text that may be empty
    // (no image number) or hold a number. g.CurImageNum follows its numeric value.
    QString CurImageNum;
    QString JobMessage;            // failure text of the run
    // "Error - Can't copy " and the document when the last GetImage found the document but could
    // not make its copy in the temporary folder; "" otherwise. Nothing of that document goes out:
    // neither the document nor a page saying it is missing (its file is there).
    QString CopyFailure;
    // True when the last GetImage found its document held by a delete that is running (busy, not
    // lost: the delete may yet be rolled back). Nothing of it goes out, not even a page saying it
    // is missing.
    bool BeingDeleted = false;
    // "Error - " and why when the last GetImage refused its document's row (a folder the site
    // keeps no documents in); "" otherwise. Nothing of it goes out, not even a page saying it is
    // missing.
    QString RowRefusal;
    // What keeps the last document GetImage looked for out of a job although the record has it:
    // what is wrong (its file not on disk, on another volume, no copy made, a failure while
    // locating it) and "(image <number>, <file>)"; "" when it was found, or has no Images row.
    QString DocumentFailure;
    // "Error - " and why the run's last failed print did not go out; "" while every print went.
    // The print job window's status then stays this text instead of "OK".
    QString PrintFailure;
    bool EmailInteractive = false; // the e-mail job lets the mail client show its own window
    // True while a fax or e-mail job window is loaded for any but the last document of the job:
    // it queues its document and sends nothing, whatever the settings say.
    bool MoreToCome = false;
    bool NoDisplay = false;        // no display could be reached: no window can be shown
    bool StatusNotWritten = false; // a write of the job status failed in this run
};

extern InterfaceState gi;

// Sets gi.CurImageNum and g.CurImageNum (its numeric value; 0 when it holds none or one that
// does not fit 32 bits).
void SetCurImageNum(const QString& text);

// The image-number rules. The numeric value is read from the start of the text (leading blanks
// skipped, 0 when there is no number). An image number counts as 0 only when the whole text is
// one number and that number is 0: an empty text is no image number and never counts as 0.
double ImageNumberValue(const QString& text);
bool CountsAsZero(const QString& text);
// Not empty and its numeric value above 0.
bool GreaterThanZero(const QString& text);

} // namespace mdlInterface
