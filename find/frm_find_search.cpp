// The Find window's search, the shown entry and browsing, and the choosers it opens.

#include "find/frm_find.h"
#include "find/frm_select.h"
#include "common/criteria.h"
#include "common/dates.h"
#include "common/error_frame.h"
#include "common/form_registry.h"
#include "common/form_routines.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "database/connection.h"
#include "database/info_entries.h"
#include "database/info_lists.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using mdlDataAccess::InfoRec;

namespace {

// The criteria boxes in the order their conditions are written, with the column each names.
struct SearchField {
    QLineEdit* const frmFind::*box;
    const char* column;
    bool numeric;
};
constexpr SearchField kFields[] = {
    {&frmFind::txtHeat, "Info.Heat #", false},     {&frmFind::txtPart, "Info.Part #", false},
    {&frmFind::txtPO, "Info.P/O #", false},        {&frmFind::txtVend, "Info.Vend Name", false},
    {&frmFind::txtMfg, "Info.Mfg Name", false},    {&frmFind::txtImgNum, "Info.Image #", true},
    {&frmFind::txtPath, "Images.Path", false},
};

void showValue(QLineEdit* box, const QString& value)
{
    box->setText(value);
    box->setCursorPosition(0);
    mdlCommon::SetTag(box, value);
}

} // namespace

void frmFind::ClearInput()
{
    mdlCommon::Procedure p("ClearInput", {objectName()});
    p.run([&] {
        m_lastRow = -1;
        SetData();
        setResultButtons(false);
        lblResults->setText("");
    });
}

void frmFind::setResultButtons(bool enabled)
{
    for (QPushButton* b : {cmdChange, cmdSelect, cmdSelectAll, cmdDelete, cmdMove, cmdExport, cmdDelCur})
        b->setEnabled(enabled);
}

// A date box holds a date typed in the regional order (or yyyy-mm-dd), shown back as the regional
// short date when the search starts from it; any other text stops the search.
bool frmFind::searchDates(QDate& from, QDate& to)
{
    for (auto [box, date] : {std::pair{txtFrom, &from}, std::pair{txtTo, &to}}) {
        QString text = box->text();
        *date = QDate();
        if (text.isEmpty())
            continue;
        if (!mdlQuorva::CheckDate(text)) {
            box->setFocus();
            return false;
        }
        *date = mdlCommon::TextToDate(text)->date();
        box->setText(text);
    }
    return true;
}

void frmFind::cmdFind_Click()
{
    mdlCommon::Procedure p("cmdFind_Click", {objectName()});
    // The boxes of the shown entry are written once, when the search is over: emptying them
    // first and filling them again would lay out every text twice, and nothing is drawn in
    // between. Whatever stops the search, they end empty or showing the first entry found.
    bool shown = false;
    p.run([&] {
        m_lastRow = -1;
        setResultButtons(false);
        for (QPushButton* b : {cmdFirst, cmdPrevious, cmdNext, cmdLast})
            b->setEnabled(false);
        lblResults->setText("");
        // A date that cannot be read is refused with a box, behind which the boxes stand empty.
        for (QLineEdit* box : {txtFrom, txtTo}) {
            if (!shown && !box->text().isEmpty() && !mdlCommon::TextToDate(box->text())) {
                SetData();
                shown = true;
            }
        }
        QDate from, to;
        if (!searchDates(from, to)) {
            lblResults->setText("None found!");
            SetData();
            shown = true;
            return;
        }
        mdlCommon::Criteria criteria;
        const bool assumeWild = mdlCommon::AssumeWild();   // the settings file read once per search
        // Values typed longer than their columns compare as the inserts stored them: cut.
        bool sizesAsked = false;
        for (const SearchField& f : kFields) {
            QString column = QString::fromLatin1(f.column);
            QString values = (this->*f.box)->text();
            const int stored = mdlDataAccess::InfoTextColumn(column);
            if (stored >= 0 && !values.isEmpty() && !sizesAsked) {
                mdlDataAccess::ReadInfoFieldLengths();   // a failure is told by the search itself
                sizesAsked = true;
            }
            mdlCommon::AddToQry(criteria, column, values, f.numeric, assumeWild, mdlDataAccess::InfoColumnSize(stored));
        }
        criteria.addEntryDate(mdlCommon::DateBound::From, from);
        criteria.addEntryDate(mdlCommon::DateBound::To, to);
        g.FindCriteria = criteria;
        g.FindQuery = criteria.query();

        if (!loadFound(criteria)) {
            SetData();
            shown = true;
            mdlCommon::MsgBox("No records match this selection criteria", ui::vbCritical | ui::vbOKOnly, "Bad Search");
            lblResults->setText("None found!");
        } else {
            m_currentRow = 0;
            setResultButtons(true);
            cmdAddCur->setEnabled(true);
            cmdSelect->setFocus();
        }
        SetData();
        shown = true;
    });
    if (!shown)
        SetData();
}

bool frmFind::loadFound(const mdlCommon::Criteria& criteria)
{
    m_criteria = criteria;
    m_changedImages.clear();
    m_replacedFields.clear();
    m_foundRows = QList<InfoRec>(qsizetype(m_recordLimit) + 1);
    m_foundCount = 0;
    m_lastRow = mdlDataAccess::LoadInfo(criteria, m_foundRows, m_foundCount, false);
    if (m_lastRow == -1)
        return false;
    lblResults->setText(QString("%1 found %2 shown").arg(m_foundCount).arg(m_lastRow + 1));
    return true;
}

void frmFind::SetData()
{
    mdlCommon::Procedure p("SetData", {objectName()});
    p.run([&] {
        for (QPushButton* b : {cmdFirst, cmdPrevious, cmdNext, cmdLast})
            b->setEnabled(false);
        if (m_lastRow == -1) {
            for (QLineEdit* box : entryBoxes())
                showValue(box, "");
            return;
        }
        m_currentRow = std::clamp(m_currentRow, 0, m_lastRow);
        cmdNext->setEnabled(m_currentRow < m_lastRow);
        cmdLast->setEnabled(m_currentRow < m_lastRow);
        cmdFirst->setEnabled(m_currentRow > 0);
        cmdPrevious->setEnabled(m_currentRow > 0);
        const InfoRec& r = m_foundRows.at(m_currentRow);
        showValue(txtCurHeat, r.Heat);
        showValue(txtCurPart, r.Part);
        showValue(txtCurPO, r.PO);
        showValue(txtCurVend, r.Vend);
        showValue(txtCurMfg, r.Mfg);
        showValue(txtCurImgNum, QString::number(r.ImageNo));
        showValue(txtCurPath, r.Path);
        m_shownDate = r.EntryDate;
        m_shownDateText = mdlCommon::DateToText(r.EntryDate);
        showValue(txtCurDate, m_shownDateText);
    });
}

void frmFind::cmdFirst_Click()
{
    m_currentRow = 0;
    SetData();
    cmdSelect->setFocus();
}

void frmFind::cmdPrevious_Click()
{
    --m_currentRow;
    SetData();
    cmdSelect->setFocus();
}

void frmFind::cmdNext_Click()
{
    ++m_currentRow;
    SetData();
    cmdSelect->setFocus();
}

void frmFind::cmdLast_Click()
{
    m_currentRow = m_lastRow;
    SetData();
    cmdSelect->setFocus();
}

void frmFind::cmdSelect_Click()
{
    mdlCommon::Procedure p("cmdSelect_Click", {objectName()});
    p.run([&] {
        if (txtCurImgNum->text().isEmpty())
            return;
        g.CurImageNum = m_lastRow >= 0 ? m_foundRows.at(m_currentRow).ImageNo : mdlCommon::ToInt32(txtCurImgNum->text());
        g.CallingForm = this;
        txtHeat->setFocus();
        QWidget* chooser = mdlCommon::CreateForm("frmSelect");
        if (!chooser)
            throw RunError(rt::NoSuchMember, "No window named frmSelect");
        if (auto* select = qobject_cast<frmSelect*>(chooser))
            select->Present();
        else
            chooser->show();
    });
}

void frmFind::cmdSelectAll_Click()
{
    mdlCommon::Procedure p("cmdSelectAll_Click", {objectName()});
    p.run([&] {
        g.CallingForm = this;
        txtHeat->setFocus();
        openByName("frmSelectAll");
    });
}

// A window of another subsystem, opened modeless by its name; it reads what it needs from the
// process-wide state when it loads.
void frmFind::openByName(const QString& formName)
{
    QWidget* form = mdlCommon::CreateForm(formName);
    if (!form)
        throw RunError(rt::NoSuchMember, "No window named " + formName);
    form->show();
}
