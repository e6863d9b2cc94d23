// The Find window's changes to index entries: Change, Add and Remove, the editing layout, and the
// buttons that hand the found set to the maintenance windows.

#include "find/frm_find.h"
#include "common/dates.h"
#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/text_routines.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/info_changes.h"
#include "database/info_entries.h"

#include <QLineEdit>
#include <QPushButton>

using mdlDataAccess::dtvInfo;

namespace {

// Shows a message with only an OK button, so there is no answer to return. The icon is combined
// with the button flag into the one style value MsgBox takes.
void tell(const QString& text, const QString& title, int icon = ui::vbCritical)
{
    mdlCommon::MsgBox(text, icon | ui::vbOKOnly, title);
}

// True only when OK is pressed. Every other result counts as a refusal, so callers can return or
// end the add without telling the cases apart.
bool askOk(const QString& text, const QString& title, int icon = ui::vbCritical)
{
    return mdlCommon::MsgBox(text, icon | ui::vbOKCancel, title) == ui::vbOK;
}

// An entry as the table holds it once stored: P/O, vendor and manufacturer blank when empty,
// every text cut to its column.
mdlDataAccess::InfoRec storedForm(mdlDataAccess::InfoRec r)
{
    // The lengths pair with the fields by position: heat, part, P/O, vendor, manufacturer, the
    // order of the pointer array below. cmdChange_Click calls GetInfoFieldLengths before it gets
    // here. With a length of 10, a heat of 12 characters is held as 10.
    const auto& sizes = mdlDataAccess::InfoFieldLengths();
    r.PO = mdlCommon::NullToBlank(r.PO);
    r.Vend = mdlCommon::NullToBlank(r.Vend);
    r.Mfg = mdlCommon::NullToBlank(r.Mfg);
    QString* fields[] = {&r.Heat, &r.Part, &r.PO, &r.Vend, &r.Mfg};
    for (int i = 0; i < 5; ++i)
        mdlDataAccess::FixField(*fields[i], sizes[i]);
    return r;
}

} // namespace

// An unchanged date box yields the QDateTime that was read, not one parsed back from its display
// text. Otherwise an edit of the heat alone could also alter the entry's date. An empty text goes
// to TextToDate even if the shown date text is empty too, so it can't pass for the shown date.
std::optional<QDateTime> frmFind::entryDate(const QString& text) const
{
    if (!text.isEmpty() && text == m_shownDateText)
        return m_shownDate;
    return mdlCommon::TextToDate(text);
}

void frmFind::setEntryEditable(QLineEdit* box, bool editable)
{
    box->setEnabled(editable);
    QPalette pal = box->palette();
    // The colours come from the window's palette, not the box's own, so switching back and forth
    // doesn't build on a colour set earlier.
    const QColor colour = palette().color(editable ? QPalette::Base : QPalette::ToolTipBase);
    // A disabled box is painted from the Disabled group, so setting only the active one would not
    // show the read-only colour.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Base, colour);
    // Values that are only shown stay readable.
    pal.setColor(QPalette::Disabled, QPalette::Text, palette().color(QPalette::Active, QPalette::ToolTipText));
    box->setPalette(pal);
}

void frmFind::setCriteriaEnabled(bool enabled)
{
    for (QLineEdit* box : criteriaBoxes()) {
        box->setEnabled(enabled);
        QPalette pal = box->palette();
        const QColor colour = palette().color(enabled ? QPalette::Base : QPalette::Button);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setColor(group, QPalette::Base, colour);
        box->setPalette(pal);
    }
}

// Change and Add keep their state here because each doubles as the Update button of its own edit;
// the callers see that only one of them can be pressed. With browsing off, m_currentRow stays on
// the entry being edited.
void frmFind::ChangeOn()
{
    mdlCommon::Procedure p("ChangeOn", {objectName()});
    p.run([&] {
        for (QLineEdit* box : {txtCurHeat, txtCurPart, txtCurPO, txtCurVend, txtCurMfg, txtCurDate})
            setEntryEditable(box, true);
        setCriteriaEnabled(false);
        for (QPushButton* b : {cmdFind, cmdSelect, cmdSelectAll, cmdMove, cmdDelete, cmdExport, cmdDelCur, cmdFirst,
                               cmdPrevious, cmdNext, cmdLast})
            b->setEnabled(false);
    });
}

void frmFind::ChangeOff()
{
    mdlCommon::Procedure p("ChangeOff", {objectName()});
    p.run([&] {
        // The image number is in this list though ChangeOn leaves it out: cmdAddCur_Click opens
        // that box itself, and it must close again here.
        for (QLineEdit* box : {txtCurHeat, txtCurPart, txtCurPO, txtCurVend, txtCurMfg, txtCurImgNum, txtCurDate})
            setEntryEditable(box, false);
        setCriteriaEnabled(true);
        // These buttons go on before applyChanges, which switches them off again if the last found
        // entry proves to be gone. The browsing buttons are left to SetData, which sets them by
        // position.
        for (QPushButton* b : {cmdFind, cmdSelect, cmdSelectAll, cmdMove, cmdDelete, cmdExport, cmdDelCur})
            b->setEnabled(true);
        // Needs the entry boxes disabled already: documentChanged and fieldReplaced hold their
        // changes back while the heat box is enabled, and applyChanges tests the same box before
        // it refreshes the display.
        applyChanges();   // what other windows changed while the entry was edited
        SetData();
    });
}

void frmFind::EndChange()
{
    ChangeOff();
    cmdAddCur->setEnabled(true);
    cmdChange->setText("Change");
}

// Overwrites the shared dtvInfo, so a caller that still needs its earlier content must copy it
// first. A text that is no date becomes an invalid QDateTime; both Update paths therefore test
// entryDate beforehand.
void frmFind::fillInfoFromTexts()
{
    dtvInfo.Heat = txtCurHeat->text();
    dtvInfo.Part = txtCurPart->text();
    dtvInfo.PO = txtCurPO->text();
    dtvInfo.Vend = txtCurVend->text();
    dtvInfo.Mfg = txtCurMfg->text();
    dtvInfo.ImageNo = mdlCommon::ToInt32(txtCurImgNum->text());
    dtvInfo.EntryDate = entryDate(txtCurDate->text()).value_or(QDateTime());
}

void frmFind::fillInfoFromTags()
{
    // With nothing shown there is no row to read, and the tags below serve instead.
    if (m_lastRow >= 0) {
        // The tags hold the shown entry's values as read; the entry itself keeps them exactly.
        const mdlDataAccess::InfoRec& shown = m_foundRows.at(m_currentRow);
        dtvInfo.Heat = shown.Heat;
        dtvInfo.Part = shown.Part;
        dtvInfo.PO = shown.PO;
        dtvInfo.Vend = shown.Vend;
        dtvInfo.Mfg = shown.Mfg;
        dtvInfo.ImageNo = shown.ImageNo;
        dtvInfo.EntryDate = shown.EntryDate;
        return;
    }
    dtvInfo.Heat = mdlCommon::TagOf(txtCurHeat);
    dtvInfo.Part = mdlCommon::TagOf(txtCurPart);
    dtvInfo.PO = mdlCommon::TagOf(txtCurPO);
    dtvInfo.Vend = mdlCommon::TagOf(txtCurVend);
    dtvInfo.Mfg = mdlCommon::TagOf(txtCurMfg);
    dtvInfo.ImageNo = mdlCommon::ToInt32(mdlCommon::TagOf(txtCurImgNum));
    dtvInfo.EntryDate = entryDate(mdlCommon::TagOf(txtCurDate)).value_or(QDateTime());
}

void frmFind::cmdChange_Click()
{
    mdlCommon::Procedure p("cmdChange_Click", {objectName()});
    p.run([&] {
        // The heat box's enabled state tells the two presses apart: the first opens the layout,
        // the second, labelled Update, stores the edit.
        if (!txtCurHeat->isEnabled()) {
            ChangeOn();
            cmdAddCur->setEnabled(false);
            cmdChange->setText("Update");
            return;
        }
        // A date that is no date is refused before anything is touched; the edits stay.
        QString date = txtCurDate->text();
        if (!entryDate(date)) {
            mdlQuorva::CheckDate(date);
            txtCurDate->setFocus();
            return;
        }
        mdlDataAccess::GetInfoFieldLengths();
        // Both fill methods write the same dtvInfo, so the old entry is copied out between them.
        // ChangeInfo then gets the old entry as its argument and finds the new values in dtvInfo.
        fillInfoFromTags();
        const mdlDataAccess::InfoRec stored = dtvInfo;
        fillInfoFromTexts();
        // Change never moves an entry to another document, so the number comes from the row as
        // read and not from the box's text.
        dtvInfo.ImageNo = stored.ImageNo;
        switch (mdlDataAccess::ChangeInfo(stored, false)) {
        case mdlDataAccess::ChangeInfoResult::Stale:
            tell("Record could not be changed:\r\nAnother workstation has changed or removed this entry since it "
                 "was shown. Nothing was changed; the entries are shown as they are now.",
                 "Error");
            // The layout must be restored before the reload: ChangeOff enables the result buttons,
            // and reloadFound has to be able to switch them off afterwards if nothing matches any
            // more.
            EndChange();
            reloadFound(stored);
            return;
        case mdlDataAccess::ChangeInfoResult::NotDeleted:
            tell("Record could not be deleted", "Error");
            for (QLineEdit* box : entryBoxes())
                box->setText(mdlCommon::TagOf(box));
            break;
        case mdlDataAccess::ChangeInfoResult::NotAdded:
            tell("Record could not be re-added:\r\n" + dtvInfo.ErrDescription, "Error");
            for (QLineEdit* box : entryBoxes())
                box->setText(mdlCommon::TagOf(box));
            break;
        case mdlDataAccess::ChangeInfoResult::Changed: {
            // The row has to equal what the table now holds, cut texts included, because
            // applyChanges later looks the entry up by the row's values and drops a row it can't
            // find.
            mdlDataAccess::InfoRec edited = storedForm(dtvInfo);
            edited.Path = txtCurPath->text();
            // Must come before EndChange, which runs applyChanges and SetData on this row; with
            // the old row still in place the boxes would return to the old values.
            m_foundRows[m_currentRow] = edited;   // SetData puts it into the boxes and their tags
            break;
        }
        }
        EndChange();
    });
}

// Common end of an add, whether stored, failed or cancelled. ClearInput comes last because
// ChangeOff enables result buttons that have no entry to work on.
void frmFind::endAdd()
{
    ChangeOff();
    ClearInput();
    cmdAddCur->setText("Add");
}

void frmFind::cmdAddCur_Click()
{
    mdlCommon::Procedure p("cmdAddCur_Click", {objectName()});
    p.run([&] {
        mdlDataAccess::GetInfoFieldLengths();
        // Find is off only in the editing layout, and Change disables Add while it edits, so Find
        // being off here means this is the second press, Update.
        if (cmdFind->isEnabled()) {
            if (!askOk("Warning! This will only add a new reference to an existing image and will not not add the image "
                       "itself. This should only be used to add a new reference to an image that has already been "
                       "scanned. Enter the information and hit 'Update' button to add the record.",
                       "Add reference only!"))
                return;
            // Saved before ClearInput empties the boxes. Heat and part start blank, while the
            // other five carry over from the entry that was shown. SetData leaves the remembered
            // date alone when nothing is shown, so an untouched date still resolves to the exact
            // one.
            QLineEdit* kept[] = {txtCurPO, txtCurVend, txtCurMfg, txtCurImgNum, txtCurDate};
            QStringList texts;
            for (QLineEdit* box : kept)
                texts << box->text();
            ClearInput();
            ChangeOn();
            for (int i = 0; i < 5; ++i)
                kept[i]->setText(texts[i]);
            setEntryEditable(txtCurImgNum, true);
            cmdAddCur->setText("&Update");
            txtCurHeat->setFocus();
            return;
        }
        const qint32 image = mdlCommon::ToInt32(txtCurImgNum->text());
        if (const mdlDataAccess::ImageRead read = mdlDataAccess::ReadImage(image, false); !read) {
            // Added to a document another job is deleting, the entry would go with it, or stay
            // without it: the number stays typed, for a later try.
            if (read.refused()) {
                tell(read.busyText() + ".", "Error", ui::vbExclamation);
                return;
            }
            // OK leaves the layout open with everything typed; Cancel goes through endAdd. The
            // date check below works the same way.
            if (!askOk("Warning! This image number is not on file. Hit 'OK' to re-enter the Image Number or 'Cancel' to "
                       "end without adding.",
                       "Image Number Not on File!"))
                endAdd();
            return;
        }
        if (!entryDate(txtCurDate->text())) {
            if (!askOk("Warning! The date is invalid. Hit 'OK' to re-enter the Date or 'Cancel' to end without adding.",
                       "Invalid Date!"))
                endAdd();
            return;
        }
        fillInfoFromTexts();
        dtvInfo.ImageNo = image;
        if (!mdlDataAccess::AddInfo(true, false))
            tell("Record could not be added:\r\n" + dtvInfo.ErrDescription, "Error");
        endAdd();
    });
}

void frmFind::cmdDelCur_Click()
{
    mdlCommon::Procedure p("cmdDelCur_Click", {objectName()});
    p.run([&] {
        if (!askOk("Warning! This will only remove this reference to this image and will not remove the image itself. "
                   "This should only be used to remove an invalid reference to an image that has other valid "
                   "references.",
                   "Remove reference only!", ui::vbExclamation))
            return;
        // The entry to remove is taken from the row as read, so it is named by its stored values
        // and not by display text.
        fillInfoFromTags();
        switch (mdlDataAccess::RemoveInfo(false)) {
        case mdlDataAccess::RemoveInfoResult::OnlyEntry:
            tell("Error! This reference is the only reference for this image. If you remove it you will no longer have "
                 "access to this image. Use the 'Change' button to change the values, or the 'Delete' button to remove "
                 "the image and the reference.",
                 "Can't remove only reference!");
            break;
        case mdlDataAccess::RemoveInfoResult::Stale:
            tell("Record could not be removed:\r\nAnother workstation has changed or removed this entry since it "
                 "was shown. Nothing was removed; the entries are shown as they are now.",
                 "Error");
            break;
        case mdlDataAccess::RemoveInfoResult::Failed:
            tell("Record could not be deleted", "Error");
            break;
        case mdlDataAccess::RemoveInfoResult::Removed:
            break;
        }
        // Runs after every outcome, so the list reflects the table even when nothing was removed.
        // It searches with what the criteria boxes hold now and returns to the first entry, unlike
        // reloadFound, which keeps the position.
        cmdFind_Click();
    });
}

// Only the window's name is passed on. Which documents it covers follows from g.FindCriteria as
// the last search set it, not from the entry shown or from criteria typed since.
void frmFind::cmdDelete_Click()
{
    mdlCommon::Procedure p("cmdDelete_Click", {objectName()});
    p.run([&] { openByName("frmDelete"); });
}

void frmFind::cmdMove_Click()
{
    mdlCommon::Procedure p("cmdMove_Click", {objectName()});
    p.run([&] { openByName("frmMove"); });
}

void frmFind::cmdExport_Click()
{
    mdlCommon::Procedure p("cmdExport_Click", {objectName()});
    p.run([&] { openByName("frmExport"); });
}
