#pragma once
// The one-document chooser: the stored facts of the current document (g.CurImageNum), a check
// that its file can be reached (asking for the right volume when it cannot), and five actions
// that hand the document to the window doing the work and close this one: print (frmPrint's
// PrintOne), view (a new frmView), fax (frmFax), e-mail (frmEmail) and rescan (frmRescn), each
// opened by its name through the form registry. The chooser itself changes no document.
//
// One instance; showing it again while it is loaded (Present) prepares it afresh for the
// document then current. Every activation prepares it: the shared state it fills (CurImageName,
// CurImageDir, CurImagePath, CurTempPath, dtvImage, [Info] "Last Image" and "ImageDir") always
// describes the document last chosen.

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mdlCommon {
class ChildFrame;
}

class frmSelect : public QWidget {
    Q_OBJECT
public:
    // The loaded chooser, loaded now when it is not (its frame centres it over CallingForm).
    static frmSelect* instance(mdlCommon::ChildFrame& frame);
    // The loaded chooser or nullptr.
    static frmSelect* loaded();

    // Shows the chooser, brings it to the front and prepares it (the activation this causes does
    // not prepare it a second time).
    void Present();
    // The preparation: facts, file and volume check, page count; a document that cannot be used
    // is reported and the window closes.
    void Form_Activate();

    QLabel* const lblFound;
    QLabel* const lblImg;
    QLineEdit* const txtImg;
    QLabel* const lblPath;
    QLineEdit* const txtPath;
    QLabel* const lblVol;
    QLineEdit* const txtVol;
    QLabel* const lblDate;
    QLineEdit* const txtDate;
    QLabel* const lblSize;
    QLineEdit* const txtSize;
    QLabel* const lblType;
    QLineEdit* const txtType;
    QLabel* const lblPages;
    QLineEdit* const txtPages;
    QPushButton* const cmdPrint;
    QPushButton* const cmdView;
    QPushButton* const cmdFax;
    QPushButton* const cmdEmail;
    QPushButton* const cmdReScan;
    QLineEdit* const txtPrintMsg;

public Q_SLOTS:
    void cmdPrint_Click();
    void cmdView_Click();
    void cmdFax_Click();
    void cmdEmail_Click();
    void cmdReScan_Click();

protected:
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    explicit frmSelect(mdlCommon::ChildFrame& frame);
    void Form_Load();
    // Runs one action and unloads the window, whatever the action did.
    void act(const char* procedure, const std::function<void()>& action);
    // The volume check: true when the file is there; otherwise the message stays in `pending`.
    bool fileReachable(QString& pending);
    // The document read again before it is viewed: true when its row is there and its file can be
    // reached (asking for the volume as the preparation does). Otherwise `pending` holds what to
    // say: gone, being deleted, the volume refused, or nothing after the database's own box.
    bool stillUsable(QString& pending);

    mdlCommon::ChildFrame& m_frame;
    bool m_preparing = false;
    bool m_leftForBox = false;
    bool m_presented = false;
    bool m_unloaded = false;
};

// The drive of a stored path as the volume question names it: "F:" for a drive-letter path,
// else the mount point of the file system that holds it.
QString DriveOf(const QString& path);
