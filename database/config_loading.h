#pragma once
// Loading the configuration: the local settings file (created with the database on a first run of
// the main program), the server settings file it names, the folders, the database settings, the
// printers, the Options row and this workstation's users row.

#include <QString>

#include <functional>

namespace mdlCommon {

class Procedure;

// Loads everything into the process-wide variables and current records. `createIfMissing` lets a
// missing local settings file be made (with the database) and passes over a data folder that
// cannot be made; it also lets a server's database that does not exist, or holds no table, be
// offered to be made and set up (the other programs say so and end). False when the user
// cancelled or something could not be loaded (after its message). Leaves the database connection open for the caller. Without `workstation` the facts
// of GetWorkstationInfo are left to it, for a run that may print nothing and store no document
// (the printers' look-up starts the print system, the volume label reads the disk).
bool GetIniInfo(bool createIfMissing, bool workstation = true);

// GetIniInfo with the printers read by `readPrinters` at their place among the settings, or not at
// all: a run that reads no printers links no print system.
bool ReadIniInfo(bool createIfMissing, bool workstation, const std::function<void(Procedure&)>& readPrinters);

// Why ReadIniInfo without `createIfMissing` gave false without a box: the database was held by
// another connection past the lock limit (mdlDataAccess::WaitForDatabaseOnce). "" otherwise.
QString& StartFailure();

// Sets AppPath (QUORVA, else the program's folder) and IniFile (Quorva.ini there) unless IniFile
// is set already; both stay empty when the program's folder cannot be found.
void LocateSettingsFile();

// Reads the volume label of the data folder.
void ReadDataDirVolume();

// The workstation's part of GetIniInfo: the volume label of the data folder, the client's and the
// server's printer from the local settings file (each kept only when installed, with its paper
// bin) and the system's default printer. False when a failure was shown.
bool GetWorkstationInfo();

// Reads the database settings of the server settings file and builds the connection strings.
void GetServerInfo();

// What the main program's start says of a server settings file that holds a password ([Data]
// Password or DatabasePassword, in the clear, readable by every user of the share), naming the
// file and how to move it; "" when it holds none or is this workstation's own settings file.
QString SharedPasswordWarning();

// First run: asks, then makes the DATA folder, the database (an existing database file is kept
// and used) and then the local settings file. True when done. A database that cannot be made is
// said (`told` becomes true) and leaves no settings file.
bool MakeIni(bool* told = nullptr);

} // namespace mdlCommon
