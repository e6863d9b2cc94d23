#pragma once
// The Export window: copies every document of the last search (g.FindCriteria) into an export
// folder, each with its original copy unless excluded, and writes QUORVA.EXP there: one IMG line
// per document followed by its INF lines (newest first), in ascending image number. A document
// with an entry date that is no date gets no line, with a box naming it. An old export file goes
// (No) or loses the lines of the documents exported (Yes; they are kept for the new file) before
// any file is copied; the new file is written beside it and put in its place when the run ends,
// so that an export file never lists a file that the run has removed or changed. A failure that
// ends the run with the error box puts it in place with the lines of the documents whose files
// were copied. A folder that does not exist is offered to be made. The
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

private:
    // The box for a document with an entry date that is no date (`stored`, a null text for
    // none): the document is not exported, and the run goes on.
    void UnreadDate(qint32 image, const QString& stored);
};
