// Pages into the batch window's work file: files of any kind the window reads, drops on the window
// and on the frame, and the Scan tab through the shared page loop.
#include "batch/frm_batch.h"
#include "capture/drop_intake.h"
#include "capture/run_progress.h"
#include "capture/scan_options.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_attributes.h"
#include "common/damaged_document.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "platform/door/door_folder.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QMimeData>

using namespace mdlCommon;

namespace batch {
namespace {

// One input file, page by page: a TIFF or PDF through the image engine, any other picture the
// toolkit reads (JPEG, BMP, GIF ...) as one page per frame.
class InputFile {
public:
    InputFile(img::ImageDocument& doc, const QString& path) : m_doc(doc), m_path(path) {}

    // Opens the file; throws the failure as a RunError.
    void open()
    {
        if (img::fileKindOfContent(m_path) != img::FileKind::None) {
            check(m_doc.open(m_path));
            m_pages = m_doc.pageCount();
            return;
        }
        m_doc.close();
        // Read through the descriptor the door opened: a link of another user in the pile's
        // folder is refused here, whatever the file it leads to.
        const img::Status readable = img::openForReading(m_path, m_file);
        if (!readable)
            throw ImageRunError(readable);
        // Told again from the descriptor the reader reads: a TIFF or PDF put in the file's place
        // since is not read here (Qt reads a TIFF with libtiff, in this process) but refused.
        if (img::fileKindOfHead(m_file.peek(1024)) != img::FileKind::None)
            throw RunError(321, "The file changed while it was read: " + m_path);
        m_reader.setDevice(&m_file);
        m_reader.setDecideFormatFromContent(true);
        if (!m_reader.canRead())
            throw RunError(321, "Not a picture this program reads: " + m_path);
        m_picture = true;
        m_pages = std::max(1, m_reader.imageCount());
    }
    int pages() const { return m_pages; }
    // Puts page `page` (from 0) into the document, in two colours.
    void load(int page)
    {
        if (!m_picture) {
            check(m_doc.setPageNumber(page));
        } else {
            if (page > 0)
                m_reader.jumpToImage(page);
            const QImage picture = m_reader.read();
            if (picture.isNull())
                throw RunError(321, m_path + ": " + m_reader.errorString());
            m_doc.setImage(picture);
        }
        if (m_doc.imageColors() > 2)
            check(m_doc.reduceToBiLevel());
    }

private:
    static void check(const img::Status& s)
    {
        if (!s)
            throw ImageRunError(s);
    }

    img::ImageDocument& m_doc;
    QString m_path;
    QFile m_file;
    QImageReader m_reader;
    bool m_picture = false;
    int m_pages = 0;
};

// Why the file cannot be opened ("" when it can), with its pages.
QString unopened(img::ImageDocument& doc, const QString& path, int* pages)
{
    try {
        InputFile file(doc, path);
        file.open();
        *pages = file.pages();
    } catch (const RunError& e) {
        return e.description;
    }
    return {};
}

// Why an opened file cannot be read whole ("" when it can): a TIFF or PDF is read page by page
// before a page of it goes into the pile, as every job reads a document before it acts on it.
QString notWhole(const QString& path)
{
    if (img::fileKindOfContent(path) == img::FileKind::None)
        return {};   // a picture is read whole when it is opened
    return mdlCommon::WhyNotWhole(path);
}

} // namespace

std::optional<int> frmBatch::workFilePages(QString* why) const
{
    if (!QFileInfo(TempFile).isFile())
        return 0;
    img::ImageDocument work;
    const img::Status opened = work.open(TempFile);
    if (!opened) {
        if (why)
            *why = opened.text;
        return std::nullopt;
    }
    return work.pageCount();
}

bool frmBatch::refuseIntake()
{
    if (!m_intake && !m_run->running())
        return false;
    mdlCommon::MsgBox("Pages are still being loaded into the batch. Try again when they are all in.", ui::vbInformation);
    return true;
}

bool frmBatch::CopyFilesToWork(const QStringList& paths, bool keepPages, bool recordOriginals)
{
    bool copied = false;
    bool refused = false;
    m_intake = true;
    QHash<QString, QString> unopenable;   // why each file that could not be opened
    std::vector<int> pagesOf;             // of each file, as counted
    int loaded = 0, leftOut = 0;
    Procedure p("LoadFilesForIndexing", {objectName()});
    p.run([&] {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        int kept = 0;
        if (keepPages) {
            // Pages loaded or scanned before and not yet indexed: a pile that cannot be read is
            // not an empty one, and nothing may be saved over it.
            QString why;
            const std::optional<int> pile = workFilePages(&why);
            if (!pile) {
                ui::ResetPointer();
                mdlCommon::MsgBox("The pages loaded before (" + TempFile + ") cannot be read: " + why
                                      + "\rNothing was loaded; those pages are left as they are.",
                                  ui::vbExclamation, "Pages Not Loaded");
                refused = true;
                return;
            }
            kept = *pile;
        }
        img::ImageDocument& doc = imcMain->doc();
        doc.setPdfResolution(ToInt16(g.HighDPI.isEmpty() ? QString("300") : g.HighDPI));
        imcMain->showWholePage();

        // The whole pile is measured first: one the work file cannot hold is refused untouched,
        // and so is one whose measuring the user cancelled.
        qint64 total = kept;
        {
            capture::RunProgress counting(this, "Counting the pages of the files...", int(paths.size()));
            for (int i = 0; i < paths.size(); ++i) {
                if (!counting.next(i)) {
                    refused = true;
                    return;
                }
                const QString& path = paths[i];
                p.step("Setting Picture to '" + path + "'");
                int pages = 0;
                if (const QString why = unopened(doc, path, &pages); !why.isEmpty())
                    unopenable.insert(path, why);
                pagesOf.push_back(pages);
                total += pages;
            }
        }
        // Each file that cannot be read whole is named, in the order of the files, and left out.
        const auto leaveOut = [&](const QString& path, const QString& why) {
            ++leftOut;
            ui::ResetPointer();
            mdlCommon::MsgBox("File " + path + (unopenable.contains(path) ? " cannot be read: " : " cannot be read whole: ") + why
                                  + "\rIt is left out; the load goes on with the other files.",
                              ui::vbExclamation, "Damaged File");
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        };
        if (!paths.isEmpty() && unopenable.size() == paths.size()) {
            for (const QString& path : paths)
                leaveOut(path, unopenable.value(path));
            refused = true;   // the pile stays as it was
            return;
        }
        if (total > kMaxBatchPages) {
            ui::ResetPointer();
            mdlCommon::MsgBox(QString("These files hold %1 pages. A batch holds at most %2 pages: load fewer files at a time.")
                       .arg(total - kept)
                       .arg(kMaxBatchPages - kept),
                   ui::vbExclamation, "Too Many Pages");
            refused = true;
            return;
        }

        OriginalFiles.clear();
        m_pageSource.assign(size_t(kept) + 1, -1);
        if (!keepPages) {
            p.step("Deleting '" + TempFile + "' if it exists");
            m_imcCopy.close();
            if (QFileInfo(TempFile).isFile())
                if (const sys::Step gone = sys::removeFile(TempFile); !gone)
                    throw RunError(rt::PermissionDenied, gone.refused ? gone.error : TempFile);
        }
        doc.close();
        imcMain->Refresh();
        bool append = keepPages && kept > 0;
        capture::RunProgress reading(this, "Reading the files...", int(total - kept));
        int pagesRead = 0;
        for (int i = 0; i < paths.size(); ++i) {
            const QString& path = paths[i];
            // Cancel stops between files: the files read so far stay in the pile, each whole.
            if (reading.cancelled())
                break;
            p.step("Setting Picture to '" + path + "'");
            QString why = unopenable.value(path);
            if (why.isEmpty())
                why = notWhole(path);
            if (!why.isEmpty()) {
                leaveOut(path, why);
                pagesRead += pagesOf[size_t(i)];
                reading.next(pagesRead);
                continue;
            }
            InputFile file(doc, path);
            file.open();
            for (int page = 0; page < file.pages(); ++page) {
                p.step("Setting Picture to '" + path + "'");
                file.load(page);
                imcMain->Refresh();
                QCoreApplication::processEvents();
                p.step("Saving page " + QString::number(page + 1) + " to '" + TempFile + "'");
                doc.setAppendImage(append);
                if (!SaveImage(doc, TempFile))
                    throw RunError(rt::PathFileAccess, "Page " + QString::number(page + 1) + " was not saved");
                append = true;
                m_pageSource.push_back(-1);
                reading.next(++pagesRead);
            }
            // A file counts as an original only once all its pages are in.
            if (recordOriginals) {
                for (size_t q = m_pageSource.size() - size_t(file.pages()); q < m_pageSource.size(); ++q)
                    m_pageSource[q] = int(OriginalFiles.size());
                OriginalFiles << path;
            }
            ++loaded;
        }
        copied = true;
    });
    if (leftOut > 0) {
        ui::ResetPointer();
        mdlCommon::MsgBox(QString("%1 of %2 files cannot be read and were left out; %3 loaded.")
                              .arg(leftOut)
                              .arg(paths.size())
                              .arg(loaded),
                          ui::vbExclamation, "Damaged Files");
    }
    // A refused pile leaves the work file as it was, and nothing of it to index.
    PageCount = refused ? 0 : workFilePages().value_or(0);
    if (PageCount > 0)
        m_scanWaiting = false;
    m_pageSource.resize(size_t(PageCount) + 1, -1);
    ui::ResetPointer();
    m_intake = false;
    return copied;
}

void frmBatch::startIndexing()
{
    SetupInputFiles();
    ImagesAdded = false;
    Indexing = true;
    SetCommandButtons();
}

void frmBatch::dragEnterEvent(QDragEnterEvent* e)
{
    e->acceptProposedAction();
}

void frmBatch::dropEvent(QDropEvent* e)
{
    e->acceptProposedAction();
    DropFiles(e->mimeData());
}

void frmBatch::DropFiles(const QMimeData* data)
{
    bool fromMail = false;
    const QString files = mdlViewScan::OLEDragDrop(data, this, fromMail);
    picDrag->hide();
    if (!files.isEmpty())
        LoadFilesFromOLE(files, fromMail);
}

void frmBatch::LoadFilesFromOLE(const QString& sFiles, bool bRemoveFiles)
{
    if (Indexing) {
        mdlCommon::MsgBox("Hit Cancel to reread or scan", ui::vbInformation);
        return;
    }
    if (refuseIntake())
        return;
    Procedure p("LoadFilesFromOLE", {objectName()});
    p.run([&] {
        const QStringList paths = mdlViewScan::DroppedPaths(sFiles);
        // Pages scanned and not yet indexed stay in the pile, before the dropped ones.
        const bool copied = CopyFilesToWork(paths, m_scanWaiting, !bRemoveFiles);
        if (copied && bRemoveFiles)
            mdlViewScan::RemoveSavedAttachments(paths);
        ScanOK = false;
        lstFiles->clear();
        picDrag->hide();
        if (copied && tabMain->currentIndex() != 0)
            tabMain->setCurrentIndex(0);
        if (PageCount > 0)
            startIndexing();
    });
}

void frmBatch::cmdScan_Click()
{
    if (Indexing || refuseIntake())
        return;
    Procedure p("cmdScan_Click", {objectName()});
    p.run([&] {
        // Every press of Scan starts a new set of scanned pages.
        m_imcCopy.close();
        KillFile(TempFile);
        m_scanWaiting = false;
        PageSizeCode = optLegal->isChecked() ? "G" : optA4->isChecked() ? "A" : " ";
        ScanDpi = opt300->isChecked() ? g.HighDPI : g.LowDPI;
        Scan();
        // Scanned pages that cannot be read now are still waiting: the next load keeps them, or
        // says why it cannot.
        const std::optional<int> scanned = workFilePages();
        m_scanWaiting = !scanned || *scanned > 0;
        if (scanned && *scanned > 0) {
            SetPicture(imcMain->doc(), TempFile, 1);
            CurPage = 1;
            lblPage->setText("Page " + QString::number(CurPage));
            imcMain->Refresh();
        }
    });
}

void frmBatch::Scan()
{
    m_intake = true;
    m_run->Scan(PageSizeCode, ScanDpi, BrightnessValue);
    ScanOK = m_run->ScanOK;
    m_intake = false;
}

void frmBatch::storeScannedPage(Procedure& p)
{
    img::ImageDocument& doc = imcMain->doc();
    const bool first = !QFileInfo(TempFile).isFile();
    if (!first && m_run->pagesStored() + 1 > kMaxBatchPages) {
        mdlCommon::MsgBox(QString("A batch holds at most %1 pages.").arg(kMaxBatchPages), ui::vbExclamation, "Too Many Pages");
        m_run->pageNotStored();
        m_twnMain->cancelPass();
        return;
    }
    p.step("Call Scan Check");
    doc.setAppendImage(!first);
    if (!SaveImage(doc, TempFile))
        m_run->pageNotStored();
}

void frmBatch::txtBright_Change()
{
    BrightnessValue = capture::BrightnessOf(txtBright->text());
    const QSignalBlocker quiet(txtBright), still(hsbBright);
    if (txtBright->text() != QString::number(BrightnessValue))
        txtBright->setText(QString::number(BrightnessValue));
    hsbBright->setValue(BrightnessValue);
}

void frmBatch::hsbBright_Change(int value)
{
    BrightnessValue = qint16(value);
    const QSignalBlocker quiet(txtBright);
    txtBright->setText(QString::number(value));
}

} // namespace batch
