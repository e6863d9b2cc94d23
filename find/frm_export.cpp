#include "find/frm_export.h"
#include "find/export_file.h"
#include "find/files_ahead.h"
#include "common/window_keys.h"
#include "common/controls.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/folder_browser.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/document_lists.h"
#include "database/export_rows.h"
#include "database/images.h"
#include "platform/door/door_folder.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <vector>

using mdlCommon::named;
using mdlCommon::PlaceTwips;

namespace {

// Documents read from the database at a time: two statements serve this many documents.
constexpr int kChunk = 500;

QString Cr(std::initializer_list<const char*> lines)
{
    QStringList l;
    for (const char* s : lines)
        l << QString::fromLatin1(s);
    return l.join('\r');
}

// What an export keeps when a failure nobody expected ends it: the export file, put in place
// with the lines written so far, lists exactly the documents whose files were copied; the copies
// of the document in hand, whose lines were not written, are taken out again.
class KeptOnFailure {
public:
    KeptOnFailure(sys::TempSibling& out, const sys::DoorFolder& folder)
        : m_out(out), m_folder(folder), m_failures(std::uncaught_exceptions())
    {
    }
    ~KeptOnFailure()
    {
        if (std::uncaught_exceptions() <= m_failures)
            return;
        for (const QString& name : m_copied)
            m_folder.remove(name);
        if (m_out.ok())
            m_out.commit();
    }
    KeptOnFailure(const KeptOnFailure&) = delete;
    KeptOnFailure& operator=(const KeptOnFailure&) = delete;

    void copied(const QString& name) { m_copied << name; }
    void listed() { m_copied.clear(); }

private:
    sys::TempSibling& m_out;
    const sys::DoorFolder& m_folder;
    const int m_failures;
    QStringList m_copied;   // names in the export folder, of the document in hand
};

} // namespace

frmExport::frmExport(QWidget* parent)
    : FoundSetWindow(parent, "frmExport"),
      lblExportFiles(named<QLabel>(this, "lblExportFiles")),
      lblExportDir(named<QLabel>(this, "lblExportDir")),
      txtExportDir(named<QLineEdit>(this, "txtExportDir")),
      cmdExportDir(named<QPushButton>(this, "cmdExportDir")),
      lblExclude(named<QLabel>(this, "lblExclude")),
      cboExclude(named<QCheckBox>(this, "cboExclude")),
      cmdExport(named<QPushButton>(this, "cmdExport")),
      prgExport(prgRun)
{
    prgExport->setObjectName("prgExport");
    setWindowTitle("Export Images");
    lblExportFiles->setText("Export Files:");
    lblExportDir->setText("Export Directory:");
    txtExportDir->setToolTip("Path name of the Quorva database");
    cmdExportDir->setText("...");
    lblExclude->setText("Exclude Originals:");
    cboExclude->setToolTip("Check this to not send the original images");
    cmdExport->setText("E&xport");
    cmdExport->setToolTip("Export these test reports to the target directory");
    cmdCancel->setToolTip("Do not export any files");
    for (QPushButton* b : {cmdExportDir, cmdExport})
        b->setAutoDefault(false);

    PlaceTwips(lblExportFiles, 120, 120, 2000, 255);
    PlaceTwips(lstImages, 120, 390, 5400, 2700);
    PlaceTwips(lblExportDir, 120, 3210, 1600, 285);
    PlaceTwips(txtExportDir, 1800, 3210, 3300, 285);
    PlaceTwips(cmdExportDir, 5160, 3210, 375, 285);
    PlaceTwips(lblExclude, 120, 3600, 1600, 285);
    PlaceTwips(cboExclude, 1800, 3600, 300, 285);
    PlaceTwips(cmdExport, 2400, 3600, 1300, 375);
    PlaceTwips(cmdCancel, 3900, 3600, 1300, 375);
    PlaceTwips(prgExport, 120, 4080, 5400, 240);
    setFixedSize(5640 / 15, 4440 / 15);

    setActionControls({cmdExport, cmdExportDir, cboExclude, txtExportDir});
    mdlCommon::SetTabOrder({lstImages, txtExportDir, cmdExportDir, cboExclude, cmdExport, cmdCancel});
    connect(cmdExportDir, &QPushButton::clicked, this, &frmExport::cmdExportDir_Click);
    connect(cmdExport, &QPushButton::clicked, this, &frmExport::cmdExport_Click);
    Form_Load([&] { txtExportDir->setText(mdlCommon::GetIni(g.IniFile, "Info", "ExportDir")); });
}

void frmExport::cmdExportDir_Click()
{
    mdlBrowse::GetDirectory(this, txtExportDir, "Current Export Directory");
}

void frmExport::cmdExport_Click()
{
    if (Busy())
        return;
    mdlCommon::Procedure p("cmdExport_Click", {objectName()});
    bool closeAfter = false;
    p.run([&] {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QString exportDir = txtExportDir->text();
        if (exportDir.endsWith('\\') || exportDir.endsWith('/'))
            exportDir.chop(1);
        if (!TargetFolderThere(exportDir, "Create Export Directory"))
            return;
        const QString exportFile = mdlCommon::GetPath(exportDir, "QUORVA.EXP");
        const QString nativeFile = sys::nativePath(exportFile);
        // The export folder is reached once through the door and held: the export file and the
        // copies are written, and removed, in it, so a folder swapped for another user's link
        // meanwhile leads nothing elsewhere.
        QString exportName;
        const sys::DoorFolder exportFolder = sys::DoorFolder::parentOf(nativeFile, &exportName);
        if (!exportFolder.ok())
            throw RunError(rt::PathFileAccess, "Path/File access error: " + exportFolder.error());

        QByteArray kept;   // the old lines of the documents not exported now, after Yes
        if (exportFolder.look(exportName).kind != sys::Entry::Absent) {
            const int answer = mdlCommon::MsgBox(Cr({"Warning: The export file already exist!",
                                                     "'Yes' to append to this file.", "'No' to overwrite this file.",
                                                     "'Cancel' to end without exporting."}),
                                                 ui::vbYesNoCancel | ui::vbCritical, "Export File Exists");
            if (answer == ui::vbCancel) {
                QGuiApplication::restoreOverrideCursor();
                closeAfter = true;
                return;
            }
            // The run replaces the files of the documents it exports: until the new export file
            // takes its place, the old one lists none of them (a run that stops half way then
            // leaves no list of a file that it removed or changed).
            if (answer == ui::vbYes) {
                QString why;
                const std::optional<QByteArray> old = sys::readNoForeignLinks(nativeFile, &why);
                if (!old)
                    throw RunError(rt::PermissionDenied, why);
                kept = *old;
                QList<qint32> numbers;
                for (int row = 0; row < lstImages->count(); ++row)
                    numbers << mdlDataAccess::ListedImageNumber(lstImages->item(row));
                std::sort(numbers.begin(), numbers.end());
                const QByteArray others =
                    exportfile::WithoutDocuments(kept, {numbers.constData(), size_t(numbers.size())});
                if (others.size() != kept.size()) {
                    sys::TempSibling rewritten(exportFolder, exportName);
                    if (!rewritten.ok() || !rewritten.write(others) || !rewritten.commit(sys::TempSibling::FolderFlush::No))
                        throw RunError(rt::PathFileAccess, "Path/File access error: " + rewritten.error());
                }
                kept = others;   // this run's lines take the place of the ones taken out
            } else if (const sys::Step removed = exportFolder.remove(exportName); !removed) {
                throw RunError(rt::PathFileAccess, "Path/File access error: " + removed.error);
            }
        }
        sys::TempSibling out(exportFolder, exportName);
        if (!out.ok() || !out.write(kept))
            throw RunError(rt::PathFileAccess, "Path/File access error: " + out.error());
        KeptOnFailure onFailure(out, exportFolder);

        QList<mdlDataAccess::ExportDocument> chunk;   // read ahead, in ascending number
        qsizetype chunkLeft = 0;                       // documents of the chunk not yet reached
        auto nextRead = chunk.cbegin();
        // GetPath joins with a separator that the folder alone decides, and the native form and
        // the comparison of two paths of one file name are those of their folders: each folder's
        // part is made once.
        const QString targetFolder = mdlCommon::GetPath(exportDir, QString());
        QString sourceDir, sourceFolder, nativeSourceFolder;
        bool sameFolder = false;
        QByteArray lines;   // of the document in hand
        // The documents that lie in the export folder already are only listed: their files are
        // looked for ahead, from the document in hand to the end of the batch read with it, as
        // far as they share its folder.
        find::FilesAhead filesAhead;
        bool lookAhead = true;   // a new batch, or a new folder
        const auto exportOne = [&](Documents documents) {
            if (chunkLeft == 0) {
                filesAhead.stop();
                const Documents ahead = documents.first(std::min<size_t>(kChunk, documents.size()));
                chunk = mdlDataAccess::ReadExportDocuments(ahead);
                nextRead = chunk.cbegin();
                chunkLeft = qsizetype(ahead.size());
                lookAhead = true;
            }
            --chunkLeft;
            const qint32 image = documents.front();
            g.CurImageNum = image;
            while (nextRead != chunk.cend() && nextRead->image.ImageNo < image)
                ++nextRead;
            if (nextRead == chunk.cend() || nextRead->image.ImageNo != image)
                return Step::Next;
            const mdlDataAccess::ExportDocument& document = *nextRead;
            if (document.beingDeleted) {
                lookAhead = true;   // the files may change while the box is open
                return BeingDeleted(image);
            }
            if (document.foreignFolder) {
                lookAhead = true;
                return Refused(image, {mdlDataAccess::ImageFound::ForeignFolder, image, document.image.Path});
            }
            if (document.unreadDate) {
                lookAhead = true;   // the files may change while the box is open
                UnreadDate(image, *document.unreadDate);
                return Step::Next;
            }
            const mdlDataAccess::ImageRec& row = document.image;
            mdlDataAccess::dtvImage = row;
            g.CurImageDir = row.Path;
            g.CurImageName = mdlCommon::GetImageName(image, row.Type);
            if (sourceDir != row.Path || sourceFolder.isNull()) {
                sourceDir = row.Path;
                sourceFolder = mdlCommon::GetPath(sourceDir, QString());
                nativeSourceFolder = sys::nativePath(sourceFolder);
                sameFolder = sourceFolder.compare(targetFolder, Qt::CaseInsensitive) == 0;
                lookAhead = true;
            }
            const qsizetype at = nextRead - chunk.cbegin();
            if (sameFolder && lookAhead) {
                std::vector<QString> paths(size_t(chunk.size() - at));
                for (qsizetype k = at; k < chunk.size(); ++k) {
                    const mdlDataAccess::ImageRec& next = chunk[k].image;
                    if (next.Path == sourceDir && next.ImageNo >= 0)
                        paths[size_t(k - at)] = nativeSourceFolder + "TR" + mdlCommon::ImageNameTail(next.ImageNo, next.Type);
                }
                filesAhead.start(at, std::move(paths));
                lookAhead = false;
            }
            g.CurImagePath = sourceFolder + g.CurImageName;
            const QString source = nativeSourceFolder + g.CurImageName;
            if (!filesAhead.found(at, source) && !QFile::exists(source)) {
                lookAhead = true;   // the files may change while the box is open
                return MissingFile(g.CurImagePath, "  'RETRY' to try to export rest of files");
            }
            // What is copied is read whole first; a document that is not is neither copied nor listed.
            if (!sameFolder && !ReadsWhole(image, g.CurImagePath, "not exported"))
                return Step::Next;
            if (!sameFolder) {
                const QString target = targetFolder + g.CurImageName;
                QString why;
                if (!sys::copyNoForeignLinks(source, exportFolder, g.CurImageName, &why)) {
                    CopyFailed(target, why);
                    return Step::End;
                }
                onFailure.copied(g.CurImageName);
                if (!cboExclude->isChecked()) {
                    const QString original = mdlCommon::GetImageName(image, row.Type, QString("OR"));
                    const QString from = nativeSourceFolder + original;
                    // a failed original copy is passed over
                    if (QFile::exists(from) && sys::copyNoForeignLinks(from, exportFolder, original))
                        onFailure.copied(original);
                }
            }
            lines.resize(0);
            exportfile::AppendImgLine(lines, row);
            for (const mdlDataAccess::ExportEntry& e : document.entries)
                exportfile::AppendInfLine(lines, image, document.textsOf(e), e.EntryDate);
            if (!out.write(lines))
                throw RunError(rt::PathFileAccess, "Path/File access error: " + out.error());
            onFailure.listed();
            return Step::Next;
        };
        // After Abort or a failed copy the folder is not remembered; the lines written stay.
        RunOver(exportOne, [&](Step ended) {
            if (ended == Step::Next)
                mdlCommon::PutIni(g.IniFile, "Info", "ExportDir", exportDir);
            if (!out.commit())
                throw RunError(rt::PathFileAccess, "Path/File access error: " + out.error());
        });
    });
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (closeAfter)
        close();
}

void frmExport::UnreadDate(qint32 image, const QString& stored)
{
    const bool waiting = QGuiApplication::overrideCursor() != nullptr;
    if (waiting)
        QGuiApplication::restoreOverrideCursor();
    const QString what = stored.isNull() ? QString("An entry date of image number %1 is empty").arg(image)
                                         : QString("The entry date \"%1\" of image number %2 is no date").arg(stored).arg(image);
    mdlCommon::MsgBox(what + ":\rthe document is not exported.", ui::vbExclamation | ui::vbOKOnly,
                      "Entry Date Cannot Be Read");
    if (waiting)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}
