/*
 * Builds the inputs of a capture test and plays the parts around a scan. Pages and mail-drop data
 * are plain values, while TestScanWindow owns a ScanRun whose hooks keep each page in memory or,
 * with FileStore, append it to a file. ScanChkAnswerer polls on a timer, so that it can act while
 * a modal question holds up the code that raised it. FileStore::window must be set before the
 * first page is stored, because the hooks read it when they run.
 */
#include "tests/capture/capture_fixture.h"
#include "common/process_state.h"
#include "capture/drag_drop_attachment.h"
#include "common/image_attributes.h"
#include "common/settings_file.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QPainter>
#include <QPushButton>
#include <QtEndian>

CaptureTest::CaptureTest()
{
    // Set in the constructor, so that setInfo and the code under test use the temporary settings
    // before a test body starts.
    g.IniFile = m_inst.path("Quorva.ini");
}

void CaptureTest::setInfo(const QString& key, const QString& value)
{
    mdlCommon::PutIni(g.IniFile, "Info", key, value);
}

namespace {

// Whole dots per metre lose a little: 300 dpi becomes 11811, which converts back to 299.9994.
// Expected page heights in the tests depend on this.
void setDpi(QImage& image, int dpi)
{
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
}

} // namespace

QByteArray descriptor(const QStringList& names, bool wide, int claimed)
{
    const int record = wide ? 592 : 332;
    QByteArray bytes(4 + record * names.size(), '\0');
    qToLittleEndian<quint32>(claimed < 0 ? names.size() : claimed, bytes.data());
    for (int i = 0; i < names.size(); ++i) {
        // The name sits 72 bytes into its record, after the 4-byte count; the second wide name
        // starts at 4 + 592 + 72 = 668. Either kind has room for 260 characters, so a name of up
        // to 259 keeps a terminating zero from the fill.
        char* name = bytes.data() + 4 + i * record + 72;
        if (wide) {
            for (int j = 0; j < names[i].size(); ++j)
                qToLittleEndian<quint16>(names[i][j].unicode(), name + 2 * j);
        } else {
            const QByteArray ansi = names[i].toLatin1();
            memcpy(name, ansi.constData(), ansi.size());
        }
    }
    return bytes;
}

void offerAttachments(QMimeData& data, const QList<QPair<QString, QByteArray>>& files)
{
    QStringList names;
    for (const auto& f : files)
        names << f.first;
    data.setData(mdlViewScan::MimeDropData::MimeType("FileGroupDescriptorW"), descriptor(names, true));
    for (int i = 0; i < files.size(); ++i)
        data.setData(mdlViewScan::MimeDropData::MimeType("FileContents;index=" + QString::number(i)), files[i].second);
}

QImage monoPage(int width, int height, int dpi, bool secondEntryBlack)
{
    QImage image(width, height, QImage::Format_Mono);
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    image.setColorTable(secondEntryBlack ? QList<QRgb>{white, black} : QList<QRgb>{black, white});
    // setPixel and fill take palette indexes here, so the index of white follows the table and the
    // bar gets the other one.
    const uint whiteIndex = secondEntryBlack ? 0 : 1;
    image.fill(whiteIndex);
    for (int y = 0; y < std::min(height, 10); ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, 1 - whiteIndex);
    setDpi(image, dpi);
    return image;
}

QImage greyPage(int width, int height, int dpi)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, std::min(height, 10), QColor(40, 40, 40));
    // Ends painting before the image is changed and returned.
    p.end();
    setDpi(image, dpi);
    return image;
}

TestScanWindow::TestScanWindow(scan::ScanSource& twn, mdlViewScan::ScanRun::Hooks extra)
    : imcMain(new mdlViewScan::ScanImageControl(this)), cmdScan(new QPushButton("&Scan", this))
{
    setObjectName("frmTestScan");
    imcMain->setObjectName("imcMain");
    cmdScan->setObjectName("cmdScan");
    mdlViewScan::ScanRun::Hooks hooks = std::move(extra);
    // A storePage passed in replaces the in-memory one, and then stored stays empty and afterStore
    // is not called. The discard hook is set here in either case.
    if (!hooks.storePage)
        hooks.storePage = [this](mdlCommon::Procedure&, bool firstPage) {
            stored << Stored{imcMain->doc().image(), firstPage, cmdScan->isEnabled()};
            if (afterStore)
                afterStore(int(stored.size()));
        };
    hooks.discard = [this] {
        ++discarded;
        stored.clear();
    };
    run = std::make_unique<mdlViewScan::ScanRun>(this, *this, twn, std::move(hooks));
    run->setBusyControls({cmdScan});
}

void TestScanWindow::closeEvent(QCloseEvent* e)
{
    // A close the run holds back is ignored and leaves closed false, so closed tells that a close
    // really went through.
    if (run->closeWhenDone()) {
        e->ignore();
        return;
    }
    closed = true;
    QWidget::closeEvent(e);
}

mdlViewScan::ScanRun::Hooks FileStore::hooks()
{
    mdlViewScan::ScanRun::Hooks h;
    h.storePage = [this](mdlCommon::Procedure&, bool firstPage) {
        img::ImageDocument& doc = window->imcMain->doc();
        img::AttributesRef attributes;
        // Only the first page of a pass carries index fields; later ones are saved with empty
        // attributes.
        if (firstPage)
            mdlCommon::SetDataAttributes(doc, attributes, "H1", "P1", "PO1", "V1", "M1");
        doc.setAppendImage(true);
        ++saves;
        if (beforeSave)
            beforeSave(saves);
        // Shared with the timer callback, which may fire after this hook has returned.
        auto ran = std::make_shared<bool>(false);
        // Queued after beforeSave, so events handled there do not count: the flag turns true only
        // if SaveImage itself lets events run.
        QTimer::singleShot(0, window, [ran] { *ran = true; });
        if (!mdlCommon::SaveImage(doc, path, attributes))
            window->run->pageNotStored();
        eventsRan << *ran;
        if (afterSave)
            afterSave(saves);
    };
    return h;
}

ScanChkAnswerer::ScanChkAnswerer()
{
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer.start();
}

ScanChkAnswerer::~ScanChkAnswerer()
{
    EXPECT_EQ(m_actions.size(), 0u) << "Scan Next Page answers left unused";
}

void ScanChkAnswerer::queueAnswer(int answer)
{
    queue([answer](mdlViewScan::frmScanChk* d) {
        // Any answer other than 6 or 2 clicks No.
        QPushButton* b = answer == 6 ? d->cmdYes : answer == 2 ? d->cmdCancel : d->cmdNo;
        b->click();
    });
}

void ScanChkAnswerer::queueCloseOf(QWidget* window, std::function<void()> afterClose)
{
    queue([window, afterClose](mdlViewScan::frmScanChk* d) {
        window->close();
        if (afterClose)
            afterClose();
        EXPECT_FALSE(d->isVisible()) << "the question goes down with the scan";
        if (d->isVisible())
            d->cmdNo->click();
    });
}

void ScanChkAnswerer::poll()
{
    auto* d = qobject_cast<mdlViewScan::frmScanChk*>(QApplication::activeModalWidget());
    if (!d || d->property("answered").toBool() || !d->isVisible())
        return;
    // Marked before the action runs, because the dialog may still be visible at a later tick and
    // would use up a second answer.
    d->setProperty("answered", true);
    ++m_asked;
    if (m_actions.empty()) {
        ADD_FAILURE() << "a Scan Next Page question nobody scripted";
        d->cmdNo->click();
        return;
    }
    // Taken off the queue before it is called, so a poll during the action finds the next answer
    // at the front.
    Action a = std::move(m_actions.front());
    m_actions.pop_front();
    a(d);
}
