#include "output/frm_common.h"
#include "output/printer_session.h"
#include "output/wait_pointer.h"
#include "common/damaged_document.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_attributes.h"
#include "common/image_names.h"
#include "common/numbers.h"
#include "common/printers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/document_place.h"
#include "platform/image/document_check.h"
#include "platform/image/image_document.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"
#include "platform/sys/work_files.h"
#include "platform/ui/printer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QVariant>
#include <QWidget>

#include <optional>

using namespace mdlCommon;

namespace frmCommon {
namespace {

constexpr int kTwipsPerInch = 1440;
constexpr int kPrintWidth = 11520;       // twips: 8 inches
constexpr int kPrintHeight = 15120;      // 10.5 inches
constexpr int kLongPrintHeight = 19440;  // 13.5 inches
constexpr qint32 kPrinterError = 482;

void setStatus(QWidget* box, const QString& text)
{
    if (box)
        box->setProperty("text", text);
}

// Prints the current image of `imc1` as one print job: upright, fitted into the print rectangle
// in the middle of the sheet. A long page goes on a legal sheet; the printer's paper is put back
// afterwards. A page printed while a document is open (a cover sheet) goes on that document's
// next page and ends it.
void printPage(const img::ImageDocument& imc1, bool longPage, const QString& jobName)
{
    PrinterSession& session = printerSession();
    QPrinter& printer = ui::currentPrinter();
    struct Restore {
        QPrinter& printer;
        std::optional<QPageLayout> layout;
        ~Restore()
        {
            if (layout)
                printer.setPageLayout(*layout);
        }
    } restore{printer, {}};
    if (!session.isOpen()) {
        restore.layout = printer.pageLayout();
        session.setDocName(jobName);
        printer.setFullPage(true);
        printer.setPageOrientation(QPageLayout::Portrait);
        if (longPage)
            printer.setPageSize(QPageSize(QPageSize::Legal));
    }
    QPainter& painter = session.painter();
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const double dpiX = printer.logicalDpiX();
    const double dpiY = printer.logicalDpiY();
    const QSizeF box(kPrintWidth * dpiX / kTwipsPerInch, (longPage ? kLongPrintHeight : kPrintHeight) * dpiY / kTwipsPerInch);
    const QRectF rect(paper.center().x() - box.width() / 2, paper.center().y() - box.height() / 2, box.width(), box.height());
    // The page keeps its proportions inside the rectangle.
    QSizeF size(imc1.width() / std::max(1.0, imc1.xResolution()), imc1.height() / std::max(1.0, imc1.yResolution()));
    size.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(), size.height());
    imc1.render(painter, target);
    if (const QString why = session.endDoc(); !why.isEmpty())
        throw RunError(kPrinterError, why);
}

// The stored document a path stands for, as a status names it: "image 5, TR000005.TIF" for a
// work copy of TR000005.TIF (which is gone once the print ends), "image 5, <path>" for the
// stored file itself. The image number is left out of a name that holds none.
QString storedFile(const QString& path)
{
    const QString madeFor = sys::workFileMadeFor(QFileInfo(path).fileName());
    return madeFor.isEmpty() ? path : madeFor;
}

// The image number in a stored file's name (TR000005.TIF: 5); 0 for a name that holds none.
qint32 storedImageNumber(const QString& file)
{
    static const QRegularExpression numbered("(\\d+)\\.[A-Za-z]+$");
    const QRegularExpressionMatch m = numbered.match(file);
    return m.hasMatch() ? qint32(std::min(m.captured(1).toLongLong(), qint64(INT32_MAX))) : 0;
}

QString storedDocumentName(const QString& path)
{
    const QString file = storedFile(path);
    const qint32 number = storedImageNumber(file);
    return number > 0 ? "image " + QString::number(number) + ", " + file : file;
}

// SetPicture's first page without its box: false, with the reader's reason, when the document
// cannot be opened (the caller says so, naming the document rather than the file read).
bool openFirstPage(img::ImageDocument& imc, const QString& path, QString& why)
{
    imc.setPdfResolution(int(RoundHalfEven(LeadingNumber(g.HighDPI))));
    imc.setPdfBiLevel(true);
    img::Status s = imc.open(path);
    if (s && imc.pageCount() > 0)
        s = imc.setPageNumber(0);
    if (s && imc.imageColors() > 2)
        s = imc.reduceToBiLevel();
    if (s && imc.hasImage())
        return true;
    imc.close();
    why = s ? QString("it holds no page") : s.text;
    return false;
}

// The box for a document to print that `working` (the document, or a copy of it) shows cannot be
// read whole: it names the stored document, never the copy.
void tellNotWhole(const QString& sImgPath, const QString& working, const QString& why)
{
    const QString file = storedFile(sImgPath);
    TellNotWhole(storedImageNumber(file), file, ReasonWithoutPath(why, working), "Nothing of it was printed.");
}

// Why `file`, the document `named` stands for, may not print: "" when every page of it was read
// whole, else what stopped the reading, as PrintDoc says it; `reason`, when given, takes the
// reader's reason alone.
QString unreadable(const QString& file, const QString& named, QString* reason = nullptr)
{
    int page = -1;
    const img::Status s = img::checkDocument(sys::nativePath(file), &page);
    if (s)
        return {};
    const QString why = ReasonWithoutPath(s.text, file);
    if (reason)
        *reason = why;
    // The first page is read as the document opens.
    return "The document (" + storedDocumentName(named) + ") " + (page <= 0 ? "could not be opened" : "could not be printed")
           + ": " + why;
}

} // namespace

QString CheckPrintDoc(const QString& sImgPath) { return unreadable(sImgPath, sImgPath); }

bool LongerThanPaper(const QString& sizeCode)
{
    return mdlCommon::LongerThanPaper(sizeCode, printerSession().isOpen() ? ui::currentPrinter() : ChosenPrinter());
}

QString PrintDoc(const QString& sPages, const QString& sImgPathChosen, const QString& sLongPage, QWidget* cntStatus,
                 QWidget* frmCurrent, PrintCheck check)
{
    // The current document is looked up again first: another workstation may have moved or
    // deleted it since it was chosen.
    QString sImgPath = sImgPathChosen;
    if (!mdlDataAccess::CurrentDocumentStillStored(sImgPath, "Print"))
        return "The document " + sImgPathChosen + " is no longer stored";
    QString printCopy;
    QString outputCopy;
    QString failure;
    Procedure p("PrintDoc", {sPages, sImgPath, sLongPage});
    const bool ran = p.run([&] {
        try {
            // The work files go on every path, a failure's included.
            struct CleanUp {
                QString& printCopy;
                QString& outputCopy;
                QWidget* status;
                ~CleanUp()
                {
                    if (!outputCopy.isEmpty())
                        KillFile(sys::nativePath(outputCopy));
                    if (!printCopy.isEmpty())
                        KillFile(sys::nativePath(printCopy));
                    setStatus(status, QString());
                }
            } cleanUp{printCopy, outputCopy, cntStatus};

            img::ImageDocument imc1;
            QString working = sImgPath;
            const QString folder = OutputFolder();
            if (folder.isEmpty()) {
                failure = "No folder for the print copies";
                return;
            }
            const QString dir = GetDir(sImgPath);
            if (dir != g.TempDir && dir != folder) {
                p.step("Copy " + sImgPath);
                const QString copy = GetPath(folder, GetNewName(sImgPath, "TP", false));
                KillFile(sys::nativePath(copy));
                // Read through the door: a link of another user in the document's place is
                // refused, and nothing of what it leads to is printed. One opening: what is read
                // and printed is the copy of it, and a file larger than any document is refused
                // before a byte is written.
                if (const img::Status copied = img::workCopyOfDocument(sys::nativePath(sImgPath), sys::nativePath(copy)); !copied)
                    throw RunError(copied.failure == img::Failure::NotFound ? rt::FileNotFound : rt::PathFileAccess,
                                   "The document " + sImgPath + " could not be copied to " + copy + ": " + copied.text);
                printCopy = copy;
                working = copy;
            }
            p.step("Set Picture to " + working);
            QString why;
            if (!openFirstPage(imc1, working, why)) {
                failure = "The document (" + storedDocumentName(sImgPath) + ") could not be opened"
                          + (why.isEmpty() ? QString() : ": " + QString(why).remove(": " + working).remove(working));
                tellNotWhole(sImgPath, working, why);
                return;
            }
            setStatus(cntStatus, QString());
            WaitPointer wait;
            // A document that is open already (a cover sheet) keeps its printer.
            if (!printerSession().isOpen())
                ChosenPrinter();

            const bool copyNeeded = OutputCopyNeeded(sPages != "All" && !sPages.isEmpty(), false);
            // Nothing goes to the printer, nor into a print copy, before every page was read whole.
            if (check == PrintCheck::Read) {
                p.step("Read " + working);
                QString reason;
                if (failure = unreadable(working, sImgPath, &reason); !failure.isEmpty()) {
                    tellNotWhole(sImgPath, working, reason);
                    return;
                }
            }
            if (copyNeeded) {
                imc1.close();
                outputCopy = SaveFile(working, sPages, 0, false);
                if (outputCopy.isEmpty()) {
                    failure = "The print copy of " + sImgPath + " could not be made";   // SaveFile has said why
                    return;
                }
                SetPicture(imc1, outputCopy, 1, &why);
                if (!imc1.hasImage()) {
                    failure = "The print copy of the document (" + storedDocumentName(sImgPath) + ") could not be opened"
                              + (why.isEmpty() ? QString() : ": " + why.remove(": " + outputCopy).remove(outputCopy));
                    return;
                }
            }

            const int count = imc1.pageCount();
            qint16 fromPage = 1;
            qint16 toPage = qint16(std::min(count, 32767));
            qint16 copies = 1;
            if (IsTrue(GetIni(g.IniFile, "Info", "AskForPrinter")) && g.App.EXEName.toUpper() != "QVAIPF")
                if (!GetPrinter(frmCurrent, toPage, fromPage, toPage, copies)) {
                    failure = "Printing cancelled";
                    return;
                }
            fromPage = qint16(std::max<int>(fromPage, 1));
            toPage = qint16(std::min<int>(toPage, count));
            const int perCopy = std::max(0, toPage - fromPage + 1);
            const int total = perCopy * std::max<int>(copies, 0);
            // A work copy's job is named after its document.
            const QString fileName = QFileInfo(sImgPath).fileName();
            const QString madeFor = sys::workFileMadeFor(fileName);
            const QString jobName = madeFor.isEmpty() ? fileName : madeFor;
            int done = 0;
            for (int c = 1; c <= copies; ++c) {
                for (int page = fromPage; page <= toPage; ++page) {
                    if (hooks().progress && !hooks().progress(done, total)) {
                        failure = "Printing cancelled";
                        return;
                    }
                    p.step(QString("Print page %1 of %2").arg(page).arg(count));
                    // Loaded afresh for every copy: a page turned upright is not turned again.
                    if (img::Status s = imc1.setPageNumber(page - 1); !s) {
                        failure = "The document (" + storedDocumentName(sImgPath) + ") could not be printed: " + s.text;
                        throw ImageRunError(s);
                    }
                    if (imc1.imageColors() > 2)
                        if (img::Status s = imc1.reduceToBiLevel(); !s)
                            throw ImageRunError(s);
                    if (imc1.width() > imc1.height())
                        if (img::Status s = imc1.rotate(9000, Qt::white); !s)
                            throw ImageRunError(s);
                    QCoreApplication::processEvents();
                    printPage(imc1, sLongPage == "Y", jobName);
                    ++done;
                }
            }
        } catch (const RunError& e) {
            if (failure.isEmpty())
                failure = e.description;
            throw;
        }
    });
    if (!ran && failure.isEmpty())
        failure = "Printing failed";
    return failure;
}

} // namespace frmCommon
