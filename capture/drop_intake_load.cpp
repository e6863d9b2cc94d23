// LoadFilesToControl: the pages of a dropped-file list into one work file.
#include "capture/drop_intake.h"
#include "common/error_frame.h"
#include "common/image_attributes.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "platform/door/door_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>

using namespace mdlCommon;

namespace mdlViewScan {
namespace {

// The controls and targets a load is working on.
QSet<const ScanImageControl*>& busyControls()
{
    static QSet<const ScanImageControl*> controls;
    return controls;
}

QSet<QString>& busyTargets()
{
    static QSet<QString> targets;
    return targets;
}

// The controls whose load is to stop after the page at hand.
QSet<const ScanImageControl*>& stopAsked()
{
    static QSet<const ScanImageControl*> controls;
    return controls;
}

class LoadGuard {
public:
    LoadGuard(const ScanImageControl& control, const QString& target)
        : m_control(&control), m_target(QFileInfo(target).absoluteFilePath())
    {
        m_taken = !busyControls().contains(m_control) && !busyTargets().contains(m_target);
        if (m_taken) {
            busyControls().insert(m_control);
            busyTargets().insert(m_target);
        }
    }
    ~LoadGuard()
    {
        if (m_taken) {
            busyControls().remove(m_control);
            busyTargets().remove(m_target);
            stopAsked().remove(m_control);
        }
    }
    bool taken() const { return m_taken; }

private:
    const ScanImageControl* m_control;
    QString m_target;
    bool m_taken = false;
};

void check(const img::Status& s)
{
    if (!s)
        throw ImageRunError(s);
}

// The pages of every listed file into Target: replacing it, or behind its pages with `append`.
bool loadFiles(ScanImageControl& Control, const QString& Files, const QString& Target, bool RemoveFiles, bool append,
               qint16& PageCount)
{
    LoadGuard guard(Control, Target);
    if (!guard.taken())
        return false;
    const QStringList paths = DroppedPaths(Files);
    PageCount = 0;
    // Nothing to load: the target and the control stay as they are.
    if (paths.isEmpty())
        return true;

    bool loaded = false;
    Procedure p("LoadFilesToControl");
    p.run([&] {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        img::ImageDocument& doc = Control.doc();
        doc.setAppendImage(false);
        Control.showWholePage();
        doc.setPdfResolution(ToInt16(g.HighDPI.isEmpty() ? QString("300") : g.HighDPI));
        doc.setPdfBiLevel(true);   // every page is reduced to two colours below: a PDF page is drawn as one

        if (append) {
            doc.setAppendImage(QFileInfo(Target).isFile());
        } else {
            p.step("Deleting '" + Target + "' if it exists");
            if (QFileInfo(Target).isFile())
                if (const sys::Step gone = sys::removeFile(Target); !gone)
                    throw RunError(rt::PermissionDenied, gone.refused ? gone.error : Target);
        }
        doc.close();   // it may hold the target
        Control.Refresh();

        for (const QString& path : paths) {
            p.step("Setting Picture to '" + path + "'");
            check(doc.open(path));
            const int pages = doc.pageCount();
            PageCount = ToInt16(double(PageCount) + pages);
            for (int page = 1; page <= pages; ++page) {
                p.step("Setting Picture to '" + path + "'");
                check(doc.setPageNumber(page - 1));
                if (doc.imageColors() > 2)
                    check(doc.reduceToBiLevel());
                Control.Refresh();
                QCoreApplication::processEvents();
                p.step("Saving page " + QString::number(page) + " to '" + Target + "'");
                // SaveImage has shown its own box when the page could not be written
                if (!SaveImage(doc, Target))
                    return;
                doc.setAppendImage(true);
                if (stopAsked().contains(&Control))
                    return;
            }
        }
        if (RemoveFiles)
            RemoveSavedAttachments(paths);
        loaded = true;
    });
    ui::ResetPointer();
    return loaded;
}

} // namespace

bool LoadingInto(const ScanImageControl& Control) { return busyControls().contains(&Control); }

void StopLoading(const ScanImageControl& Control)
{
    if (LoadingInto(Control))
        stopAsked().insert(&Control);
}

bool LoadFilesToControl(ScanImageControl& Control, const QString& Files, const QString& Target, bool RemoveFiles,
                        qint16& PageCount)
{
    return loadFiles(Control, Files, Target, RemoveFiles, false, PageCount);
}

bool AppendFilesToControl(ScanImageControl& Control, const QString& Files, const QString& Target, qint16& PageCount)
{
    return loadFiles(Control, Files, Target, false, true, PageCount);
}

} // namespace mdlViewScan
