/*
 * Builds the installation a rescan test runs on, opens the window under test and reads back from
 * disk and database what it left behind. SetUp loads the settings before it adds the Images row,
 * then makes image 7 current, because openWindow passes no number or path of its own. Windows get
 * their scanner through a factory that points back at the test's scripted source, so TearDown
 * removes the window first and the factory after it.
 */
#include "tests/capture/rescan_fixture.h"
#include "common/image_attributes.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/site_folders.h"
#include "database/config_loading.h"
#include "database/connection.h"
#include "database/images.h"
#include "database/records.h"
#include "tests/support/scripted_prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace {

// The window's scanner: it passes everything on to the test's scripted one.
class ForwardingSource : public scan::ScanSource {
public:
    // Holds a reference, not a copy: the factory's caller owns the forwarder, while the scripted
    // source stays a member of the test and must outlive it.
    explicit ForwardingSource(scan::ScriptedSource& to) : m_to(to) {}
    QStringList Sources() override { return m_to.Sources(); }
    void setCurrentSource(const QString& name) override { m_to.setCurrentSource(name); }
    QString CurrentSource() const override { return m_to.CurrentSource(); }
    scan::Negotiation NegotiateCapability(scan::Capability cap, const QVariant& value) override
    {
        return m_to.NegotiateCapability(cap, value);
    }
    void setMaxPages(int pages) override { m_to.setMaxPages(pages); }
    void setApplication(const QString& p, const QString& m) override { m_to.setApplication(p, m); }
    void cancelPass() override { m_to.cancelPass(); }
    bool scanning() const override { return m_to.scanning(); }
    QString LastError() const override { return m_to.LastError(); }
    void CloseSource() override { m_to.CloseSource(); }

protected:
    void scanPass(bool showDialog, const scan::PageHandler& onPage) override
    {
        // The handler goes in before Scan starts, so this pass's pages reach this pass's caller
        // and not an earlier one.
        m_to.setPageHandler(onPage);
        m_to.Scan(showDialog);
    }

private:
    scan::ScriptedSource& m_to;
};

} // namespace

void RescanTest::SetUp()
{
    g.IniFile.clear();   // the installation's own, found through its folder
    {
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);   // the settings of the first run
        ASSERT_TRUE(mdlCommon::GetIniInfo(true));
        mdlDataAccess::CloseConnection();
    }
    // Assigned after GetIniInfo, so these values stand whatever the settings gave.
    g.TempDir = m_inst.path("temp");
    g.LowDPI = "200";
    g.HighDPI = "300";
    g.FrameHeightAllowance = 600;
    g.FrameWidthAllowance = 55;
    setInfo("IgnoreSize", "True");
    QDir().mkpath(g.TempDir);
    QDir().mkpath(m_inst.path("data"));
    m_stored = writeDocument(m_inst.path("data/TR000007.TIF"), {90, 91}, {"H7", "P7", "PO7", "V7", "M7"});
    // The work file names depend on the stored document's type, so m_stored has to be set first.
    m_tm = capture::RescanWorkFile(7, mdlCommon::GetFileType(m_stored), "TM");
    m_rs = capture::RescanWorkFile(7, mdlCommon::GetFileType(m_stored), "RS");
    // The record is shared by the whole process; clearing it keeps fields of an earlier test out
    // of this row.
    mdlDataAccess::dtvImage = {};
    mdlDataAccess::dtvImage.ImageNo = 7;
    mdlDataAccess::dtvImage.Path = m_inst.path("data");
    mdlDataAccess::dtvImage.EntryDate = QDateTime::currentDateTime();
    mdlDataAccess::dtvImage.Size = "G";
    mdlDataAccess::dtvImage.Type = "4";
    ASSERT_TRUE(mdlDataAccess::AddImage(false, false));
    // The site keeps its documents in that folder: its server settings list it, as a Move does.
    QString why;
    ASSERT_TRUE(mdlCommon::AddSiteFolder(m_inst.path("data"), &why)) << why.toStdString();
    g.CurImageNum = 7;
    g.CurImagePath = m_stored;
    scan::setScannerFactory([this] { return std::make_unique<ForwardingSource>(m_twn); });
}

void RescanTest::TearDown()
{
    // The pointer is null when the test already closed the window. Otherwise the window goes here,
    // with default answers ready for a question it may ask.
    if (m_window) {
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        delete m_window.data();
    }
    settle();
    scan::setScannerFactory({});
}

QString RescanTest::writeDocument(const QString& path, const QList<int>& heights, const QStringList& fields)
{
    img::ImageDocument doc;
    // Page 0 starts the file anew and later ones are appended, so {90, 91} gives two pages. Unless
    // exactly five fields are given, none are written.
    for (int i = 0; i < heights.size(); ++i) {
        doc.setImage(monoPage(64, heights[i], 200), 200, 200);
        doc.setAppendImage(i > 0);
        img::AttributesRef attributes;
        if (i == 0 && fields.size() == 5)
            mdlCommon::SetDataAttributes(doc, attributes, fields[0], fields[1], fields[2], fields[3], fields[4]);
        EXPECT_TRUE(doc.saveAs(path, attributes.get()).ok());
    }
    return path;
}

frmRescn* RescanTest::openWindow(bool fromViewer, bool show)
{
    capture::RescanDocument d = capture::RescanDocument::current();
    m_window = new frmRescn(m_frame, d, fromViewer);
    if (show)
        m_window->show();
    settle();
    return m_window;
}

QList<int> RescanTest::pageHeights(const QString& path)
{
    QList<int> heights;
    img::ImageDocument doc;
    if (!doc.open(path))
        return heights;
    for (int n = 0; n < doc.pageCount(); ++n) {
        // A page that cannot be selected yields an empty list, not the heights so far, so a
        // partial read cannot pass for a shorter document.
        if (!doc.setPageNumber(n))
            return {};
        heights << doc.height();
    }
    return heights;
}

QStringList RescanTest::fieldsPerPage(const QString& path)
{
    QProcess info;
    info.start("tiffinfo", {path});
    info.waitForFinished(20000);
    QStringList pages;
    // Each piece after a split is one page; text ahead of the first directory has no "Image Width"
    // and is skipped. A page without the tags still adds "", which keeps list positions equal to
    // page positions.
    for (const QString& directory : QString::fromLatin1(info.readAllStandardOutput()).split("TIFF Directory at offset")) {
        if (!directory.contains("Image Width"))
            continue;
        QStringList fields;
        const QRegularExpression tag("Tag 876[1-5]: ([^\\n]*)");
        for (auto it = tag.globalMatch(directory); it.hasNext();)
            fields << it.next().captured(1).trimmed();
        pages << fields.join(' ');
    }
    return pages;
}

QString RescanTest::storedSizeCode()
{
    // The marker shows whether ReadImage really filled the field: a stale "G" in the shared record
    // could otherwise pass for the stored one.
    mdlDataAccess::dtvImage.Size = "?";
    EXPECT_TRUE(mdlDataAccess::ReadImage(7, false));
    return mdlDataAccess::dtvImage.Size;
}

QList<scan::ScriptedSource::Item> RescanTest::pass(int pages)
{
    QList<scan::ScriptedSource::Item> items;
    for (int i = 0; i < pages; ++i)
        items << scan::ScriptedSource::Item::page(monoPage(64, 100 + i, 200));
    return items;
}

QStringList RescanTest::tempFiles() const
{
    // Hidden files are listed too, since a leftover may start with a dot as the lock files do.
    QStringList names = QDir(g.TempDir).entryList(QDir::Files | QDir::Hidden);
    // but for the lock files writers keep for the next writer (gone with their holder)
    names.removeIf([](const QString& name) { return name.startsWith(".quorva~") && name.endsWith("~lock"); });
    return names;
}

void RescanTest::settle()
{
    // processEvents alone does not deliver deferred deletes here, so they are sent explicitly; the
    // second call handles what those deletions posted.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
