#pragma once
// The e-mail settings test: sends one test mail without attachments and shows the outcome. The
// settings dialog opens it modal as its owner (the dialog is its parent widget); the owner's
// check box chkEmailClient, applied or not, chooses the desktop's mail client over SMTP with the
// saved server settings. Without such an owner [Email] EmailClient chooses. The test's own sender
// and recipient are remembered under [Email] TestFromName, TestFromAddress, TestToName and
// TestToAddress, read at load and written at close.

#include "output/unloading_dialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmEtest : public output::UnloadingDialog {
    Q_OBJECT
public:
    explicit frmEtest(QWidget* owner = nullptr);

    // The subject of a test mail sent now.
    static QString TestSubject();

    QLabel* const lblFName;
    QLineEdit* const txtFName;
    QLabel* const lblFAddress;
    QLineEdit* const txtFAddress;
    QLabel* const lblTName;
    QLineEdit* const txtTName;
    QLabel* const lblTAddress;
    QLineEdit* const txtTAddress;
    QPushButton* const cmdSend;
    QPlainTextEdit* const txtStatus;

public Q_SLOTS:
    void cmdSend_Click();

protected:
    void changeEvent(QEvent* e) override;

private:
    void Form_Load();
    void Form_Unload() override;
    void Form_Deactivate();
    bool useClient() const;

};
