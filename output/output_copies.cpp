#include "output/burn_in.h"
#include "output/frm_common.h"
#include "output/wait_pointer.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_attributes.h"
#include "common/image_names.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/page_lists.h"
#include "common/process_state.h"
#include "platform/image/image_document.h"
#include "platform/door/door_folder.h"
#include "platform/sys/paths.h"
#include "platform/sys/work_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace mdlCommon;

namespace frmCommon {
namespace {

bool goOn(int done, int total)
{
    return !hooks().progress || hooks().progress(done, total);
}

// Which pages of a document of `count` pages a selection takes (from 1). "All" and "" take every
// page, however many there are; a list takes the pages it names. std::nullopt after the box when
// the list is not a page list.
std::optional<QList<int>> selectedPages(const QString& sPages, int count)
{
    QList<int> pages;
    if (sPages.isEmpty() || sPages == "All") {
        for (int i = 1; i <= count; ++i)
            pages << i;
        return pages;
    }
    const std::optional<PageFlags> flags = CheckPages(sPages);
    if (!flags)
        return std::nullopt;
    for (int i = 1; i <= count && i < int(flags->size()); ++i)
        if ((*flags)[size_t(i)])
            pages << i;
    return pages;
}

// Loads page `page` (from 1) of the file `src` already holds, as black and white.
// `why` keeps the reason when the page cannot be read, for the job's status.
void loadPage(img::ImageDocument& src, int page, QString* why = nullptr)
{
    if (src.pageNumber() != page - 1)
        if (img::Status s = src.setPageNumber(page - 1); !s) {
            if (why)
                *why = s.text;
            throw ImageRunError(s);
        }
    if (src.imageColors() > 2)
        if (img::Status s = src.reduceToBiLevel(); !s)
            throw ImageRunError(s);
}

void notCreated(const QString& path)
{
    mdlCommon::MsgBox("Image file '" + path + "' was not created!", ui::vbExclamation, "Error");
}

bool isJobProgram()
{
    return g.App.EXEName.toUpper() == "QVAIPF";
}

// The output folder made by this process, private to it; removed at exit with whatever a run
// that was stopped part-way left in it.
QString& madeFolder()
{
    static QString folder;
    return folder;
}

void removeMadeFolder()
{
    QString name;
    if (!madeFolder().isEmpty())
        sys::DoorFolder::parentOf(madeFolder(), &name).removeTree(name);
}

} // namespace

Hooks& hooks()
{
    static Hooks h;
    return h;
}

QString OutputFolder()
{
    QString folder;
    Procedure p("OutputFolder", Procedure::NoTrace{});
    p.run([&] {
        if (g.TempDir.isEmpty())
            throw RunError(rt::PathNotFound, "No temporary folder is configured");
        // A work folder of this process (sys::newWorkFile): what a killed run left in its own goes
        // with the temporary folder's clean-up by a later run.
        const QString temp = QFileInfo(sys::nativePath(g.TempDir)).absoluteFilePath();
        const QString made = madeFolder();
        if (made.isEmpty() || QFileInfo(made).absolutePath() != temp || !QFileInfo(made).isDir()) {
            const QString native = sys::newWorkFile(temp, g.App.EXEName);
            const QString name = QFileInfo(native).fileName();
            // Made new in the temporary folder as the door reached it (which may be shared).
            const sys::DoorFolder in = sys::DoorFolder::make(temp);
            const sys::Step step = in.ok() ? in.makeNewFolder(name, 0700) : sys::Step();
            if (!step)
                throw RunError(rt::PathFileAccess, step.refused ? step.error : in.refused() ? in.error() : "The folder " + native + " could not be made");
            in.changeMode(name, 0700);
            if (made.isEmpty())
                qAddPostRoutine(removeMadeFolder);
            madeFolder() = native;
        }
        folder = GetPath(g.TempDir, QFileInfo(madeFolder()).fileName());
    });
    return folder;
}

bool IsOutputCopy(const QString& path)
{
    const QString made = madeFolder();
    return !made.isEmpty() && !path.isEmpty() && QFileInfo(sys::nativePath(path)).absolutePath() == QFileInfo(made).absoluteFilePath();
}

QString CopyName(const QString& sourcePath, qint16 iFile, bool bEmail)
{
    const QString name = GetNewName(sourcePath, "TM", false);
    QString copy = name.left(name.size() - 4);
    if (iFile > 0)
        copy += "_ " + QString::number(iFile);
    return copy + (bEmail && g.PDF ? QString(".pdf") : sourcePath.right(4));
}

bool OutputCopyNeeded(bool somePages, bool bEmail)
{
    // SaveFile burns the authorization in only for these two values, as they are written.
    const bool authorization = g.Authorization == "S" || g.Authorization == "T";
    return authorization || somePages || g.AnnotateOn || g.AddMessageOn || (bEmail && g.PDF);
}

namespace {

// SaveFile; `cancelled` tells a run stopped by the progress hook from a copy that failed, and
// `why` says why a page could not be read.
QString saveFile(const QString& sFile, const QString& sPages, qint16 iFile, bool bEmail, bool& cancelled,
                 QString* why = nullptr)
{
    QString result;
    QString copyPath;
    cancelled = false;
    Procedure p("SaveFile", {sFile, sPages, iFile, bEmail});
    p.run([&] {
        const QString folder = OutputFolder();
        if (folder.isEmpty())
            return;
        copyPath = GetPath(folder, CopyName(sFile, iFile, bEmail));
        const QString target = sys::nativePath(copyPath);
        // A copy of the same name left from an earlier job must never be sent instead.
        KillFile(target);
        if (QFileInfo::exists(target))
            throw RunError(rt::PathFileAccess, "The old copy " + copyPath + " could not be deleted");

        p.step("Set Picture to " + sFile);
        img::ImageDocument src;
        SetPicture(src, sFile, 1, why);
        if (!src.hasImage())
            return;
        const int count = src.pageCount();
        p.step(QString("Read %1 pages").arg(count));
        const std::optional<QList<int>> pages = selectedPages(sPages, count);
        if (!pages)
            return;

        img::ImageDocument imc1;
        for (qsizetype n = 0; n < pages->size(); ++n) {
            if (!goOn(int(n), int(pages->size()))) {
                cancelled = true;
                return;
            }
            const int page = pages->at(n);
            p.step("Set Picture to " + sFile);
            loadPage(src, page, why);
            imc1.copyFrom(src);
            if (g.Authorization == "S")
                AddStamp(imc1);
            if (g.Authorization == "T")
                AddStampText(imc1);
            if (g.AddMessageOn)
                AddMessage(imc1, page, count);
            p.step("Save file as " + copyPath);
            imc1.setAppendImage(n > 0);
            imc1.setResolution(src.xResolution(), src.yResolution());
            if (!SaveImage(imc1, target))
                return;
        }
        src.close();
        if (pages->isEmpty()) {
            notCreated(copyPath);
            return;
        }
        if (g.AnnotateOn && hooks().annotate && !isJobProgram()) {
            p.step("Annotate " + copyPath);
            hooks().annotate(copyPath);
        }
        if (!QFileInfo::exists(target)) {
            notCreated(copyPath);
            return;
        }
        result = copyPath;
    });
    if (result.isEmpty() && !copyPath.isEmpty())
        KillFile(sys::nativePath(copyPath));
    QCoreApplication::processEvents();
    return result;
}

} // namespace

QString SaveFile(const QString& sFile, const QString& sPages, qint16 iFile, bool bEmail)
{
    bool cancelled = false;
    return saveFile(sFile, sPages, iFile, bEmail, cancelled);
}

TempCopies MakeTempCopies(const QString& sFiles, const QString& sMessages, bool bEmail)
{
    TempCopies made;
    bool complete = false;
    Procedure p("SaveTempFiles", {sFiles, sMessages, bEmail});
    p.run([&] {
        WaitPointer wait;
        p.step("UBound(sNames)");
        const QStringList fields = sFiles.isEmpty() ? QStringList() : sFiles.split(';');
        const QStringList messages = (sMessages + ";").split(';');
        if (fields.size() % 2 != 0)
            throw RunError(rt::SubscriptOutOfRange);   // a path without its page list
        const int files = int(fields.size() / 2);
        for (int k = 0; k < files; ++k) {
            if (!goOn(k, files))
                return;
            const QString message = messages.value(k);
            p.step("ReadMessageString - " + message);
            ReadMessageString(message);
            p.step("Set sTmpPath");
            bool cancelled = false;
            QString why;
            const QString copy = saveFile(fields[2 * k], fields[2 * k + 1], qint16(k + 1), bEmail, cancelled, &why);
            if (cancelled)
                return;
            // A copy that could not be made was told by its box: that document is left out.
            if (copy.isEmpty()) {
                made.leftOut << fields[2 * k];
                made.reasons << why;
            } else
                made.copies << copy;
        }
        complete = true;
    });
    if (complete)
        return made;
    // A cancelled or broken run sends nothing: the copies made so far go.
    DeleteTempFiles(made.copies);
    return {};
}

QString SaveTempFiles(const QString& sFiles, const QString& sDelim, const QString& sMessages, bool bEmail)
{
    return MakeTempCopies(sFiles, sMessages, bEmail).copies.join(sDelim);
}

bool SaveCopy(const QString& sFromFile, const QString& sToFile, const QString& sPages)
{
    bool result = false;
    Procedure p("SaveCopy", {sFromFile, sToFile, sPages});
    p.run([&] {
        p.step("Set Picture to " + sFromFile);
        img::ImageDocument src;
        SetPicture(src, sFromFile, 1);
        if (!src.hasImage())
            return;
        const int count = src.pageCount();
        const int dpi = src.pdfResolution();
        src.close();
        p.step(QString("Read %1 pages").arg(count));
        const std::optional<QList<int>> pages = selectedPages(sPages, count);
        if (!pages)
            return;
        if (pages->isEmpty()) {
            notCreated(sToFile);
            return;
        }
        QList<int> fromZero;
        for (int page : *pages)
            fromZero << page - 1;
        p.step("Save file as " + sToFile);
        // The target is replaced only by a complete copy: a failure leaves a file of that name as
        // it was.
        if (img::Status s = img::copyDocument(sys::nativePath(sFromFile), sys::nativePath(sToFile), fromZero, dpi); !s)
            throw ImageRunError(s);
        result = QFileInfo::exists(sys::nativePath(sToFile));
        if (!result)
            notCreated(sToFile);
    });
    QCoreApplication::processEvents();
    return result;
}

} // namespace frmCommon
