#pragma once
// The Export window: copies every document of the last search (g.FindCriteria) into an export
// folder, each with its original copy unless excluded, and writes QUORVA.EXP there: one IMG line
// per document followed by its INF lines (newest first), in ascending image number. The file is
// written beside the old one and put in its place when the run ends; a failure that ends the run
// with the error box puts it in place with the lines of the documents whose files were copied. The
// list, Cancel and the run are those of the found-set windows. A top-level window that closing
// releases.

#include "find/workers.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class frmExport : public find::FoundSetWindow {
    Q_OBJECT
public:
    explicit frmExport(QWidget* parent = nullptr);

    QLabel* const lblExportFiles;
    QLabel* const lblExportDir;
    QLineEdit* const txtExportDir;
    QPushButton* const cmdExportDir;
    QLabel* const lblExclude;
    QCheckBox* const cboExclude;
    QPushButton* const cmdExport;
    QProgressBar* const prgExport;   // the run's bar

public Q_SLOTS:
    void cmdExportDir_Click();
    void cmdExport_Click();
};
