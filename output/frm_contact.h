#pragma once
// The contact list: keeps the address book of fax and e-mail recipients (table Contacts) and hands
// one chosen contact back to the dialog that opened it. The opener sets ContactCaller ("Email"
// selects the e-mail dialog, anything else the fax dialog), shows this window and unloads
// itself; OK writes the shown contact's recipient keys ([Email] or [Fax] "To Name", "To Address"
// or "To #", "To Company"), and closing, by any way, shows a fresh calling dialog that reads them.
//
// States: Empty (no stored contact shown), Shown (a stored contact in the boxes, ContactShown),
// Changed (a box left with a text other than its remembered value: Save becomes the default
// button). Each box remembers the value last loaded or saved; the three name boxes' remembered
// values are the key of the shown row for Save and Delete. A line chosen in the list while a box
// holds unsaved text asks first whether to save it, drop it, or keep it (and the line is not shown).

#include "output/unloading_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class frmContactFM : public output::UnloadingDialog {
    Q_OBJECT
public:
    explicit frmContactFM(QWidget* parent = nullptr);

    bool SortByCompany() const { return m_sortByCompany; }
    bool ContactShown() const { return m_contactShown; }

    QListWidget* const lstSearch;
    QLabel* const lblLast;
    QLineEdit* const txtLast;
    QLabel* const lblFirst;
    QLineEdit* const txtFirst;
    QLabel* const lblComp;
    QLineEdit* const txtComp;
    QLabel* const lblNo;
    QLineEdit* const txtNo;
    QLabel* const lblEmail;
    QLineEdit* const txtEmail;
    QCheckBox* const cboSort;
    QPushButton* const cmdOK;
    QPushButton* const cmdSave;
    QPushButton* const cmdDelete;
    QPushButton* const cmdNew;

public Q_SLOTS:
    void cmdOK_Click();
    void cmdSave_Click();
    void cmdDelete_Click();
    void cmdNew_Click();
    void cboSort_Click();
    void lstSearch_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void Form_Unload() override;
    void Find();
    void Mode(const QString& sMode);   // "C" changed, "N" no change
    void Save();
    void Delete();
    void Cancel();
    void SaveValues();
    void CheckChange();
    bool HoldsUnsavedText() const;
    void StayOnLine();
    // Text not saved in the boxes, before what would empty them: the user saves it, drops it, or
    // keeps it and stays (false).
    bool SaveOrDropChanges();
    void SelectLine(const QString& text);   // selects the line of that text (none: "") without showing it
    QList<QLineEdit*> boxes() const;

    bool m_sortByCompany = false;
    bool m_contactShown = false;
    // The line of the contact in the boxes ("" for none), and whether a refused move is putting
    // the list back on it.
    QString m_lineHeld;
    bool m_staying = false;
};
