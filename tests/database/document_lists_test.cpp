// Document lists for the windows that act on every document found, and the removal of a
// document's files.

#include "tests/database/database_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "database/data_access.h"
#include "common/dates.h"
#include "common/process_state.h"
#include "common/settings_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QTableWidget>
#include <ctime>

using namespace mdlDataAccess;
using mdlCommon::Criteria;

namespace {

QStringList lines(const QListWidget& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text();
    return out;
}

QStringList headings(const QTableWidget& grid)
{
    QStringList out;
    for (int c = 0; c < grid.columnCount(); ++c)
        out << grid.horizontalHeaderItem(c)->text();
    return out;
}

QStringList row(const QTableWidget& grid, int r)
{
    QStringList out;
    for (int c = 0; c < grid.columnCount(); ++c)
        out << grid.item(r, c)->text();
    return out;
}

QString dateText(int month, int day, int hour = 0)
{
    // A nonzero hour brings 32 minutes and 15 seconds with it, so dateText(5, 1, 10) stands for
    // 2014-05-01 10:32:15, a time the cases store; hour 0 gives midnight.
    return mdlCommon::DateToText(QDateTime(QDate(2014, month, day), QTime(hour, hour ? 32 : 0, hour ? 15 : 0)));
}

} // namespace

class DocumentLists : public SchemaTest {
protected:
    void prepare() override
    {
        // PutIni in the delete case writes to this file, so the setting stays inside the temporary
        // installation.
        g.IniFile = m_inst.path("Quorva.ini");
        lstImages.setObjectName("lstImages");
        grdImages.setObjectName("grdImages");
    }
    // Hides the seven-value form of the base class, which therefore has to be called by its
    // qualified name. The vendor is fixed as Acme and the manufacturer as a blank, as the expected
    // grid rows show.
    void addEntry(const QString& heat, const QString& part, const QString& po, const QString& date, qint32 image)
    {
        SchemaTest::addEntry(heat, part, po, "Acme", " ", date, image);
    }
    // Criteria on the heat number alone: heats("H1") becomes the condition Info.[Heat #] = 'H1'
    // that the grid case looks for in LastSql.
    static Criteria heats(const QString& values)
    {
        Criteria c;
        QString column = "Info.Heat #", v = values;
        mdlCommon::AddToQry(c, column, v, false);
        return c;
    }

    QListWidget lstImages;
    QTableWidget grdImages;
};
QUORVA_BOTH_ENGINES(DocumentLists);

TEST_P(DocumentLists, OneLinePerDocumentAndOneGridRowPerEntry)
{
    addImage(12);
    addImage(1234567);
    addImage(40);
    addImage(7);                                          // no entries: in neither list
    // Document 12 gets its entries out of order. Its single line in the list is expected to carry
    // the date of order A, which was inserted second but is the earliest and also the first by
    // part and order number.
    addEntry("H1", "P2", "B", "2014-05-03 00:00:00", 12);
    addEntry("H1", "P1", "A", "2014-05-01 10:32:15", 12);
    addEntry("H1", "P1", "C", "2014-05-02 00:00:00", 12);
    addEntry("H2", "P9", " ", "2014-05-02 00:00:00", 1234567);
    addEntry("H1", "P0", " ", "2014-06-01 00:00:00", 40);
    addEntry("H1", "P0", " ", "2014-06-01 00:00:00", 99); // no Images row: in neither list

    // This item must be gone after the load: the list is replaced, not added to.
    lstImages.addItem("left over");
    lstImages.resize(300, 200);
    lstImages.show();
    // The view lays out its old row before the load, so the itemAt checks further down would catch
    // positions left over from the earlier contents.
    QCoreApplication::processEvents();
    LoadImages(&lstImages, Criteria(), false);
    QCoreApplication::processEvents();
    EXPECT_EQ(lines(lstImages), (QStringList{"000000012 " + dateText(5, 1, 10), "000000040 " + dateText(6, 1),
                                             "001234567 " + dateText(5, 2)}));
    // The current number ends up as that of the last line loaded; after the grid load below it is
    // 12, the document of the grid's last row.
    EXPECT_EQ(g.CurImageNum, 1234567);
    // The last argument decides whether the connection stays open: false here leaves it closed,
    // true in the grid load below leaves it open.
    EXPECT_FALSE(ConnectionOpen());
    // The view on the screen shows the rows the list now holds, each where it is drawn.
    for (int i = 0; i < lstImages.count(); ++i)
        EXPECT_EQ(lstImages.itemAt(lstImages.visualItemRect(lstImages.item(i)).center()), lstImages.item(i));
    lstImages.hide();

    g.POShort = "Order No";
    LoadImageGrid(&grdImages, heats("H1"), true);
    EXPECT_TRUE(ConnectionOpen());
    EXPECT_EQ(headings(grdImages),
              (QStringList{"Heat #", "Part #", "Order No", "Vendor", "Mfg", "Image #", "Entry Date"}));
    // Four of the six entries qualify: H2 fails the criteria and image 99 has no Images row. Part
    // P0 of document 40 sorts ahead of the three entries of document 12.
    ASSERT_EQ(grdImages.rowCount(), 4);
    EXPECT_EQ(row(grdImages, 0), (QStringList{"H1", "P0", " ", "Acme", " ", "000000040", dateText(6, 1)}));
    EXPECT_EQ(row(grdImages, 1), (QStringList{"H1", "P1", "A", "Acme", " ", "000000012", dateText(5, 1, 10)}));
    EXPECT_EQ(row(grdImages, 2), (QStringList{"H1", "P1", "C", "Acme", " ", "000000012", dateText(5, 2)}));
    EXPECT_EQ(row(grdImages, 3), (QStringList{"H1", "P2", "B", "Acme", " ", "000000012", dateText(5, 3)}));
    EXPECT_EQ(g.CurImageNum, 12);
    EXPECT_TRUE(LastSql().endsWith("Where Images.[Image #] = Info.[Image #] AND  Info.[Heat #] = 'H1' "
                                   "Order By Info.[Heat #], Info.[Part #], Info.[P/O #]"))
        << LastSql().toStdString();

    // Nothing found: an empty list, the heading alone, CurImageNum as it was.
    g.POShort = "";
    // With POShort empty the heading falls back to "P/O #", while a VendShort that is set replaces
    // "Vendor".
    g.VendShort = "Supplier";
    LoadImages(&lstImages, heats("none"), false);
    LoadImageGrid(&grdImages, heats("none"), false);
    EXPECT_EQ(lstImages.count(), 0);
    EXPECT_EQ(grdImages.rowCount(), 0);
    EXPECT_EQ(headings(grdImages), (QStringList{"Heat #", "Part #", "P/O #", "Supplier", "Mfg", "Image #", "Entry Date"}));
    EXPECT_EQ(g.CurImageNum, 12);
}

TEST_P(DocumentLists, RowDatesReadAsTheLocalDateTimeDoesAroundClockChanges)
{
    // A zone that skips an hour in spring and repeats one in autumn: a time stored in the skipped
    // hour is no local date-time and shows no date; the other times of those days show as stored.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    ::tzset();
    // In New York the clock went from 02:00 to 03:00 on 9 March 2014, so 02:30 did not exist that
    // day; on 2 November 01:30 came twice.
    const QStringList stored{"2014-03-09 02:30:00", "2014-03-09 00:00:00", "2014-03-09 12:00:00",
                             "2014-11-02 01:30:00", "2014-05-01 10:32:15", "2014-05-02 00:00:00"};
    QStringList expected;
    for (int i = 0; i < stored.size(); ++i) {
        // Numbers run from 1 to 6 with one entry each, so the list's number order is also the
        // order of the stored times.
        addImage(i + 1);
        addEntry("H1", "P" + QString::number(i), " ", stored[i], i + 1);
        // Qt's own verdict, taken while the zone is in force, sets the expectation: an invalid
        // date-time leaves the number and a space with no date after them.
        const QDateTime date = QDateTime::fromString(stored[i], "yyyy-MM-dd HH:mm:ss");
        expected << ImageNumberText(i + 1) + " " + (date.isValid() ? mdlCommon::DateToText(date) : QString());
    }
    LoadImages(&lstImages, Criteria(), false);
    const QStringList shown = lines(lstImages);
    // The zone belongs to the whole process and is put back before the comparison. A null array
    // means TZ was unset, which differs from being set to an empty text.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    ::tzset();
    EXPECT_EQ(shown, expected);
}

TEST_P(DocumentLists, DeleteFileRemovesTheDocumentAndItsOriginalOnly)
{
    const QString folder = m_inst.path("Data/2014_05");
    QDir().mkpath(folder);
    mdlCommon::PutIni(g.IniFile, "Info", "DataDir", m_inst.path("Data/"));   // the month's folder is the site's
    // Deleting document 42 of type P must take TR000042.PDF and OR000042.PDF. The rest differ from
    // those in one respect each: the OT prefix, the TIF extension or the number.
    for (const char* name : {"TR000042.PDF", "OR000042.PDF", "OT000042.PDF", "TR000042.TIF", "TR000043.PDF",
                             "TR000044.TIF"})
        m_inst.writeFile(QString("Data/2014_05/") + name, "x");
    addImage(42, folder, "P");
    addImage(44, folder, "4");

    mdlCommon::DeleteFile(42);
    EXPECT_EQ(g.CurImageDir, folder);
    EXPECT_EQ(g.CurImageName, "TR000042.PDF");
    EXPECT_EQ(g.CurImagePath, folder + "/TR000042.PDF");
    EXPECT_TRUE(ConnectionOpen());   // for the deletion of the rows that follows
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{"OT000042.PDF", "TR000042.TIF", "TR000043.PDF", "TR000044.TIF"}));

    // Without an original copy, or with the file already gone: passed over without a word.
    mdlCommon::DeleteFile(44);
    // The Images row of 44 is still there, so this second call finds the document but no longer
    // its file.
    mdlCommon::DeleteFile(44);
    EXPECT_FALSE(QFile::exists(folder + "/TR000044.TIF"));

    // Without an Images row nothing is touched and the current document stays.
    mdlCommon::DeleteFile(43);
    // The file of 43 exists, but without a row there is no folder or type to find it by, and the
    // current path remains that of 44.
    EXPECT_TRUE(QFile::exists(folder + "/TR000043.PDF"));
    EXPECT_EQ(g.CurImagePath, folder + "/TR000044.TIF");

    // A blank folder names no place: nothing where the program happens to run is touched.
    addImage(45, " ", "4");
    // The folder here is named by a single space. With the current directory set to its parent, a
    // path built from the blank folder would resolve to exactly this file.
    m_inst.writeFile("Data/2014_05/ /TR000045.TIF", "x");
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(folder);
    mdlCommon::DeleteFile(45);
    QDir::setCurrent(cwd);
    EXPECT_TRUE(QFile::exists(folder + "/ /TR000045.TIF"));
    CloseConnection();
}

TEST_P(DocumentLists, RowsKeepTheWholeImageNumber)
{
    // 1234567890 and 234567890 share their last nine digits, so cutting a number to nine digits
    // would confuse them; 2147483647 is the largest qint32.
    for (qint32 n : {1234567890, 234567890, 2147483647, 5}) {
        addImage(n);
        addEntry("H" + QString::number(n), "P1", " ", "2014-05-01 00:00:00", n);
    }
    // Sorting must go by number: as text, 1234567890 would come before 234567890.
    lstImages.setSortingEnabled(true);
    LoadImages(&lstImages, Criteria(), false);
    EXPECT_EQ(lines(lstImages), (QStringList{"000000005 " + dateText(5, 1), "234567890 " + dateText(5, 1),
                                             "1234567890 " + dateText(5, 1), "2147483647 " + dateText(5, 1)}));
    QList<qint32> kept;
    for (int i = 0; i < lstImages.count(); ++i)
        kept << ListedImageNumber(lstImages.item(i));
    EXPECT_EQ(kept, (QList<qint32>{5, 234567890, 1234567890, 2147483647}));

    LoadImageGrid(&grdImages, heats("H1234567890"), false);
    ASSERT_EQ(grdImages.rowCount(), 1);
    EXPECT_EQ(grdImages.item(0, 5)->text(), "1234567890");
    // Reads the grid row back into a record, which must give the full ten-digit number and the
    // blank order number as stored.
    const InfoRec entry = GridEntry(&grdImages, 0);
    EXPECT_EQ(entry.ImageNo, 1234567890);
    EXPECT_EQ(entry.Heat, "H1234567890");
    EXPECT_EQ(entry.PO, " ");
    EXPECT_EQ(entry.EntryDate, QDateTime(QDate(2014, 5, 1), QTime(0, 0)));
}
