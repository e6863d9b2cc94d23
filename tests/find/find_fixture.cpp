#include "tests/find/find_fixture.h"
#include "find/frm_ascii.h"
#include "find/frm_find.h"
#include "find/frm_list.h"
#include "find/frm_select.h"
#include "common/form_registry.h"
#include "common/process_state.h"
#include "common/site_folders.h"
#include "database/connection.h"
#include "platform/image/image_document.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {
// prepare() registers and TearDown() unregisters from this one list, so a name added here is
// covered by both.
const char* const kStandIns[] = {"frmView", "frmPrint", "frmFax", "frmEmail", "frmRescn",
                                 "frmDelete", "frmMove", "frmExport", "frmSelectAll"};
}

StandIn::StandIn(const QString& name)
{
    setObjectName(name);
    // An accepted close() deletes the widget, so a raw pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
}

void StandIn::PrintOne(const QString& sizeCode, QWidget* statusBox)
{
    log() << objectName() + " PrintOne '" + sizeCode + "' " + (statusBox ? statusBox->objectName() : "-");
}

QStringList& StandIn::log()
{
    // Entries outlive the test that wrote them, which is why prepare() clears the list.
    static QStringList entries;
    return entries;
}

void FindTest::prepare()
{
    // A workstation with the regional settings of the United States.
    m_locale = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    g.IniFile = m_inst.path("Quorva.ini");
    g.TempDir = m_inst.path("temp");
    QDir().mkpath(g.TempDir);
    g.FrameHeightAllowance = 600;
    StandIn::log().clear();
    for (const char* name : kStandIns)
        mdlCommon::RegisterForm(name, [name] {
            auto* w = new StandIn(QString::fromLatin1(name));
            // Logged at creation, so the entry holds the image path that was current when the
            // window was asked for.
            StandIn::log() << QString::fromLatin1(name) + " " + g.CurImagePath;
            return w;
        });
    find::RegisterForms(m_frame);
}

void FindTest::TearDown()
{
    // m_find is a QPointer: if the window has already been deleted it is null, and the delete does
    // nothing.
    delete m_find.data();
    delete frmSelect::loaded();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<StandIn*>(w) || qobject_cast<frmSelect*>(w))
            delete w;
    for (const char* name : kStandIns)
        mdlCommon::UnregisterForm(name);
    mdlCommon::UnregisterForm("frmFind");
    mdlCommon::UnregisterForm("frmSelect");
    QLocale::setDefault(m_locale);
    SchemaTest::TearDown();
}

void FindTest::addDocument(qint32 image, const QStringList& entries, const QString& path, const QString& volume,
                           const QString& type)
{
    exec("INSERT INTO [Images] ([Image #], [Path], [Volume ID], [Entry Date], [Size], [Type]) "
         "VALUES (?, ?, ?, '2014-05-01 00:00:00', 'G', ?)", {image, path, volume, type});
    // The site keeps its documents in the folders its rows name: its server settings list them.
    if (g.ServerIniFile.isEmpty())
        g.ServerIniFile = m_inst.path("server.ini");
    // A blank path lists no folder, but the row above is still inserted with it.
    if (!path.trimmed().isEmpty())
        EXPECT_TRUE(mdlCommon::AddSiteFolder(path));
    for (const QString& e : entries) {
        // All six fields must be present, since they are read by index; a blank one is written as
        // " ", as in "H|P1| |V|M|2014-05-01 00:00:00".
        const QStringList f = e.split('|');
        addEntry(f[0], f[1], f[2], f[3], f[4], f[5], image);
    }
}

frmFind* FindTest::openFind()
{
    m_find = qobject_cast<frmFind*>(mdlCommon::CreateForm("frmFind"));
    m_find->show();
    return m_find;
}

void FindTest::search(frmFind* f, const QList<std::pair<const char*, QString>>& criteria)
{
    for (QLineEdit* box : {f->txtHeat, f->txtPart, f->txtPO, f->txtVend, f->txtMfg, f->txtImgNum, f->txtPath,
                           f->txtFrom, f->txtTo})
        box->clear();
    // The names are object names of the line edits; one that matches no child gives a null pointer
    // here.
    for (const auto& [name, text] : criteria)
        f->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
    QTest::mouseClick(f->cmdFind, Qt::LeftButton);
}

QStringList FindTest::browse(frmFind* f)
{
    QStringList shown;
    if (f->LastRow() < 0)
        return shown;
    f->cmdFirst_Click();
    // The entry is read before the button is tested, so the last one is included: three entries
    // take three reads and two presses.
    for (;;) {
        shown << f->txtCurHeat->text() + "/" + f->txtCurPart->text();
        if (!f->cmdNext->isEnabled())
            break;
        QTest::mouseClick(f->cmdNext, Qt::LeftButton);
    }
    return shown;
}

void MakeTiff(const QString& path, int pages)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    img::ImageDocument d;
    for (int i = 0; i < pages; ++i) {
        ASSERT_TRUE(d.newImage(400, 300).ok());
        // The first page starts the file and later ones are appended: three pages give false,
        // true, true.
        d.setAppendImage(i > 0);
        ASSERT_TRUE(d.saveAs(path).ok());
    }
}

void FindTest::whileAnotherWorkstationHolds(qint32 image, const std::function<void()>& body)
{
    g.ConnectionTimeout = 1;
    mdlDataAccess::SetConnection();
    ASSERT_TRUE(mdlDataAccess::OpenSideConnection("other-workstation", false));
    {
        // The inner block destroys this query before the side connection is closed; Qt wants no
        // query left on a connection being removed.
        QSqlQuery other(QSqlDatabase::database("other-workstation", false));
        // BEGIN IMMEDIATE takes SQLite's write lock at once, while BEGIN on PostgreSQL locks no
        // row, hence the SELECT ... FOR UPDATE below.
        ASSERT_TRUE(other.exec(postgres() ? "BEGIN" : "BEGIN IMMEDIATE"));
        if (postgres()) {
            ASSERT_TRUE(other.exec(QString("SELECT \"Image #\" FROM \"Images\" WHERE \"Image #\" = %1 FOR UPDATE")
                                       .arg(image)));
        }
        body();
        other.exec("ROLLBACK");
    }
    mdlDataAccess::CloseSideConnection("other-workstation");
}

QString ListingPdfText(report::ReportControl& rpt, const QString& pdf)
{
    rpt.Destination = report::ToFile;
    rpt.PrintFileType = report::PdfFile;
    rpt.PrintFileName = pdf;
    const report::ReportResult r = rpt.Action(1);
    EXPECT_TRUE(r.ok) << r.description.toStdString();
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    // If pdftotext cannot be started, the output and so the returned text are empty.
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

void CloseListingWindows()
{
    QList<QPointer<QWidget>> open;   // a preview goes with its listing window
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QPrintPreviewDialog") || qobject_cast<frmList*>(w) || qobject_cast<frmAscii*>(w))
            open << w;
    // Where an earlier delete took a preview along, its QPointer is null by now; a raw pointer
    // would be deleted twice.
    for (const QPointer<QWidget>& w : open)
        delete w.data();
}
