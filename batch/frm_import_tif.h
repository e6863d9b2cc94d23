#pragma once
// The Import From Images window: every TIF (or PDF) file of a folder that carries its own index
// fields becomes a stored document under the number that ends its file name, with the file's date
// as entry date and the page-size code of its first page. Files without a heat, a part or a number
// are passed over and counted. Each document is stored whole or not at all (import_store.h); the
// run shows its progress and stops between files when Cancel is pressed. A top-level window.

#include "platform/image/image_document.h"

#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class frmImportTif : public QWidget {
    Q_OBJECT
public:
    explicit frmImportTif(QWidget* parent = nullptr);

    QLabel* const lblImportDir;
    QLineEdit* const txtImportDir;
    QPushButton* const cmdImportDir;
    QLabel* const lblDataDir;
    QLineEdit* const txtDataDir;
    QPushButton* const cmdDataDir;
    QLabel* const lblFileType;
    QFrame* const fraType;
    QRadioButton* const optTif;
    QRadioButton* const optPdf;
    QPushButton* const cmdImport;
    QPushButton* const cmdCancel;
    QLineEdit* const txtStatus;
    QProgressBar* const prgImport;
    img::ImageDocument imcMain;

    QString LastImportDir;
    bool Busy = false;
    bool Cancelled = false;

public Q_SLOTS:
    void txtImportDir_Change();
    void cmdImportDir_Click();
    void cmdDataDir_Click();
    void cmdImport_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
};

namespace importtif {

// The page-size code of a page `heightPixels` high at `dpi`: " " up to 11.1 inches, "A" from 11.2
// to 13.9, "G" from 14 (the height in tenths of an inch, rounded). Throws RunError 11 for no
// resolution.
QString SizeCode(int heightPixels, double dpi);

// The image number that ends the file name before its four-character extension; 0 when the
// character there is no digit or the number is 0 (such a file has no number to be stored under).
qint32 FileNumber(const QString& fileName);

} // namespace importtif
