// The Find window reads its entries again after changes: those the other windows of this program
// make, and a Change refused because another workstation changed the entry first.

#include "find/frm_find.h"
#include "common/error_frame.h"
#include "database/connection.h"
#include "database/info_changes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using mdlDataAccess::InfoRec;

namespace {

// The same stored entry, as the database compares its identity (letter case ignored).
bool sameIdentity(const InfoRec& a, const InfoRec& b)
{
    auto same = [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) == 0; };
    return a.ImageNo == b.ImageNo && same(a.Heat, b.Heat) && same(a.Part, b.Part) && same(a.PO, b.PO) &&
           same(a.Mfg, b.Mfg);
}

} // namespace

void frmFind::documentChanged(qint32 imageNumber)
{
    m_changedImages.insert(imageNumber);
    if (!txtCurHeat->isEnabled())   // not while an entry is being edited
        applyChanges();
}

void frmFind::fieldReplaced(const QString& fieldName, const QList<mdlDataAccess::ValuePair>& pairs)
{
    m_replacedFields.append({fieldName, pairs});
    if (!txtCurHeat->isEnabled())
        applyChanges();
}

void frmFind::applyChanges()
{
    if (m_lastRow < 0) {
        m_changedImages.clear();
        m_replacedFields.clear();
        return;
    }
    mdlCommon::Procedure p("applyChanges", {objectName()});
    p.run([&] {
        // A mass update changed the values the found entries are known by: they follow it first.
        for (const auto& [field, pairs] : std::as_const(m_replacedFields))
            for (qint32 i = 0; i <= m_lastRow; ++i)
                if (mdlDataAccess::ApplyPairs(field, pairs, m_foundRows[i]))
                    m_changedImages.insert(m_foundRows[i].ImageNo);
        m_replacedFields.clear();
        if (m_changedImages.isEmpty())
            return;
        const QSet<qint32> changed = std::exchange(m_changedImages, {});
        // The connection stays as a run that is going on keeps it.
        const bool wasOpen = mdlDataAccess::ConnectionOpen();
        qint32 gone = 0;
        for (qint32 i = 0; i <= m_lastRow; ++i) {
            if (!changed.contains(m_foundRows[i].ImageNo))
                continue;
            if (const auto now = mdlDataAccess::ReadInfo(m_foundRows[i], true)) {
                m_foundRows[i] = *now;
                continue;
            }
            // No longer stored: it leaves the found set.
            m_foundRows.removeAt(i);
            if (i < m_currentRow)
                --m_currentRow;
            --m_lastRow;
            --i;
            ++gone;
        }
        if (!wasOpen)
            mdlDataAccess::CloseConnection();
        if (gone > 0) {
            m_foundCount = std::max(m_foundCount - gone, 0);
            if (m_lastRow < 0) {
                setResultButtons(false);
                lblResults->setText("None found!");
            } else {
                lblResults->setText(QString("%1 found %2 shown").arg(m_foundCount).arg(m_lastRow + 1));
            }
        }
        if (!txtCurHeat->isEnabled())
            SetData();
    });
}

void frmFind::reloadFound(const InfoRec& shown)
{
    mdlCommon::Procedure p("reloadFound", {objectName()});
    p.run([&] {
        if (!loadFound(m_criteria)) {
            ClearInput();
            lblResults->setText("None found!");
            return;
        }
        setResultButtons(true);
        qint32 row = -1;
        for (qint32 i = 0; i <= m_lastRow && row < 0; ++i)
            if (sameIdentity(m_foundRows[i], shown))
                row = i;
        for (qint32 i = 0; i <= m_lastRow && row < 0; ++i)
            if (m_foundRows[i].ImageNo == shown.ImageNo)
                row = i;
        if (row >= 0)
            m_currentRow = row;
        SetData();
    });
}
