#pragma once
// The print dialog: collects the header values, pages, copies and the annotate choice of one
// print job for the current document (CurImagePath) and prints it once per copy through
// frmCommon::PrintDoc. It shows only the rows left to ask, and when nothing is left it is not
// shown at all: the job runs at once. Every job and Cancel unload it.
//
//   auto* dialog = new quorva::frmPrint(frame);      // frame may be null
//   dialog->PrintOne(dtvImage.Type, txtStatus);      // shows itself, or prints and unloads

#include "output/header_fields.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace mdlCommon { class ChildFrame; }

namespace quorva {

// The header-value rows (output::HeaderFields) are members under their own names.
class frmPrint : public QDialog, public output::HeaderFields {
    Q_OBJECT
public:
    explicit frmPrint(mdlCommon::ChildFrame* frame = nullptr, QWidget* parent = nullptr);

    // Keeps the page-size code (" " letter, "G" legal, "A" A4), lays the dialog out and either
    // shows it (modeless) or, with nothing to ask, runs the job with `statusBox` as its status line.
    Q_INVOKABLE void PrintOne(const QString& sizeCode, QWidget* statusBox);
    // Lays the dialog out from its designed places for the present settings.
    void FormatWindow();
    // Runs the job and unloads the dialog (it stays open after a failure).
    void PrintImage(QWidget* statusBox);

    // The window's height in twips as the layout set it.
    int HeightTwips() const { return m_heightTwips; }

    QLabel* const lblPages;
    QLineEdit* const txtPages;
    QLabel* const lblCopies;
    QLineEdit* const txtCopies;
    QScrollBar* const vsbCopies;
    QLabel* const lblAnnotate;
    QCheckBox* const chkAnnotate;
    QPushButton* const cmdPrint;
    QPushButton* const cmdCancel;
    QLineEdit* const txtPrintMsg;

public Q_SLOTS:
    void cmdPrint_Click();
    void cmdCancel_Click();
    // True when the pages text is acceptable (after turning "" into "All").
    bool txtPages_Validate();
    void txtCopies_Validate();
    void vsbCopies_Change();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Unload();
    int topTwips(const QWidget* w) const;
    void setTopTwips(QWidget* w, int twips);
    void hideRow(QWidget* label, QWidget* field);

    mdlCommon::ChildFrame* m_frame;
    QString m_sizeCode;
    int m_heightTwips = 0;
    bool m_pagesRefused = false;   // the pages box refused its text when focus left it
};

} // namespace quorva
