#pragma once
// The Import window: re-creates the documents of an export file (QUORVA.EXP and the document
// files beside it) in a data folder, under the exported numbers, those numbers plus an increment,
// or newly allocated numbers. The file is read whole first (import_export_file.h); each document
// is then stored whole or not at all (import_store.h). The run shows its progress, stops between
// documents when Cancel is pressed, and ends with a count of what it did. A top-level window.

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class frmImport : public QWidget {
    Q_OBJECT
public:
    explicit frmImport(QWidget* parent = nullptr);

    QLabel* const lblImportDir;
    QLineEdit* const txtImportDir;
    QPushButton* const cmdImportDir;
    QLabel* const lblImportFile;
    QLineEdit* const txtImportFile;
    QPushButton* const cmdImportFile;
    QLabel* const lblDataDir;
    QLineEdit* const txtDataDir;
    QPushButton* const cmdDataDir;
    QLabel* const Label1;
    QCheckBox* const chkChgImg;
    QLabel* const lblIncrement;
    QLineEdit* const txtIncrement;
    QPushButton* const cmdImport;
    QPushButton* const cmdCancel;
    QLineEdit* const txtStatus;
    QProgressBar* const prgImport;

    qint32 Increment = 0;
    QString LastImportDir;
    bool Busy = false;
    bool Cancelled = false;

public Q_SLOTS:
    void txtImportDir_Change();
    void txtImportFile_Change();
    void txtIncrement_Change();
    void chkChgImg_Click();
    void cmdImportDir_Click();
    void cmdDataDir_Click();
    void cmdImportFile_Click();
    void cmdImport_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
};
