#pragma once
// The frame of the output dialogs: a fixed dialog border with no minimise or maximise button,
// released when it closes, and one unload step that runs once whatever closes it (a button, the
// close button, Escape).

#include <QDialog>

namespace output {

class UnloadingDialog : public QDialog {
    Q_OBJECT
public:
    explicit UnloadingDialog(QWidget* parent = nullptr);

protected:
    // The dialog's unload step; its failures are its own to report.
    virtual void Form_Unload() = 0;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;   // Escape closes the dialog as its close button does

private:
    bool m_unloaded = false;
};

} // namespace output
