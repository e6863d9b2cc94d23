// The contact list.

#include "output/frm_contact.h"
#include "output/form_controls.h"
#include "database/contact_replace.h"
#include "database/contacts.h"
#include "database/records.h"
#include "common/error_frame.h"
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/process_state.h"
#include "common/settings_file.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

using namespace mdlCommon;
using mdlDataAccess::dtvContact;
using output::Place;
using output::px;

namespace {

const Place kPlaces[] = {
    {"lstSearch", 120, 120, 3615, 3255},
    {"lblLast", 3900, 120, 1455, 255},   {"txtLast", 5400, 120, 2775, 285},
    {"lblFirst", 3900, 480, 1455, 255},  {"txtFirst", 5400, 480, 2775, 285},
    {"lblComp", 3900, 840, 1455, 255},   {"txtComp", 5400, 840, 2775, 285},
    {"lblNo", 3900, 1200, 1455, 255},    {"txtNo", 5400, 1200, 2775, 285},
    {"lblEmail", 3900, 1560, 1455, 255}, {"txtEmail", 5400, 1560, 2775, 285},
    {"cboSort", 3900, 2040, 3000, 255},
    {"cmdOK", 3900, 3000, 975, 375},     {"cmdSave", 4935, 3000, 975, 375},
    {"cmdDelete", 5970, 3000, 975, 375}, {"cmdNew", 7005, 3000, 975, 375},
};
constexpr int kWidth = 8295;   // twips
constexpr int kHeight = 3495;

} // namespace

frmContactFM::frmContactFM(QWidget* parent)
    : output::UnloadingDialog(parent),
      lstSearch(named<QListWidget>(this, "lstSearch")),
      lblLast(named<QLabel>(this, "lblLast", "Last Name:")),
      txtLast(named<QLineEdit>(this, "txtLast")),
      lblFirst(named<QLabel>(this, "lblFirst", "First Name:")),
      txtFirst(named<QLineEdit>(this, "txtFirst")),
      lblComp(named<QLabel>(this, "lblComp", "Company:")),
      txtComp(named<QLineEdit>(this, "txtComp")),
      lblNo(named<QLabel>(this, "lblNo", "Fax #:")),
      txtNo(named<QLineEdit>(this, "txtNo")),
      lblEmail(named<QLabel>(this, "lblEmail", "Email Address:")),
      txtEmail(named<QLineEdit>(this, "txtEmail")),
      cboSort(named<QCheckBox>(this, "cboSort", "Sort by Company Name")),
      cmdOK(named<QPushButton>(this, "cmdOK", "&OK")),
      cmdSave(named<QPushButton>(this, "cmdSave", "&Save")),
      cmdDelete(named<QPushButton>(this, "cmdDelete", "&Delete")),
      cmdNew(named<QPushButton>(this, "cmdNew", "&New"))
{
    setObjectName("frmContactFM");
    setWindowTitle("Contact Maintenance");
    output::PlaceControls(this, kPlaces, int(std::size(kPlaces)));
    setFixedSize(px(kWidth), px(kHeight));
    lstSearch->setToolTip("Select contact to display");
    txtLast->setToolTip("Last name of contact");
    txtFirst->setToolTip("First name of contact");
    txtComp->setToolTip("Contact's company name");
    txtNo->setToolTip("Fax number (as dialed)");
    txtEmail->setToolTip("Email address");
    cboSort->setToolTip("Change how the contact list is sorted");
    cmdOK->setToolTip("Select current contact and return");
    cmdSave->setToolTip("Save current changes");
    cmdDelete->setToolTip("Delete current contact");
    cmdNew->setToolTip("Cancel current changes");
    // Enter presses the button that has the focus, else the default button: OK, or Save while there
    // are changes to save.
    cmdSave->setEnabled(false);
    cmdDelete->setEnabled(false);
    for (QLineEdit* box : boxes())
        box->installEventFilter(this);

    connect(cmdOK, &QPushButton::clicked, this, &frmContactFM::cmdOK_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmContactFM::cmdSave_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmContactFM::cmdDelete_Click);
    connect(cmdNew, &QPushButton::clicked, this, &frmContactFM::cmdNew_Click);
    connect(cboSort, &QCheckBox::clicked, this, &frmContactFM::cboSort_Click);
    // A line is shown when it is selected (a click, the arrow keys), not when the list merely gets
    // the focus: a list view makes its first line current on a focus by the keyboard, which would
    // show that contact over what the user was about to type.
    connect(lstSearch, &QListWidget::itemSelectionChanged, this, &frmContactFM::lstSearch_Click);
    Form_Load();
    // The window opens ready for typing a contact.
    txtLast->setFocus(Qt::OtherFocusReason);
}

QList<QLineEdit*> frmContactFM::boxes() const { return {txtLast, txtFirst, txtComp, txtNo, txtEmail}; }

void frmContactFM::Form_Load()
{
    Procedure p("Form_Load", {objectName()});
    p.run([&] {
        m_sortByCompany = GetIni(g.IniFile, "Fax", "Company Sort") == "Y";
        cboSort->setChecked(m_sortByCompany);
        Find();
        Mode("N");
        cmdOK->setDefault(true);
    });
}

void frmContactFM::Find()
{
    Procedure p("Find", {objectName()});
    p.run([&] {
        const QSignalBlocker block(lstSearch);
        lstSearch->clear();
        mdlDataAccess::LoadContacts(lstSearch, m_sortByCompany, false);
        lstSearch->setCurrentRow(-1);
        m_lineHeld.clear();
        m_contactShown = false;
    });
}

void frmContactFM::Mode(const QString& sMode)
{
    Procedure p("Mode", {objectName(), sMode});
    p.run([&] {
        if (sMode == "C") {
            cmdSave->setEnabled(true);
            cmdSave->setDefault(true);
        } else if (sMode == "N") {
            // A button that is about to be disabled while it has the focus (Save after a save, New
            // or Delete when no contact is left shown) hands the focus to the first box, where
            // the next contact is typed, rather than to whatever comes next in the tab order.
            const bool keepsFocus = m_contactShown ? !cmdSave->hasFocus()
                                                   : !(cmdSave->hasFocus() || cmdDelete->hasFocus() || cmdNew->hasFocus());
            if (!keepsFocus)
                txtLast->setFocus(Qt::OtherFocusReason);
            cmdSave->setEnabled(false);
            cmdSave->setDefault(false);
            cmdOK->setDefault(true);
            cmdDelete->setEnabled(m_contactShown);
            cmdNew->setEnabled(m_contactShown);
        }
        cmdOK->setEnabled(true);
    });
}

void frmContactFM::CheckChange()
{
    Procedure p("CheckChange", {objectName()});
    p.run([&] {
        bool changed = false;
        for (const QLineEdit* box : boxes())
            changed = changed || box->text() != TagOf(box);
        Mode(changed ? "C" : "N");
    });
}

void frmContactFM::SaveValues()
{
    Procedure p("SaveValues", {objectName()});
    p.run([&] {
        for (QLineEdit* box : boxes())
            SetTag(box, box->text());
    });
}

void frmContactFM::Cancel()
{
    Procedure p("Cancel", {objectName()});
    p.run([&] {
        m_contactShown = false;
        for (QLineEdit* box : boxes())
            box->clear();
        {
            const QSignalBlocker block(lstSearch);
            lstSearch->setCurrentRow(-1);
            lstSearch->clearSelection();
        }
        m_lineHeld.clear();
        SaveValues();
        Mode("N");
    });
}

bool frmContactFM::HoldsUnsavedText() const
{
    for (const QLineEdit* box : boxes())
        if (box->text() != TagOf(box))
            return true;
    return false;
}

bool frmContactFM::SaveOrDropChanges()
{
    if (!HoldsUnsavedText())
        return true;
    const int answer = mdlCommon::MsgBox("Do you want to save your changes?", ui::vbYesNoCancel | ui::vbQuestion,
                                         "Save Changes");
    if (answer == ui::vbNo)
        return true;
    if (answer != ui::vbYes)
        return false;
    Save();
    return !HoldsUnsavedText();   // a refused save keeps the boxes as they are
}

void frmContactFM::SelectLine(const QString& text)
{
    const QSignalBlocker block(lstSearch);
    lstSearch->clearSelection();
    lstSearch->setCurrentRow(-1);
    const QList<QListWidgetItem*> found = text.isEmpty() ? QList<QListWidgetItem*>() : lstSearch->findItems(text, Qt::MatchExactly);
    if (!found.isEmpty())
        lstSearch->setCurrentItem(found[0]);
    m_lineHeld = found.isEmpty() ? QString() : text;
}

void frmContactFM::StayOnLine()
{
    // The list is still handling the key or click that moved it and selects again after this
    // returns: until that is done, no move asks again, and then the list goes back to the line
    // the boxes belong to.
    m_staying = true;
    const QString line = m_lineHeld;
    SelectLine(line);
    QTimer::singleShot(0, this, [this, line] {
        {
            // a letter typed next starts a search of its own, not one that goes on from the refused one
            const QSignalBlocker block(lstSearch);
            lstSearch->keyboardSearch(QString());
        }
        SelectLine(line);
        m_staying = false;
    });
}

void frmContactFM::lstSearch_Click()
{
    Procedure p("lstSearch_Click", {objectName()});
    if (m_staying)
        return;
    p.run([&] {
        // A line chosen (a click, a key typed in the list) while the boxes hold text not saved: the
        // user says whether to save it first, drop it, or keep it and stay.
        if (const QListWidgetItem* line = lstSearch->selectedItems().value(0); line && HoldsUnsavedText()) {
            const QString chosen = line->text();
            if (!SaveOrDropChanges()) {
                StayOnLine();
                return;
            }
            SelectLine(chosen);   // a save reloaded the list
        }
        m_contactShown = false;
        if (const QListWidgetItem* line = lstSearch->selectedItems().value(0)) {
            const QStringList parts = line->text().split('\t');
            dtvContact.LastName = parts.value(1);
            dtvContact.FirstName = parts.value(0);
            dtvContact.CompanyName = parts.value(2);
            if (mdlDataAccess::ReadContact(false)) {
                txtLast->setText(dtvContact.LastName);
                txtFirst->setText(dtvContact.FirstName);
                txtComp->setText(dtvContact.CompanyName);
                txtNo->setText(dtvContact.Fax);
                txtEmail->setText(dtvContact.Email);
                m_contactShown = true;
                m_lineHeld = line->text();
                Mode("N");
            }
        }
        if (!m_contactShown)
            Cancel();
        SaveValues();
    });
}

void frmContactFM::Save()
{
    Procedure p("Save", {objectName()});
    p.run([&] {
        if (txtLast->text().isEmpty() || txtFirst->text().isEmpty() || txtComp->text().isEmpty()) {
            mdlCommon::MsgBox("First Name, Last Name and Company must not be blank", ui::vbCritical | ui::vbOKOnly,
                   "Fields Missing");
            return;
        }
        dtvContact.LastName = txtLast->text();
        dtvContact.FirstName = txtFirst->text();
        dtvContact.CompanyName = txtComp->text();
        dtvContact.Fax = txtNo->text();
        dtvContact.Email = txtEmail->text();
        // A shown contact is changed in one step: the old row stays when the new one cannot be stored.
        const bool stored = m_contactShown
                                ? mdlDataAccess::ReplaceContact(TagOf(txtLast), TagOf(txtFirst), TagOf(txtComp), false)
                                : mdlDataAccess::AddContact(false, false);
        Find();
        if (stored) {
            SaveValues();
            m_contactShown = true;
            Mode("N");
        } else {
            Cancel();
        }
    });
}

void frmContactFM::Delete()
{
    Procedure p("Delete", {objectName()});
    p.run([&] {
        // The stored key, not what the boxes show now.
        dtvContact.LastName = TagOf(txtLast);
        dtvContact.FirstName = TagOf(txtFirst);
        dtvContact.CompanyName = TagOf(txtComp);
        if (mdlDataAccess::DeleteContact(false))
            Find();
        Cancel();
    });
}

void frmContactFM::cmdOK_Click()
{
    Procedure p("cmdOK_Click", {objectName()});
    p.run([&] {
        if (m_contactShown) {
            // The e-mail dialog takes the address, the fax dialog the number.
            const bool email = g.ContactCaller == "Email";
            const QString section = email ? "Email" : "Fax";
            PutIni(g.IniFile, section, "To Name", txtFirst->text() + " " + txtLast->text());
            PutIni(g.IniFile, section, email ? "To Address" : "To #", email ? txtEmail->text() : txtNo->text());
            PutIni(g.IniFile, section, "To Company", txtComp->text());
        }
        close();
    });
}

void frmContactFM::cmdSave_Click() { Save(); }
void frmContactFM::cmdDelete_Click() { Delete(); }
void frmContactFM::cmdNew_Click()
{
    Cancel();
    // the next contact is typed from its last name on, however New was pressed
    txtLast->setFocus(Qt::OtherFocusReason);
}

void frmContactFM::cboSort_Click()
{
    // Sorting again empties the boxes: text not saved in them is asked about first.
    if (!SaveOrDropChanges()) {
        const QSignalBlocker block(cboSort);
        cboSort->setChecked(m_sortByCompany);
        return;
    }
    m_sortByCompany = cboSort->isChecked();
    Find();
    Cancel();
}

void frmContactFM::Form_Unload()
{
    Procedure p("Form_Unload", {objectName()});
    p.run([&] {
        if (m_contactShown) {
            CheckChange();
            if (cmdSave->isEnabled() &&
                mdlCommon::MsgBox("Do you want to save your changes?", ui::vbYesNo | ui::vbQuestion, "Save Changes") == ui::vbYes)
                Save();
        }
        PutIni(g.IniFile, "Fax", "Company Sort", cboSort->isChecked() ? "Y" : "");
        mdlQuorva::ShowInstance(g.ContactCaller == "Email" ? "frmEmail" : "frmFax");
    });
}

bool frmContactFM::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // after the click that gave the focus has placed the cursor
        auto* box = static_cast<QLineEdit*>(watched);
        QTimer::singleShot(0, box, [box] { SelectText(box); });
    } else if (event->type() == QEvent::FocusOut)
        CheckChange();
    return QDialog::eventFilter(watched, event);
}
