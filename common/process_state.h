#pragma once
// The process-wide variables of one program, under their own names. Each program has its own
// set; the programs share nothing but files and the database. Tests reset them with
// resetProcessState().

#include "common/criteria.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtGlobal>

struct ProcessState {
    // The running program: its file name without extension (the error box's title) and its title
    // (the title of a message box that has none of its own).
    struct {
        QString EXEName = "quorva";
        QString Title = "Quorva";
    } App;

    // Configuration, set by every configuration load.
    QString AppPath;          // program folder, ends with the folder separator
    QString IniFile;          // the local settings file
    QString ServerIniFile;    // the shared server settings file
    QString ProgramVersion;   // M.mm.rrrr
    QString DataDir;
    QString DataDirVolume;
    QString TempDir;          // no trailing separator
    QString DrvMap;
    QString ClientPrinter;
    qint16 ClientPrinterBin = 0;
    QString ServerPrinter;
    qint16 ServerPrinterBin = 0;
    QString DefaultPrinter;
    qint16 DefaultPaperBin = 0;
    // The printers the settings name that were not installed at start (their settings above are
    // cleared): said when no default printer takes their place.
    QString ClientPrinterMissing;
    QString ServerPrinterMissing;

    // Database connection.
    QString DatabaseType;     // "Access" (the embedded database) or "SQL" (the database server)
    QString DatabasePath;
    QString DatabasePassword;
    QString SqlServer;
    QString SqlUserId;
    QString SqlPassword;
    // The database server the server settings file names that the password of the local settings
    // file was not saved for ("" when there is none): that password is then not used.
    QString UnconfirmedServer;
    QString OverrideConnection;
    qint16 ConnectionTimeout = 0;
    QString ConnectionString;
    QString DisplayConnectionString;

    // Program defaults of the local settings file.
    bool ScannerInterface = false;
    QString LowDPI;
    QString HighDPI;
    QString SaveExtension;
    QString StampType;
    bool StampOvl = false;
    QString StampTextLines;
    QString StampFontName;
    qint32 StampFontSize = 0;
    bool StampFontBold = false;
    bool StampFontItalic = false;
    bool StampCenter = false;
    QString StampImageFile;
    qint16 RectangleWidth = 0;
    bool RectangleFill = false;
    bool RectangleBlack = false;
    qint16 LineWidth = 0;
    QString POShort;
    QString VendShort;
    QString MfgShort;
    QString FaxCompanyName;
    QString CoverPage;
    QString FaxInitString;
    qint16 FaxInterval = 0;
    QString FaxID;
    QString FaxNum;
    qint16 FaxRetries = 0;
    QString VoiceNum;
    bool AddMessageOn = false;
    bool AnnotateOn = false;
    QString Authorization;
    QString AuthorizationStamp;
    QString AuthorizationText;
    bool PDF = false;
    QString DefaultPages;

    // Header values of an output job.
    QString MsgToCompany;
    QString MsgOrder;
    QString MsgInvoice;
    QString MsgLineNum;
    QString MsgCustPO;
    QString MsgPart;
    QString MsgPartDesc;
    QString MsgQuantity;
    QString MsgHeat;
    QString MsgTag;
    QString MsgUserMessage;

    // The current document.
    qint32 CurImageNum = 0;
    QString CurImageName;
    QString CurImageDir;
    QString CurImagePath;     // "" while no document is current
    QString CurTempPath;

    // Further shared state.
    QString FindQuery;
    mdlCommon::Criteria FindCriteria;   // the last search as it runs; FindQuery is its text
    QPointer<QWidget> CallingForm;
    bool TraceOn = false;
    QString StatusMessage;
    qint16 ScanAnswer = 0;
    bool RescanFromViewer = false;
    qint32 CustomRotation = 0;   // hundredths of a degree, counter-clockwise
    bool FaxDeviceFound = false;
    qint16 Copies = 0;
    QString ContactCaller;       // "Fax" or "Email"
    qint16 FrameHeightAllowance = 0;
    qint16 FrameWidthAllowance = 0;
    QString BrowseStartFolder;
};

extern ProcessState g;

// Puts every variable back to its program-start value and closes the trace log; then runs the
// resets that other libraries registered for the process-wide state they own.
void resetProcessState();

// Registers a reset that resetProcessState() runs (for example the database layer's current
// records and its connection). Registering the same function twice runs it once.
void addProcessStateReset(void (*reset)());
