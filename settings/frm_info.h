#pragma once
// The settings dialog of this workstation ("Change System Information"): the keys of the local
// settings file, each bound to one control through the control's settings tag, the drive map,
// the two printers, the next image number that all workstations share, and the header lines of
// the output copies. Modeless; each opening loads afresh, and whichever way it closes the
// program's configuration is reloaded.
//
// Settings tag (the control's "Tag" property): Key=Value pairs separated by commas. "Section"
// and "Item" name the key, "Value" the text an option button stands for in its group, and
// "Encrypt=True" a key stored scrambled. A control without Section is not bound. Bound kinds:
// text boxes (QLineEdit), check boxes and option buttons.

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace mdlCommon {
class ChildFrame;
}

class frmInfo : public QDialog {
    Q_OBJECT
public:
    // `reloadConfiguration` reloads the program's whole configuration (after Apply and when the
    // dialog closes); `parent` is the window the dialog stays in front of.
    explicit frmInfo(std::function<void()> reloadConfiguration, QWidget* parent = nullptr);
    ~frmInfo() override;

    QTabWidget* const sstMain;
    QPushButton* const cmdOK;
    QPushButton* const cmdCancel;
    QPushButton* const cmdApply;

    // Scanning
    QLineEdit* const txtCurDir;
    QPushButton* const cmdCurDir;
    QCheckBox* const chkAddYear;
    QCheckBox* const chkAddMonth;
    QComboBox* const cboDrvMap;
    QLineEdit* const txtNxtimg;
    QLineEdit* const txtBright;
    QLineEdit* const txtDevice;
    QPushButton* const cmdDevice;
    QCheckBox* const chkScannerInterface;
    QCheckBox* const chk300dpi;
    QCheckBox* const chkUseADF;
    QCheckBox* const chkIgnoreSize;
    QCheckBox* const chkDeskew;
    QLineEdit* const txtLowDPI;
    QLineEdit* const txtHighDPI;
    QCheckBox* const chkDupeOK;
    QCheckBox* const chkInvert;
    QCheckBox* const ChkBW;
    QCheckBox* const chkShowInvert;
    QCheckBox* const chkPDFSave;

    // Output
    QLineEdit* const txtCompanyName;
    QCheckBox* const chkAddMessage;
    QLineEdit* const txtFontSize;
    QCheckBox* const chkPDF;
    QCheckBox* const chkAskForPrinter;
    QCheckBox* const chkDontPrintCover;
    QCheckBox* const chkAnnotate;
    QCheckBox* const chkDontPrintMissing;
    QCheckBox* const chkDontCheckMissing;
    QCheckBox* const chkCopies;
    QRadioButton* optAuthorization[3] = {};   // None, Text, Stamp
    QLabel* const lblAuthorizationText;
    QLineEdit* const txtAuthorizationText;
    QLabel* const lblAuthorizationStamp;
    QLineEdit* const txtAuthorizationStamp;
    QPushButton* const cmdAuthorizationStamp;
    QLineEdit* const txtDefaultPages;
    QRadioButton* optRotate[4] = {};          // 0, 90, 180, 270
    QComboBox* const cboPrinter;
    QComboBox* const cboServerPrinter;

    // Faxing
    QListWidget* const lstFaxPort;
    QLineEdit* const txtVoiceNum;
    QLineEdit* const txtFaxNum;
    QLineEdit* const txtFaxID;
    QLineEdit* const txtFaxRetries;
    QLineEdit* const txtFaxInterval;
    QLineEdit* const txtFaxCvr;
    QPushButton* const cmdFaxCvr;
    QLineEdit* const Text1;
    QLineEdit* const txtFaxServer;            // [Fax] FaxServer: the HylaFAX server, "" for the spool folder

    // Email
    QCheckBox* const chkEmailClient;
    QPushButton* const cmdTest;
    QLineEdit* const Text2;
    QGroupBox* const fraEmailServer;
    QLineEdit* const txtEmailServer;
    QLineEdit* const txtServerPort;
    QRadioButton* optEmailAuth[3] = {};       // None, SSL (TLS from the start on port 465), SMTP (STARTTLS)
    QLabel* const lblEmailUser;
    QLineEdit* const txtEmailUser;
    QLabel* const lblEmailPassword;
    QLineEdit* const txtEmailPassword;
    QLabel* const lblEmailPOP;
    QLineEdit* const txtEmailPOP;
    QCheckBox* const chkBCC;
    QLabel* const lblEmailSender;
    QLineEdit* const txtEmailSender;          // [Email] SenderAddress
    QCheckBox* const chkSenderDomain;         // [Email] AllowSenderDomain
    QLabel* const lblEmailCAFile;
    QLineEdit* const txtEmailCAFile;          // [Email] CAFile
    QPushButton* const cmdEmailCAFile;

    // Custom
    QLineEdit* const txtPOShort;
    QLineEdit* const txtPOLong;
    QLineEdit* const txtVendShort;
    QLineEdit* const txtVendLong;
    QLineEdit* const txtMfgShort;
    QLineEdit* const txtMfgLong;
    QLineEdit* const txtTmpDir;
    QPushButton* const cmdTmpDir;
    QLineEdit* const txtFindRecs;
    QCheckBox* const chkAssumeWildCard;
    QCheckBox* const chkPromptToDelete;

    // Vexo
    QLineEdit* const txtKZRClient;

    // Message
    QTableWidget* const grdMsg;
    QPushButton* const cmdMoveUp;
    QPushButton* const cmdMoveDown;

    // True while LoadValues fills the dialog: CheckChange then leaves Apply alone.
    bool LoadingValues = false;
    // The drive-map entry the next edit of cboDrvMap replaces.
    QString CurrentDrvMap;

    // --- the engine ---
    // The four tag keys of a control.
    void GetTags(QWidget* ctl, QString& section, QString& item, QString& value, bool& encrypt);
    // Every bound control from the local settings file.
    void LoadFields();
    // True when any bound control differs from the local settings file.
    bool CheckFields();
    // Every bound control into the local settings file, then the header lines. False after a
    // failure was shown.
    bool SaveFields();
    // Fills the whole dialog (once, on load).
    void LoadValues();
    // Apply is enabled exactly while something differs from what is stored or in force.
    void CheckChange();
    // Stores everything. False when something could not be stored (after its message): the
    // dialog then keeps the edits.
    bool Save();

    // --- fields ---
    bool LoadPrinterCombo();
    bool LoadDrvMapCombo();
    // The fax device list from the fax layer (`searchAgain`: after the fax layer looked again).
    void LoadFaxDevices(bool searchAgain);
    void EnableDisableEmailControls();
    void EnableDisableAuthorizationControls();
    // The drive-map entries of the list, in list order (the empty line included).
    QStringList DrvMapEntries() const;

    // --- the header-line grid ---
    void LoadGrid();
    void SaveGrid();
    void GridCheck(int row, bool on);
    bool CheckOn(int row);
    // Exchanges the current row with row `to` (nothing moves when `to` is no definition row).
    void TradeRows(int from, int to);

    // The validation of a box as it runs when the focus leaves it. False: the box keeps the focus.
    bool ValidateControl(QWidget* ctl);
    // The mail and fax server entries that Save would store: "" when they can be used, else why
    // not (and the box that holds the fault in `box`).
    QString CheckMailAndFaxServers(QLineEdit** box = nullptr) const;

public Q_SLOTS:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdApply_Click();
    void cmdCurDir_Click();
    void cmdTmpDir_Click();
    void cmdDevice_Click();
    void cmdFaxCvr_Click();
    void cmdAuthorizationStamp_Click();
    void cmdTest_Click();
    void cmdEmailCAFile_Click();
    void cmdMoveUp_Click();
    void cmdMoveDown_Click();
    void txtFaxCvr_DblClick();
    void lstFaxPort_MouseDown();
    void cboDrvMap_Click();
    void cboDrvMap_LostFocus();
    bool txtTmpDir_Validate();
    // The data folder box, when the focus leaves it.
    void txtCurDir_Validate();
    void txtAuthorizationStamp_Validate();
    void txtDefaultPages_Validate();
    void txtBright_LostFocus();
    void txtFontSize_LostFocus();
    void txtLowDPI_Change();
    void txtHighDPI_Change();
    void txtFaxCvr_LostFocus();

    // Closes the dialog: every way it closes ends in Form_Unload.
    void done(int result) override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void buildLayout();
    void buildScanning(QWidget* tab);
    void buildOutput(QWidget* tab);
    void buildFaxing(QWidget* tab);
    void buildEmail(QWidget* tab);
    void buildCustom(QWidget* tab);
    void buildVexo(QWidget* tab);
    void buildMessage(QWidget* tab);
    void connectHandlers();
    void Form_Load();
    void Form_Unload();
    void connectGrid();
    // Space on a Use cell; true when the key was used.
    bool grdMsg_KeyPress(QKeyEvent* e);
    // The text of a resolution box after its rule (empty, or a number 1 to 9999).
    void normaliseResolution(QLineEdit* box, const char* procedure);
    // Validates the control that has the focus when a button is pressed from the keyboard; false
    // while the temporary folder is refused.
    bool validateFocused();
    // The scanning device shown: the stored one, else the scanner layer's first source.
    static QString DefaultSource(const QString& stored);

    std::function<void()> m_reloadConfiguration;
    bool m_unloaded = false;
    bool m_tmpDirRefused = false;
    // The shared counter as this dialog last read or wrote it, and the number the next new
    // document gets with it (what the box shows).
    qint32 m_loadedNextName = 0;
    qint32 m_shownNextName = 0;
};

namespace settings {
// A new settings dialog over the frame's window (it stays in front of it), loaded and not shown.
frmInfo* NewInfoForm(mdlCommon::ChildFrame* frame, std::function<void()> reloadConfiguration);
} // namespace settings
