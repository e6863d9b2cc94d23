#pragma once
// The command of the interface programs (module mdlInterface): a command string of
// letter-tagged items ("J PRINT "I 123 ...) on the command line, or the path of a command file
// of Name=Value lines. Decoding turns it into the process-wide command values (interface_state.h)
// and keeps the merged command in the saved command file, so that a value a later command
// leaves out carries over. This part needs no window; both programs link it.

#include <QList>
#include <functional>
#include <QString>

namespace mdlInterface {

// One letter of the command and the keyword that names it in a command file ("" for X).
struct CommandLetter {
    QChar letter;
    QString keyword;
};
// The 26 letters A..Z in order.
const QList<CommandLetter>& CommandLetters();

// The command line of the program: its arguments joined by single blanks. Set by main() before
// GetInfo runs (tests set it too).
void SetCommandLine(const QString& commandLine);
const QString& CommandLine();

// The saved command file: the folder of the local settings file, the running program's file name
// and ".INP" (AppPath + "rorizu.INP").
QString SavedCommandPath();

// A command value as it is taken in: CR, LF and NUL become a blank.
QString CleanCommandText(QString text);

// The command with only the first item of each letter (letters compared without regard to case),
// in their order; text before the first double quote is left out.
QString NormalisedCommand(const QString& command);

// Decodes the command line into the command values (see the steps in command.cpp). searchAlways:
// rorizu searches for the record's documents whenever a job needs them and no image number is
// given; qvaipf only when [Info] DontCheckMissing is not "True". Standard error handler: after a
// failure the values decoded so far stay. True when the whole command was decoded; false after a
// failure (a command file that is not there, is no regular file or cannot be read, a saved
// command that cannot be read, a Copies value outside the 16-bit range, ...): no job is to run
// then. The command line, without its trace switch, is a command string when it begins with an
// item (a double quote and a letter), else the path of a command file; an empty one merges
// nothing new and so runs the saved command again.
bool GetCommand(bool searchAlways);

// True for the jobs that print, fax, mail or open a window (PRINT, FAX, EMAIL, VIEW, RESCN, SCAN).
// Only they need the printers, the data folder's volume label and the measures of the frame's
// windows; every other job (PATH, ADD, REMOVE, DELETE, none, an unknown one) does without.
bool JobOpensWindows(const QString& job);

// The job (upper case) of the command file that the command line names, found and read as
// GetCommand finds and reads it; "" when the command line names no file that can be read. Sets and
// writes nothing.
QString JobOfCommandFile(const QString& commandLine);

// Given the path of a command file, replaces it in `command` by the command string built from the
// file (starting with X "Y" and Z "Y") and sets CommandFile. A file that is not there, is no
// regular file (it is never opened then, a FIFO included) or cannot be read shows the error box,
// makes the job status "Error - " and why, leaves `command` as it was and gives false.
bool BuildCommand(QString& command);

// Appends the item of one command-file line: `name` is compared with the keywords without regard
// to case; a name that is no keyword adds nothing. `value` may be rewritten (see PutArg). True
// when `command` grew.
bool AddCommand(const QString& name, QString& value, QString& command);

// Fills JobImageList with the distinct image numbers of the Info rows that match the record's
// fields (heat, part, P/O, vendor, manufacturer), newest entry first; the one entry "0" when
// nothing matched or no field was given. No error handler of its own: a failure goes to the
// caller's.
void FindImages();
// Called when the record's search has found documents, before any of them is located (tests hold
// a job there). Unset: nothing.
std::function<void()>& RecordSearchedHook();

// The summary text of the header values that all the given message strings (joined by ";")
// share with the command. Header values that differ are emptied for the rest of the run.
QString BuildMessage(const QString& messages);

// Start-up of an interface program: loads the settings and the database state, checks the data
// version and decodes the command. False when no job is to run.
bool GetInfo(bool searchAlways);

// What GetInfo reads for a run that shows windows (or whose command could not be decoded):
// this workstation's printers and data-folder volume (when the settings were read) and the
// height of the frame's caption and menu; false when a failure was shown. The programs with
// windows set PrepareWindows (interface/prepare_windows.h); without it a run reads neither, as
// a run that only answers needs neither and links no print system or window code.
void SetWindowsPreparation(bool (*prepare)(bool settingsRead));

// Writes the job status (StatusMessage) to [Interface] Job of the local settings file. A settings
// file that was not found is not made for it. "OK" becomes "Error - " and the first module
// failure when a layer module could not be loaded in the run. A status that could not be written
// is said on standard error with why (the settings file's lock held, say: named with what is known
// of its holder) and makes the run's exit status fail (ExitStatus); false then, and `failure`,
// when given, gets why.
// `first`: the run's first status ("Error"), written under the file's lock even when the file
// holds it already. A later status of a PRINT, FAX or EMAIL that went and could not be written
// leaves the mark of the job (LeaveUntoldMark).
bool WriteJobStatus(QString* failure = nullptr, bool first = false);
// Called before a status other than the run's first is written (tests take the settings file's
// lock there, after the job). Unset: nothing.
std::function<void()>& LastStatusHook();

// The run's exit status for the program that started it: 0 only when the job status says the job
// went (JobWentOK), every write of it went and no layer module was missing; 1 otherwise.
int ExitStatus();
// Whether the status says the job went: "OK", or "OK - " and a note (queued documents that may
// have been sent before).
bool JobWentOK();

} // namespace mdlInterface
