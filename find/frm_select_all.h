#pragma once
// The many-document chooser "Select All": every index entry of the last search in a grid, all
// selected at first (a row's colour tells whether it is selected; a click flips it). The
// documents of the selected rows are printed (each once per copy, with the page selection,
// header lines and annotation of this window), queued for faxing or e-mailing (the fax or e-mail
// dialog then opens on the queue), or the selected entries are deleted (a document with its
// last entry: rows first, then its files). Each row keeps its entry as read, whole image number
// included; an entry is counted and deleted in one transaction, and one that another workstation
// changed or removed since the grid was read is left alone.
//
// A sizable top-level window; one instance, released when it closes. While a run over the rows is
// busy the buttons are off, Cancel and the close box stop it after the row in hand, and the
// window then closes.

#include "output/header_fields.h"

#include <QColor>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTableWidget;

namespace mdlCommon {
class ChildFrame;
}

// The header-value rows (output::HeaderFields) are members under their own names.
class frmSelectAll : public QWidget, public output::HeaderFields {
    Q_OBJECT
public:
    explicit frmSelectAll(mdlCommon::ChildFrame& frame);

    QPushButton* const cmdSelectAll;
    QPushButton* const cmdUnselectAll;
    QTableWidget* const grdImages;
    QLabel* const lblPages;
    QLineEdit* const txtPages;
    QLabel* const lblCopies;
    QLineEdit* const txtCopies;
    QScrollBar* const vsbCopies;   // 1 at the bottom, 100 at the top
    QCheckBox* const chkPrintHeat;
    QLabel* const lblAnnotate;
    QCheckBox* const chkAnnotate;
    QCheckBox* const chkPrintPart;
    QPushButton* const cmdPrint;
    QPushButton* const cmdFax;
    QPushButton* const cmdEmail;
    QPushButton* const cmdCancel;
    QPushButton* const cmdDelete;
    QLineEdit* const txtPrintMsg;

    // The colours of a selected and an unselected row (the system's highlighted-text colour and
    // its inactive-border colour).
    static QColor SelectedColour();
    static QColor UnselectedColour();
    // Whether a data row (from 0) is selected, read from its cell in the grid's current column.
    bool RowSelected(int row) const;
    // The paths GetImages resolved, one per data row ("" for a row whose Images row is gone, or
    // whose document another job is deleting).
    const QStringList& Paths() const { return m_paths; }
    bool Busy() const { return m_busy; }

    // The window open now, if any.
    static frmSelectAll* loaded();

public Q_SLOTS:
    void cmdPrint_Click();
    void cmdEmail_Click();
    void cmdFax_Click();
    void cmdDelete_Click();
    void cmdCancel_Click();
    void cmdSelectAll_Click();
    void cmdUnselectAll_Click();
    void grdImages_Click();
    // False when the text was refused (the box is "All" again and keeps the focus).
    bool txtPages_Validate();
    void txtCopies_Validate();
    void vsbCopies_Change();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void Form_Unload();
    void GetImages();
    // What GetImages found of the selected rows' documents that another job is deleting: "image 8
    // is being deleted by another job; try again." once for each, or empty.
    QString beingDeletedText() const;
    // False when the user cancelled the queue question.
    bool BuildQueue(const QString& kind);
    void SelectAll();
    void UnselectAll();
    void DeleteImages();
    void paintRow(int row, const QColor& colour);
    void queueAndOpen(const QString& kind, const QString& dialog);
    // Shows "done of total" in the status line and lets pending events run between rows; true
    // when the run is to stop.
    bool yieldAndCheck(int done, int total);
    void setBusy(bool busy);

    mdlCommon::ChildFrame& m_frame;
    QStringList m_paths;
    QMap<int, qint32> m_beingDeleted;   // data row: its document, which a delete holds
    QString m_fileList, m_messageList;
    bool m_goAhead = true;
    bool m_busy = false;
    bool m_cancelled = false;
    bool m_unloaded = false;
};

namespace find {

// Registers the windows that act on the found set (frmSelectAll, frmDelete, frmMove) with the
// form registry; their factories pass `frame` in. Each is one instance: opening it again while
// it is open brings it to the front.
void RegisterFoundSetForms(mdlCommon::ChildFrame& frame);

} // namespace find
