// Document lists.

#include "database/document_lists.h"
#include "database/connection.h"
#include "database/criteria_sql.h"
#include "database/listing.h"
#include "database/sql.h"
#include "common/dates.h"
#include "common/process_state.h"

#include <QListWidget>
#include <QTableWidget>

namespace mdlDataAccess {

namespace {

const char* const kJoin = "Images.[Image #] = Info.[Image #]";

QString nineDigits(qint32 imageNumber) { return QString::number(qint64(imageNumber) + 1000000000).right(9); }

// " WHERE <join> AND <condition>" and the criteria text in the system's form.
QString where(const mdlCommon::Criteria& criteria, QVariantList& values)
{
    const QString condition = CriteriaCondition(criteria, values);
    return QString(" WHERE ") + kJoin + (condition.isEmpty() ? "" : " AND " + condition);
}

QString shownWhere(const mdlCommon::Criteria& criteria)
{
    const QString text = criteria.query();
    return QString("Where ") + kJoin + (text.isEmpty() ? "" : " AND " + text);
}

QString dateText(detail::ListedDates& dates, const QVariant& value)
{
    const QDateTime date = dates.read(value);
    return date.isValid() ? mdlCommon::DateToText(date) : QString("");
}

QString labelOr(const QString& label, const char* fallback) { return label.isEmpty() ? QString(fallback) : label; }

} // namespace

QString DocumentListRow(qint32 imageNumber, const QString& dateText) { return nineDigits(imageNumber) + " " + dateText; }

void LoadImages(QListWidget* lstTarget, const mdlCommon::Criteria& criteria, bool keepOpen)
{
    DbProcedure p("LoadImages", {lstTarget ? lstTarget->objectName() : QString()});
    p.run([&] {
        if (!lstTarget)
            throw RunError(rt::InvalidCall);
        OpenConnection();
        QVariantList values;
        const QString sql = "SELECT Info.[Image #], min(Info.[Entry Date]) FROM [Info], [Images]" +
                            where(criteria, values) + " GROUP BY Info.[Image #] ORDER BY Info.[Image #]";
        const QString shown = "Select Info.[Image #], min(Info.[Entry Date])From Info, Images " + shownWhere(criteria) +
                              " Group By Info.[Image #] Order By Info.[Image #]";
        detail::Listing listing(shown, sql, values);
        QSqlQuery& q = listing.query();
        lstTarget->clear();
        detail::ListedDates dates;
        while (q.next()) {
            g.CurImageNum = IntOf(q.value(0));
            lstTarget->addItem(DocumentListRow(g.CurImageNum, dateText(dates, q.value(1))));
        }
        q.finish();
        CloseConnectionUnless(keepOpen);
    });
}

void LoadImageGrid(QTableWidget* grdTarget, const mdlCommon::Criteria& criteria, bool keepOpen)
{
    DbProcedure p("LoadImageGrid", {grdTarget ? grdTarget->objectName() : QString()});
    p.run([&] {
        if (!grdTarget)
            throw RunError(rt::InvalidCall);
        OpenConnection();
        const QString columns = "Info.[Heat #], Info.[Part #], Info.[P/O #], Info.[Vend Name], Info.[Mfg Name], "
                                "Info.[Image #], Info.[Entry Date]";
        QVariantList values;
        const QString sql = "SELECT " + columns + " FROM [Info], [Images]" + where(criteria, values) +
                            OrderBy({"Info.[Heat #]", "Info.[Part #]", "Info.[P/O #]"});
        const QString shown = "Select " + columns + " From Info, Images " + shownWhere(criteria) +
                              " Order By Info.[Heat #], Info.[Part #], Info.[P/O #]";
        detail::Listing listing(shown, sql, values);
        QSqlQuery& q = listing.query();
        grdTarget->clear();
        grdTarget->setRowCount(0);
        grdTarget->setColumnCount(7);
        grdTarget->setHorizontalHeaderLabels({"Heat #", "Part #", labelOr(g.POShort, "P/O #"),
                                              labelOr(g.VendShort, "Vendor"), labelOr(g.MfgShort, "Mfg"), "Image #",
                                              "Entry Date"});
        detail::ListedDates dates;
        while (q.next()) {
            g.CurImageNum = IntOf(q.value(5));
            const QStringList cells{TextOf(q.value(0)), TextOf(q.value(1)), TextOf(q.value(2)),
                                    TextOf(q.value(3)), TextOf(q.value(4)), nineDigits(g.CurImageNum),
                                    dateText(dates, q.value(6))};
            const int row = grdTarget->rowCount();
            grdTarget->insertRow(row);
            for (int c = 0; c < cells.size(); ++c)
                grdTarget->setItem(row, c, new QTableWidgetItem(cells[c]));
        }
        q.finish();
        CloseConnectionUnless(keepOpen);
    });
}

} // namespace mdlDataAccess
