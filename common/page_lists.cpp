/*
 * Builds and reads the semicolon-separated lists of files to be output. AddFileAndMessage appends
 * a path and its page list to one list and the matching message string to a second; BuildFileList
 * takes the paths out again, and CheckPages turns a single page list into flags. The alternation
 * of path and pages holds only while neither contains a semicolon, which AddFileAndMessage checks
 * before it adds anything. DeleteTempFiles removes listed files, but only those below the
 * temporary folder.
 */
#include "common/page_lists.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/messages.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "platform/sys/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

namespace mdlCommon {
namespace {

// The items of a list as the run time splits it: none for "", the whole text for an empty
// delimiter.
QStringList splitList(const QString& list, const QString& delimiter)
{
    // QString::split would give one empty item for an empty text.
    if (list.isEmpty())
        return {};
    if (delimiter.isEmpty())
        return {list};
    return list.split(delimiter);
}

// The file lies in the temporary folder (or a folder below it).
bool insideTempDir(const QString& file)
{
    if (g.TempDir.isEmpty() || file.isEmpty())
        return false;
    // canonicalFilePath resolves links and ".." and gives "" for a path that does not exist, so a
    // missing folder ends in false below.
    const QString temp = QFileInfo(sys::nativePath(g.TempDir)).canonicalFilePath();
    const QFileInfo info(sys::nativePath(file));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (temp.isEmpty() || folder.isEmpty() || info.isDir())
        return false;
    // The added "/" keeps "/tmp/work2" from counting as inside "/tmp/work"; the root already ends
    // with one.
    return folder == temp || folder.startsWith(temp == "/" ? temp : temp + "/");
}

// Shows the wait cursor for the lifetime of the object, so it is taken back even when an exception
// leaves the block. Without a GUI application it does nothing.
class WaitPointer {
public:
    WaitPointer()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_set = true;
        }
    }
    ~WaitPointer()
    {
        if (m_set && QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_set = false;
};

} // namespace

std::optional<PageFlags> CheckPages(const QString& pageList)
{
    std::optional<PageFlags> result;
    Procedure p("CheckPages", {pageList});
    p.run([&] {
        PageFlags flags;
        // Only "All" in exactly this spelling, or an empty list, selects every page.
        const bool every = pageList.isEmpty() || pageList == "All";
        flags.fill(every);
        if (!every) {
            for (const QString& item : pageList.split(',')) {
                // Takes the item's leading number: " 3" gives 3, and an empty item, as in "1,,3",
                // sets flag 0.
                const qint16 page = ToInt16(item);
                // The page number is itself the index; a negative one would turn into a huge
                // size_t.
                if (page < 0 || page > 999)
                    throw RunError(rt::SubscriptOutOfRange);
                flags[size_t(page)] = true;
            }
        }
        // Assigned only after the whole list was read, so one bad item leaves the result without a
        // value.
        result = flags;
    });
    return result;
}

QString BuildFileList(const QString& fileList, const QString& delimiter, bool& somePages)
{
    return BuildFileList(fileList, somePages).join(delimiter);
}

QStringList BuildFileList(const QString& fileList, bool& somePages)
{
    QStringList result;
    Procedure p("BuildFileList", {fileList});
    p.run([&] {
        // Reset before anything can throw, so the caller's old value does not survive a failure.
        somePages = false;
        const QStringList items = splitList(fileList, ";");
        QStringList paths;
        // Steps over pairs: "a.tif;All;b.tif;1,3" gives a.tif and b.tif and sets somePages because
        // of "1,3".
        for (qsizetype i = 0; i < items.size(); i += 2) {
            // A path without its page item fails the whole list; the paths gathered so far are
            // dropped.
            if (i + 1 >= items.size())
                throw RunError(rt::SubscriptOutOfRange);
            paths << items[i];
            const QString& pages = items[i + 1];
            if (!pages.isEmpty() && pages != "All")
                somePages = true;
        }
        result = paths;
    });
    return result;
}

void DeleteTempFiles(const QString& list, const QString& delimiter)
{
    DeleteTempFiles(splitList(list, delimiter));
}

void DeleteTempFiles(const QStringList& files)
{
    Procedure p("DeleteTempFiles", {files.join(";")});
    p.run([&] {
        WaitPointer wait;
        for (const QString& item : files) {
            p.step("Filename = " + item);
            // Other files are passed over without a message, so a list may also name documents
            // outside the temporary folder, and these stay.
            if (insideTempDir(item))
                KillFile(item);
        }
    });
}

bool AddFileAndMessage(QString& fileList, QString& messageList, const QString& pageList)
{
    bool result = false;
    Procedure p("AddFileAndMessage");
    p.run([&] {
        if (g.CurImagePath.isEmpty())
            return;
        if (g.CurImagePath.contains(';')) {
            MsgBox("The file " + g.CurImagePath + " cannot be queued: its name contains a semicolon (;).",
                   ui::vbExclamation);
            return;
        }
        if (pageList.contains(';')) {
            MsgBox("The page list " + pageList + " cannot be queued: it contains a semicolon (;).", ui::vbExclamation);
            return;
        }
        // PutArg has turned semicolons in the values into commas, so the message remains a single
        // item of its list.
        const QString message = BuildMessageString();
        // The file list decides for both, because a message may be empty. If the first message is
        // "", the second must still follow a ";" to stay the partner of the second file.
        if (!fileList.isEmpty()) {
            fileList += ";";
            messageList += ";";
        }
        fileList += g.CurImagePath + ";" + pageList;
        messageList += message;
        result = true;
    });
    return result;
}

} // namespace mdlCommon
