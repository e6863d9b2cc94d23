#pragma once
// The server and database settings dialog: the server settings file a workstation uses, the
// database connection that file holds (the embedded database file, or the database server with
// login and password, and the connection timeout), the edit lock on that file, the name of this
// workstation's user, and the list of workstations in the users table. Shown modally from the
// main window's "Change Server Information"; each opening loads afresh.
//
// Connection entries are tried on a connection of their own before they are stored; the
// settings in force change only when they are saved. The edit lock is the read-only attribute
// of the server settings file: while it is set the connection entries are disabled on every
// workstation.

#include <QDialog>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace mdlCommon {
class ChildFrame;
}
namespace mdlDataAccess {
struct ConnectionCandidate;
}

class frmSecure : public QDialog {
    Q_OBJECT
public:
    // `frame` is told when the dialog unloads (may be null); `reloadConfiguration` reloads the
    // program's whole configuration after a successful Update.
    frmSecure(mdlCommon::ChildFrame* frame, std::function<void()> reloadConfiguration, QWidget* parent = nullptr);
    ~frmSecure() override;

    QTabWidget* const tabMain;
    QGroupBox* const fraServer;
    QGroupBox* const fraAccess;
    QGroupBox* const fraSQL;
    QGroupBox* const fraUser;
    QLabel* const lblServerIni;
    QLineEdit* const txtServerIni;
    QPushButton* const cmdServerIni;
    QLabel* const lblDatabaseType;
    QRadioButton* const optAccess;
    QRadioButton* const optSQL;
    QLabel* const lblConnectionTimeout;
    QLineEdit* const txtConnectionTimeout;
    QLabel* const lblDataBase;
    QLineEdit* const txtDatabase;
    QPushButton* const cmdDataBase;
    QLabel* const lblDatabasePassword;
    QLineEdit* const txtDatabasePassword;
    QLabel* const lblServer;
    QLineEdit* const txtServer;
    QLabel* const lblUserID;
    QLineEdit* const txtUserID;
    QLabel* const lblPassword;
    QLineEdit* const txtPassword;
    QLabel* const lblName;
    QLineEdit* const txtName;
    QTableWidget* const grdUsers;
    QPushButton* const cmdUpdate;
    QPushButton* const cmdCancel;
    QPushButton* const cmdClip;
    QPushButton* const cmdEdit;

    // LoadValues has run for this opening; cleared when the dialog unloads.
    bool ValuesLoaded = false;
    // This workstation has no row in the users table: the next save inserts one.
    bool NewUser = false;

    // The support report as last built.
    QString ClipText;
    QString ClipRTF;
    QString RtfHeader, RtfRow, RtfLastRow, RtfUserRow, RtfUserLastRow, RtfCell, RtfRowEnd, RtfTableBreak, RtfEnd;

    // Loads the values (unless loaded) and brings the user tab to the front. False when loading
    // failed: the dialog is then to close without being shown.
    bool Form_Load();
    // Loads first; a dialog whose loading fails is closed without being shown (Rejected).
    int exec() override;
    // Every way the dialog closes ends here: the frame is told once, and the next opening starts
    // afresh.
    void done(int result) override;
    // Escape and the close box are Cancel.
    void reject() override;

    // Fills every box from the settings in force, this workstation's row and the users list.
    bool LoadValues();
    // This workstation's user name into txtName, or marks the workstation as new.
    void CheckInfo();
    // Enables Update exactly while an entry differs from what is in force.
    void CheckChange();
    // The connection frames by the lock and the database type.
    void EnableDisableDataFrames();
    // Caption and visibility of the edit-lock button.
    void SetEditButton();

    // The server settings file named in txtServerIni: acceptable keys, then the connection test.
    bool CheckServerIni();
    // Adopts the file named in txtServerIni when CheckServerIni accepts it; then reloads. While
    // connection entries differ from the settings in force (the user typed them), the boxes keep
    // them and the file named is where Update saves them: nothing is read from it.
    void ReadServerIni();
    // A connection entry (database type, file, passwords, server, login, timeout) differs from
    // the settings in force.
    bool connectionEntriesChanged() const;
    // The connection entries: required entries, then the connection test.
    bool CheckServerEntries();
    // Refuses an empty user name.
    bool ValidateUserInfo();
    // Writes [Info] ServerIni and the seven [Data] keys, each write checked; then the settings
    // in force are read from the file. False (after a message) when the file is locked, cannot be
    // written, or a write did not take.
    bool SaveServerInfo();
    // Inserts or rewrites this workstation's users row. False after a message when it failed.
    bool SaveUserInfo();

    // The support report.
    void CopyToClipboard();
    // One row of the settings table of the report.
    void AddToClipboard(const QString& description, const QString& value, bool last);
    // The text as RTF text: backslash and braces escaped, characters outside ASCII by their
    // Windows-1252 code or, beyond it, in RTF's Unicode form.
    QString FixString(const QString& text);
    void DefineRTF();

    // The timeout box's rule: the leading number rounded (a half to even) and kept within 0 to 120.
    static qint16 TimeoutSeconds(const QString& text);

public Q_SLOTS:
    void Form_Activate();
    void cmdCancel_Click();
    void cmdEdit_Click();
    void cmdDataBase_Click();
    void cmdServerIni_Click();
    void cmdUpdate_Click();
    void cmdClip_Click();
    void optAccess_Click();
    void optSQL_Click();
    void txtConnectionTimeout_LostFocus();
    void txtUserID_Validate();
    void txtServerIni_Validate();
    void tabMain_Click(int previousTab);
    void grdUsers_DblClick(int row);

protected:
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildLayout();
    void connectHandlers();
    void Form_Unload();
    // The connection test of both checks: Retry repeats it, Cancel fails it.
    bool connectionTest(const mdlDataAccess::ConnectionCandidate& candidate, const QString& title, bool everyFailureAsks);
    // Restores the settings in force from the server settings file and rereads the Options row.
    void restoreSettings();
    // The file dialog shared by both browse buttons.
    QString browse(const QString& filter, const QString& boxText);
    // Before anything is saved: the server settings file box is checked as leaving it checks it
    // (txtServerIni_Validate), unless it names the file in force or the file its last check let
    // stand. True when it then does; false when the check refused the typed file or emptied the
    // box (nothing is to be saved then).
    bool serverIniChecked();

    mdlCommon::ChildFrame* m_frame = nullptr;
    std::function<void()> m_reloadConfiguration;
    int m_currentTab = 0;
    QString m_cdFileName;   // the name the file dialog last returned
    QString m_serverIniChecked;       // the box's text as its last check left it
    QString m_entriesFile;            // the file named while entries were typed: Update saves them there
    bool m_serverIniLeft = false;     // the box was left and its check has not run yet
    bool m_unloaded = false;
    bool m_tabBySelf = false;         // the dialog itself brings a tab to the front
};
