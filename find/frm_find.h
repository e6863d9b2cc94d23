#pragma once
// The Find window: selection criteria for the index fields, the image number, the folder and a
// range of entry dates become the criteria of a search (g.FindCriteria, its text g.FindQuery);
// the matching index entries are read newest first, at most RecordLimit of them, and shown one
// at a time with four browsing buttons and a results line ("250 found 100 shown"). From the shown
// entry the one-document chooser opens; the whole found set goes to the many-document chooser and
// the Delete, Move and Export windows, which select their documents with g.FindCriteria.
//
// The shown entry can be changed in place (Change, then Update), a further entry added for a
// stored document (Add, then Update) and an entry removed while its document keeps another
// (Remove). Each of the eight entry boxes keeps the value as loaded in its Tag; the tags name
// the stored entry that Change replaces and Remove deletes. Change and Remove act only on the
// entry exactly as shown: when another workstation has changed or removed it since, nothing is
// written, a box says so and the window shows the entries as they are now.
//
// The found entries follow what the other windows of this program change (an index value by the
// mass update, a folder by Move or Convert, a document deleted): the entries of a changed
// document are read again, and the ones that no longer exist leave the found set. While an entry
// is being edited this waits until the editing ends.
//
// A child window of the frame it is given; one instance, which closing releases.
//
//   auto* f = new frmFind(frame);      // loads: custom labels, RecordLimit, size, ChildLoad
//   f->show();

#include "common/criteria.h"
#include "database/mass_update.h"
#include "database/records.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mdlCommon {
class ChildFrame;
}

class frmFind : public QWidget {
    Q_OBJECT
public:
    explicit frmFind(mdlCommon::ChildFrame& frame, QWidget* parent = nullptr);

    // Criteria.
    QLabel* const lblCriteria;
    QLabel* const lblHeat;
    QLineEdit* const txtHeat;
    QLabel* const lblPart;
    QLineEdit* const txtPart;
    QLabel* const lblPO;
    QLineEdit* const txtPO;
    QLabel* const lblVend;
    QLineEdit* const txtVend;
    QLabel* const lblMfg;
    QLineEdit* const txtMfg;
    QLabel* const lblImgNum;
    QLineEdit* const txtImgNum;
    QLabel* const lblPath;
    QLineEdit* const txtPath;
    QLabel* const lblFrom;
    QLineEdit* const txtFrom;
    QLabel* const lblTo;
    QLineEdit* const txtTo;

    // The shown entry.
    QLabel* const lblInformation;
    QLineEdit* const txtCurHeat;
    QLineEdit* const txtCurPart;
    QLineEdit* const txtCurPO;
    QLineEdit* const txtCurVend;
    QLineEdit* const txtCurMfg;
    QLineEdit* const txtCurImgNum;
    QLineEdit* const txtCurPath;
    QLineEdit* const txtCurDate;
    QPushButton* const cmdFirst;
    QPushButton* const cmdPrevious;
    QLabel* const lblResults;
    QPushButton* const cmdNext;
    QPushButton* const cmdLast;

    // Buttons.
    QPushButton* const cmdFind;
    QPushButton* const cmdEnd;
    QPushButton* const cmdSelect;
    QPushButton* const cmdSelectAll;
    QPushButton* const cmdMove;
    QPushButton* const cmdDelete;
    QPushButton* const cmdExport;
    QPushButton* const cmdChange;
    QPushButton* const cmdDelCur;
    QPushButton* const cmdAddCur;

    // No entry shown: LastRow -1, the boxes emptied, the result buttons off, the results line
    // empty. The criteria, Find, End and Add stay as they are.
    void ClearInput();
    // Shows the entry at CurrentRow (brought into 0..LastRow), or empties the boxes while
    // LastRow is -1, and sets the browsing buttons by the position.
    void SetData();
    // The editing layout on: the shown entry's heat, part, P/O, vendor, manufacturer and date
    // editable; criteria and every button but Change, Add and End off.
    void ChangeOn();
    // The editing layout off again, then SetData.
    void ChangeOff();

    // The search's state, for the windows that work on it and for tests.
    qint16 RecordLimit() const { return m_recordLimit; }
    qint32 LastRow() const { return m_lastRow; }
    qint32 CurrentRow() const { return m_currentRow; }
    const QList<mdlDataAccess::InfoRec>& FoundRows() const { return m_foundRows; }

    // RecordLimit from the text of [Info] FindRecords: its leading number; 0 or less (also a
    // missing key or no number) gives 100, more than 32767 gives 32767.
    static qint16 RecordLimitOf(const QString& setting);

public Q_SLOTS:
    void cmdFind_Click();
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();
    void cmdSelect_Click();
    void cmdSelectAll_Click();
    void cmdEnd_Click();
    void cmdChange_Click();
    void cmdAddCur_Click();
    void cmdDelCur_Click();
    void cmdDelete_Click();
    void cmdMove_Click();
    void cmdExport_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Enter presses Find, the window's default button, wherever the focus is but on a button.

private:
    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void EndChange();
    void endAdd();
    // The date box left for another control: checked, and a date shown as the regional short date.
    void dateBoxLeft(QLineEdit* box);
    // The date boxes as a search takes them, each date shown as the regional short date; false
    // after "Invalid Date" for one that is no date.
    bool searchDates(QDate& from, QDate& to);
    // dtvInfo from the boxes' texts, or the shown entry as it was read.
    void fillInfoFromTexts();
    void fillInfoFromTags();
    // Reads the found entries with `criteria` into FoundRows (LastRow, the count) and shows the
    // counts in the results line; false when none was found.
    bool loadFound(const mdlCommon::Criteria& criteria);
    // The search again, without a box, after a Change that found its entry changed elsewhere:
    // the shown position goes to `shown` as it is now, else to the first entry of its document.
    void reloadFound(const mdlDataAccess::InfoRec& shown);
    // What the other windows changed, noted and, unless an entry is being edited, applied at once.
    void documentChanged(qint32 imageNumber);
    void fieldReplaced(const QString& fieldName, const QList<mdlDataAccess::ValuePair>& pairs);
    void applyChanges();
    // The date of an entry box's text: the shown entry's own date while its text stands as shown
    // (the regional form need not read back), otherwise the text read as a date.
    std::optional<QDateTime> entryDate(const QString& text) const;
    void setEntryEditable(QLineEdit* box, bool editable);
    void setCriteriaEnabled(bool enabled);
    void setResultButtons(bool enabled);
    void openByName(const QString& formName);
    QList<QLineEdit*> entryBoxes() const;
    QList<QLineEdit*> criteriaBoxes() const;

    mdlCommon::ChildFrame& m_frame;
    QList<mdlDataAccess::InfoRec> m_foundRows;
    mdlCommon::Criteria m_criteria;   // of the search shown
    qint32 m_foundCount = 0;          // all its matches
    QSet<qint32> m_changedImages;     // noted by applyChanges
    QList<std::pair<QString, QList<mdlDataAccess::ValuePair>>> m_replacedFields;
    QString m_shownDateText;
    QDateTime m_shownDate;
    qint32 m_lastRow = -1;
    qint32 m_currentRow = 0;
    qint16 m_recordLimit = 100;
    bool m_resizing = false;
    bool m_unloaded = false;
};

namespace find {

// Registers the windows of the find subsystem (frmFind, frmSelect) with the form registry; their
// factories pass `frame` in.
void RegisterForms(mdlCommon::ChildFrame& frame);

} // namespace find
