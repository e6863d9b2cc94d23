#include "find/frm_export.h"
#include "find/export_file.h"
#include "common/long_run.h"
#include "common/controls.h"
#include "common/criteria.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/folder_browser.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "database/document_lists.h"
#include "database/export_rows.h"
#include "platform/sys/paths.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <exception>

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
    explicit KeptOnFailure(QSaveFile& out) : m_out(out), m_failures(std::uncaught_exceptions()) {}
    ~KeptOnFailure()
    {
        if (std::uncaught_exceptions() <= m_failures)
            return;
        for (const QString& file : m_copied)
            QFile::remove(file);
        if (m_out.isOpen())
            m_out.commit();
    }
    KeptOnFailure(const KeptOnFailure&) = delete;
    KeptOnFailure& operator=(const KeptOnFailure&) = delete;

    void copied(const QString& file) { m_copied << file; }
    void listed() { m_copied.clear(); }

private:
    QSaveFile& m_out;
    const int m_failures;
    QStringList m_copied;   // of the document in hand
};

} // namespace

frmExport::frmExport(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint),
      lblExportFiles(named<QLabel>(this, "lblExportFiles")),
      lstImages(named<QListWidget>(this, "lstImages")),
      lblExportDir(named<QLabel>(this, "lblExportDir")),
      txtExportDir(named<QLineEdit>(this, "txtExportDir")),
      cmdExportDir(named<QPushButton>(this, "cmdExportDir")),
      lblExclude(named<QLabel>(this, "lblExclude")),
      cboExclude(named<QCheckBox>(this, "cboExclude")),
      cmdExport(named<QPushButton>(this, "cmdExport")),
      cmdCancel(named<QPushButton>(this, "cmdCancel")),
      prgExport(named<QProgressBar>(this, "prgExport"))
{
    setObjectName("frmExport");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Export Images");
    lblExportFiles->setText("Export Files:");
    lblExportDir->setText("Export Directory:");
    txtExportDir->setToolTip("Path name of the Quorva database");
    cmdExportDir->setText("...");
    lblExclude->setText("Exclude Originals:");
    cboExclude->setToolTip("Check this to not send the original images");
    cmdExport->setText("E&xport");
    cmdExport->setToolTip("Export these test reports to the target directory");
    cmdCancel->setText("&Cancel");
    cmdCancel->setToolTip("Do not export any files");
    for (QPushButton* b : {cmdExportDir, cmdExport, cmdCancel})
        b->setAutoDefault(false);
    prgExport->setVisible(false);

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

    connect(cmdExportDir, &QPushButton::clicked, this, &frmExport::cmdExportDir_Click);
    connect(cmdExport, &QPushButton::clicked, this, &frmExport::cmdExport_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmExport::cmdCancel_Click);
    connect(lstImages, &QListWidget::itemClicked, this, &frmExport::lstImages_Click);
    Form_Load();
}

void frmExport::Form_Load()
{
    mdlCommon::Procedure p("Form_Load", {objectName()});
    p.run([&] {
        txtExportDir->setText(mdlCommon::GetIni(g.IniFile, "Info", "ExportDir"));
        mdlDataAccess::LoadImages(lstImages, g.FindCriteria, false);
        // The rows come in ascending number, each once; they are sorted and a repeated number
        // dropped only where that does not hold.
        using mdlDataAccess::ListedImageNumber;
        bool ascending = true;
        for (int i = 1, n = lstImages->count(); i < n && ascending; ++i)
            ascending = ListedImageNumber(lstImages->item(i - 1)) < ListedImageNumber(lstImages->item(i));
        if (!ascending) {
            lstImages->sortItems();   // sorted once filled: a sorted insert of each row costs more
            for (int i = lstImages->count() - 1; i > 0; --i)
                if (ListedImageNumber(lstImages->item(i)) == ListedImageNumber(lstImages->item(i - 1)))
                    delete lstImages->takeItem(i);
        }
        Cancelled = false;
        Busy = false;
    });
}

void frmExport::cmdExportDir_Click()
{
    mdlBrowse::GetDirectory(this, txtExportDir, "Current Export Directory");
}

void frmExport::lstImages_Click() { lstImages->clearSelection(); }

void frmExport::cmdCancel_Click()
{
    if (!Busy)
        close();
    Cancelled = true;
}

void frmExport::closeEvent(QCloseEvent* e)
{
    // The close box during a run stops it after the document in hand, as Cancel does; the run
    // then closes the window itself.
    if (Busy) {
        Cancelled = true;
        e->ignore();
        return;
    }
    e->accept();
}

void frmExport::cmdExport_Click()
{
    mdlCommon::Procedure p("cmdExport_Click", {objectName()});
    bool closeAfter = false;
    p.run([&] {
        Busy = true;
        bool ignoreMissing = false;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QString exportDir = txtExportDir->text();
        if (exportDir.endsWith('\\') || exportDir.endsWith('/'))
            exportDir.chop(1);
        const QString exportFile = mdlCommon::GetPath(exportDir, "QUORVA.EXP");
        const QString nativeFile = sys::nativePath(exportFile);

        QByteArray kept;   // the old lines, after Yes
        if (QFile::exists(nativeFile)) {
            const int answer = mdlCommon::MsgBox(Cr({"Warning: The export file already exist!",
                                                     "'Yes' to append to this file.", "'No' to overwrite this file.",
                                                     "'Cancel' to end without exporting."}),
                                                 ui::vbYesNoCancel | ui::vbCritical, "Export File Exists");
            if (answer == ui::vbCancel) {
                QGuiApplication::restoreOverrideCursor();
                closeAfter = true;
                return;
            }
            if (answer == ui::vbYes) {
                QFile old(nativeFile);
                if (!old.open(QIODevice::ReadOnly))
                    throw RunError(rt::PermissionDenied, old.errorString());
                kept = old.readAll();
            }
        }
        QSaveFile out(nativeFile);
        if (!QFileInfo(sys::nativePath(exportDir)).isDir())
            throw RunError(rt::PathNotFound);
        if (!out.open(QIODevice::WriteOnly) || out.write(kept) != kept.size())
            throw RunError(rt::PathFileAccess, "Path/File access error: " + out.errorString());
        auto finish = [&] {
            if (!out.commit())
                throw RunError(rt::PathFileAccess, "Path/File access error: " + out.errorString());
        };
        KeptOnFailure onFailure(out);

        const int n = lstImages->count();
        LongRun run(prgExport, {cmdExport, cmdExportDir, cboExclude, txtExportDir}, n, Cancelled);
        std::map<qint32, mdlDataAccess::ExportDocument> chunk;
        // Handled rows leave the top of the list a chunk at a time (one at a time would move
        // every row below for each document).
        int removed = 0, handled = 0;
        auto dropHandled = [&](int handled) {
            lstImages->model()->removeRows(0, handled - removed);
            removed = handled;
        };
        for (int i = 0; i < n; ++i) {
            if (i % kChunk == 0) {
                dropHandled(i);
                QList<qint32> numbers;
                for (int k = 0; k < kChunk && k < lstImages->count(); ++k)
                    numbers << mdlDataAccess::ListedImageNumber(lstImages->item(k));
                chunk = mdlDataAccess::ReadExportDocuments(numbers);
            }
            const qint32 image = mdlDataAccess::ListedImageNumber(lstImages->item(i - removed));
            g.CurImageNum = image;
            const auto document = chunk.find(image);
            bool skip = document == chunk.end();
            if (!skip) {
                const mdlDataAccess::ImageRec& row = document->second.image;
                mdlDataAccess::dtvImage = row;
                g.CurImageDir = row.Path;
                g.CurImageName = mdlCommon::GetImageName(image, row.Type);
                g.CurImagePath = mdlCommon::GetPath(g.CurImageDir, g.CurImageName);
                const QString target = mdlCommon::GetPath(exportDir, g.CurImageName);
                const QString source = sys::nativePath(g.CurImagePath);
                if (!QFile::exists(source)) {
                    skip = true;
                    if (!ignoreMissing) {
                        QGuiApplication::restoreOverrideCursor();
                        const int answer = mdlCommon::MsgBox(
                            "Warning: " + g.CurImagePath + " does not exist!\rClick:\r"
                                "  'RETRY' to try to export rest of files\r  'IGNORE' to ignore any more errors\r"
                                "  'ABORT' to stop",
                            ui::vbAbortRetryIgnore | ui::vbCritical, "File does not exist!");
                        if (answer == ui::vbAbort) {
                            finish();
                            closeAfter = true;
                            return;
                        }
                        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                        ignoreMissing = answer == ui::vbIgnore;
                    }
                } else if (g.CurImagePath.compare(target, Qt::CaseInsensitive) != 0) {
                    const QString nativeTarget = sys::nativePath(target);
                    QFile::remove(nativeTarget);
                    QFile from(source);
                    if (!from.copy(nativeTarget)) {
                        QGuiApplication::restoreOverrideCursor();
                        QFile::remove(nativeTarget);
                        mdlCommon::MsgBox("Error: " + from.errorString() +
                                              "\rThe remaining files cannot be copied to the disk.",
                                          ui::vbOKOnly | ui::vbCritical, "Error moving file!");
                        finish();
                        closeAfter = true;
                        return;
                    }
                    onFailure.copied(nativeTarget);
                    if (!cboExclude->isChecked()) {
                        const QString original = mdlCommon::GetImageName(image, row.Type, QString("OR"));
                        const QString from = sys::nativePath(mdlCommon::GetPath(g.CurImageDir, original));
                        const QString to = sys::nativePath(mdlCommon::GetPath(exportDir, original));
                        if (QFile::exists(from)) {
                            QFile::remove(to);
                            if (QFile::copy(from, to))   // a failed original copy is passed over
                                onFailure.copied(to);
                        }
                    }
                }
                if (!skip) {
                    QByteArray lines = exportfile::ImgLine(row);
                    for (const mdlDataAccess::InfoRec& e : document->second.entries)
                        exportfile::AppendInfLine(lines, image, e);
                    if (out.write(lines) != lines.size())
                        throw RunError(rt::PathFileAccess, "Path/File access error: " + out.errorString());
                    onFailure.listed();
                }
            }
            handled = i + 1;
            if (run.stepDone())
                break;
        }
        dropHandled(handled);
        mdlCommon::PutIni(g.IniFile, "Info", "ExportDir", exportDir);
        finish();
        QGuiApplication::restoreOverrideCursor();
        closeAfter = true;
    });
    Busy = false;
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (closeAfter)
        close();
}
