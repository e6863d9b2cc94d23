/*
 * Puts a find case on a known footing and gives it documents to act on. prepare() runs on top of
 * FindTest's own and empties the search held in the shared g; TearDown() removes leftover windows
 * and the step hook before FindTest's. addStoredDocument writes rows and TIFF files, and imageRow,
 * entryCount and filesIn read back what an operation left.
 */
#include "tests/find/found_set_fixture.h"
#include "find/frm_select_all.h"
#include "common/form_registry.h"
#include "common/long_run.h"
#include "common/process_state.h"

#include <QApplication>
#include <QDir>
#include <QFile>

void FoundSetTest::prepare()
{
    FindTest::prepare();
    find::RegisterFoundSetForms(m_frame);
    g.FindCriteria = {};
    g.FindQuery.clear();
    g.DataDir = m_inst.path("Data");
    QDir().mkpath(g.DataDir);
}

void FoundSetTest::TearDown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("find::FoundSetWindow") || qobject_cast<frmSelectAll*>(w)) {
            // The delete below ends the window, so a close along the way must not schedule a
            // second deletion.
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            delete w;
        }
    LongRun::stepHook() = nullptr;
    FindTest::TearDown();
}

// Six is a least width, not a cut: 42 gives TR000042.TIF and 1234567890 gives TR1234567890.TIF.
QString FoundSetTest::trName(qint32 image, const QString& ext) { return QString("TR%1.%2").arg(image, 6, 10, QChar('0')).arg(ext); }

QString FoundSetTest::orName(qint32 image, const QString& ext) { return QString("OR%1.%2").arg(image, 6, 10, QChar('0')).arg(ext); }

void FoundSetTest::addStoredDocument(qint32 image, const QString& folder, int entries, bool original, int pages)
{
    QStringList rows;
    // Entry i is dated May 10 + i, so entry 1 is of the 11th; at most 21 entries keep to real
    // days.
    for (int i = 1; i <= entries; ++i)
        rows << QString("H%1-%2|P%1-%2|PO%1|V|M|2014-05-%3 10:00:00").arg(image).arg(i).arg(10 + i, 2, 10, QChar('0'));
    addDocument(image, rows, folder, " ");
    refold();
    MakeTiff(folder + "/" + trName(image), pages);
    if (original)
        MakeTiff(folder + "/" + orName(image), pages);
}

QString FoundSetTest::imageRow(qint32 image)
{
    const auto r = rows("SELECT [Path], [Volume ID], [Type] FROM [Images] WHERE [Image #] = ?", {image});
    if (r.isEmpty())
        return "-";
    return r[0][0].toString() + "|" + r[0][1].toString().trimmed() + "|" + r[0][2].toString();
}

qint64 FoundSetTest::entryCount(qint32 image)
{
    return rows("SELECT COUNT(*) FROM [Info] WHERE [Image #] = ?", {image}).value(0).value(0).toLongLong();
}

void FoundSetTest::refuse(const QString& operation, const QString& table, qint32 image)
{
    // One refusal per operation and table in a database: a second would meet the same trigger
    // name.
    const QString name = "refuse_" + operation.toLower() + "_" + table.toLower();
    if (postgres()) {
        // A BEFORE trigger must return a row for the change to go ahead. In a DELETE, NEW is null,
        // which would silently skip the rows of other images too.
        const QString row = operation == "DELETE" ? "OLD" : "NEW";
        exec(QString("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF OLD.\"Image #\" = %2 THEN "
                     "RAISE EXCEPTION 'refused'; END IF; RETURN %3; END $$")
                 .arg(name)
                 .arg(image)
                 .arg(row));
        exec(QString("CREATE TRIGGER %1 BEFORE %2 ON [%3] FOR EACH ROW EXECUTE FUNCTION %1()").arg(name, operation, table));
    } else {
        exec(QString("CREATE TRIGGER %1 BEFORE %2 ON [%3] WHEN old.[Image #] = %4 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                 .arg(name, operation, table)
                 .arg(image));
    }
}

QStringList FoundSetTest::filesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // but for the lock files appends keep for the next append (gone with their holder)
    names.removeIf([](const QString& name) { return name.startsWith(".quorva~") && name.endsWith("~lock"); });
    names.sort();
    return names;
}

void FoundSetTest::settle()
{
    // processEvents alone can leave deletions posted outside a running event loop pending, so they
    // are sent explicitly first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}
