// Dropped files and mail attachments: OLEDragDrop and OleEmailAttachment, and the private
// folders the attachments are saved in.
#include "capture/drop_intake.h"
#include "common/error_frame.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "platform/door/door_folder.h"
#include "platform/sys/work_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

using namespace mdlCommon;

namespace mdlViewScan {
namespace {

// The attachment files this program saved, and the folders it made for them (absolute paths).
QSet<QString>& savedFiles()
{
    static QSet<QString> files;
    return files;
}

QSet<QString>& dropFolders()
{
    static QSet<QString> folders;
    return folders;
}

// A new folder for one drop's attachments: made exclusively, readable by this user only, in the
// temporary folder as the door reached it. A work folder of this process (sys::newWorkFile): what
// a killed run left in it goes with a later clean-up of the temporary folder.
QString newDropFolder(sys::DoorFolder& drop)
{
    const auto cannot = [](const QString& why) {
        return RunError(rt::PathFileAccess, "Can't make a folder for the attachments in " + g.TempDir + ": " + why);
    };
    const sys::DoorFolder temp = sys::DoorFolder::make(QDir(g.TempDir).absolutePath());
    if (!temp.ok())
        throw cannot(temp.refused() ? temp.error() : QString::fromLocal8Bit(std::strerror(temp.number())));
    const QString path = sys::newWorkFile(QDir(g.TempDir).absolutePath(), "QVDrop");
    const QString name = QFileInfo(path).fileName();
    const sys::Step made = temp.makeNewFolder(name, 0700);
    if (!made)
        throw cannot(made.refused ? made.error : QString::fromLocal8Bit(std::strerror(made.number)));
    drop = temp.folder(name);
    if (!drop.ok())
        throw cannot(drop.error());
    dropFolders().insert(path);
    return path;
}

void writeNewFile(const sys::DoorFolder& folder, const QString& path, const QByteArray& bytes)
{
    const sys::OpenedFile file = folder.openFile(QFileInfo(path).fileName(), O_WRONLY | O_CREAT | O_EXCL);
    if (!file.ok())
        throw RunError(rt::PathFileAccess, file.refused ? file.error : path + ": " + QString::fromLocal8Bit(std::strerror(file.number)));
    if (!sys::writeAllTo(file.fd.get(), bytes))
        throw RunError(rt::PathFileAccess, path + ": " + QString::fromLocal8Bit(std::strerror(errno)));
}

// The path for an attachment in its drop's folder: a second attachment of the same name in one
// drop becomes "name (2).pdf", so that neither is lost.
QString freeName(const QString& folder, const QString& name)
{
    QString path = GetPath(folder, name);
    const qsizetype dot = name.size() - 4;
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = GetPath(folder, name.left(dot) + " (" + QString::number(n) + ")" + name.mid(dot));
    return path;
}

bool holdsControl(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The name as a box can show it: each control character as "?".
QString printable(QString text)
{
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = '?';
    return text;
}

const char* const kInvalidContent =
    "You may only drag and drop PDF or TIF files and attachments to add them to Quorva.";

// The box for files that cannot stand in a dropped-file list (their names as a box shows them).
void refuseUnlistable(const QStringList& names)
{
    MsgBox("These file names hold a tab or a line break and cannot be added; rename the files and drop "
           "them again:\r" + names.join('\r'),
           ui::vbExclamation | ui::vbOKOnly, "Invalid Content");
}

} // namespace

bool AcceptedFile(const QString& name)
{
    return name.right(4).compare(".tif", Qt::CaseInsensitive) == 0 ||
           name.right(4).compare(".pdf", Qt::CaseInsensitive) == 0;
}

QString SafeAttachmentName(const QString& name)
{
    const qsizetype cut = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    const QString last = name.mid(cut + 1);
    if (last.isEmpty() || last == "." || last == "..")
        return {};
    return holdsControl(last) ? QString() : last;
}

QStringList DroppedPaths(const QString& Files)
{
    QStringList pieces = Files.split('\t');
    pieces.removeLast();
    return pieces;
}

bool ListablePath(const QString& Path)
{
    if (!holdsControl(Path))
        return true;
    refuseUnlistable({printable(Path)});
    return false;
}

QString OLEDragDrop(const QMimeData* Data, QWidget* TargetForm, bool& FromMail)
{
    QString result;
    Procedure p("OLEDragDrop");
    const bool ran = p.run([&] {
        if (TargetForm) {
            TargetForm->activateWindow();
            TargetForm->setFocus();
        }
        bool rejected = false;
        QStringList unlistable;
        if (Data && Data->hasUrls()) {
            const QList<QUrl> urls = Data->urls();
            if (urls.isEmpty())
                rejected = true;
            for (const QUrl& url : urls) {
                const QString path = url.isLocalFile() ? QFileInfo(url.toLocalFile()).absoluteFilePath() : QString();
                if (path.isEmpty() || !AcceptedFile(path) || !QFileInfo(path).isFile())
                    rejected = true;
                else if (holdsControl(path))   // a TAB would split the list, a line break the boxes
                    unlistable << printable(path);
                else
                    result += path + "\t";
            }
        } else if (OleEmailAttachment(MimeDropData(Data), result)) {
            FromMail = true;
        } else {
            rejected = true;
        }
        if (rejected)
            MsgBox(kInvalidContent, ui::vbExclamation | ui::vbOKOnly, "Invalid Content");
        if (!unlistable.isEmpty())
            refuseUnlistable(unlistable);
    });
    return ran ? result : QString();
}

bool OleEmailAttachment(const DropDataObject& Data, QString& Files)
{
    bool result = false;
    Procedure p("OleEmailAttachment");
    p.run([&] {
        // The reader only reads; the drop's data outlives this call.
        DragDropAttachment dda(std::shared_ptr<const DropDataObject>(&Data, [](const DropDataObject*) {}));
        QString folder;
        sys::DoorFolder drop;
        const qint32 count = dda.Count();
        for (qint32 i = 0; i < count; ++i) {
            const QString name = SafeAttachmentName(dda.Filename(i));
            if (name.isEmpty() || !AcceptedFile(name))
                continue;
            result = true;
            if (folder.isEmpty())
                folder = newDropFolder(drop);
            const QString path = freeName(folder, name);
            writeNewFile(drop, path, dda.Attachment(i));
            savedFiles().insert(path);
            Files += path + "\t";
        }
    });
    return result;
}

void RemoveSavedAttachments(const QStringList& paths)
{
    QSet<QString> folders;
    for (const QString& listed : paths) {
        const QString path = QFileInfo(listed).absoluteFilePath();
        if (!savedFiles().contains(path))
            continue;
        sys::removeFile(path);
        savedFiles().remove(path);
        folders.insert(QFileInfo(path).path());
    }
    for (const QString& folder : folders) {
        if (!dropFolders().contains(folder))
            continue;
        QString name;
        const sys::DoorFolder temp = sys::DoorFolder::parentOf(folder, &name);
        if (temp.look(name).kind == sys::Entry::Folder && temp.removeFolder(name))   // only once it is empty
            dropFolders().remove(folder);
    }
}

} // namespace mdlViewScan
