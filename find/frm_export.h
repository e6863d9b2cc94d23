#pragma once
// The Export window: copies every document of the last search (g.FindCriteria) into an export
// folder, each with its original copy unless excluded, and writes QUORVA.EXP there: one IMG line
// per document followed by its INF lines (newest first), in ascending image number. The file is
// written beside the old one and put in its place when the run ends, so a failure that ends the
// run with the error box leaves the folder's export file as it was. The run shows its progress
// and stops between documents when Cancel is pressed. A top-level window that closing releases.

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

class frmExport : public QWidget {
    Q_OBJECT
public:
    explicit frmExport(QWidget* parent = nullptr);

    QLabel* const lblExportFiles;
    QListWidget* const lstImages;
    QLabel* const lblExportDir;
    QLineEdit* const txtExportDir;
    QPushButton* const cmdExportDir;
    QLabel* const lblExclude;
    QCheckBox* const cboExclude;
    QPushButton* const cmdExport;
    QPushButton* const cmdCancel;
    QProgressBar* const prgExport;

    bool Busy = false;
    bool Cancelled = false;

public Q_SLOTS:
    void cmdExportDir_Click();
    void cmdExport_Click();
    void cmdCancel_Click();
    void lstImages_Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
};
