// Quorva's work files beside the files it writes in a folder other programs and workstations share:
// what the clean-up of a folder removes, and what it never touches; a writer stopped or killed
// halfway; a second path to the folder whose locks are not shared with the first.

#include "platform/door/document_lock.h"
#include "platform/door/safe_file.h"
#include "platform/sys/work_files.h"
#include "tests/platform/sys_fixture.h"
#include "tests/support/child_process.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <atomic>
#include <functional>
#include <cstdio>
#include <iostream>
#include <thread>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The name a copy of `fileName` made by the process `pid` of this machine has.
QString copyOf(const QString& fileName, pid_t pid, const QString& suffix = "Ab12Cd")
{
    return ChildProcess::withProcess(sys::workFilePrefix(fileName), QString::number(pid)) + suffix;
}

// The entry of the folder that is a work file of process `pid` for `fileName`; "" when there is none.
QString entryWith(const QString& folder, pid_t pid, const QString& fileName)
{
    for (const QString& name : entries(folder))
        if (ChildProcess::processOf(name).section('.', 0, 0) == QString::number(pid) && name.contains("~" + fileName + "~"))
            return name;
    return {};
}

// The folder mounted a second time through bindfs (FUSE): the same files, but a lock taken
// through one path is not seen through the other, as on a share mounted without lock forwarding
// (NFS with local_lock, CIFS with nobrl, sshfs). Not mounted where FUSE or bindfs is missing.
class SecondPath {
public:
    SecondPath(const QString& folder, const QString& mountPoint) : m_mountPoint(mountPoint)
    {
        QDir().mkpath(mountPoint);
        if (QFile::exists("/dev/fuse") && QProcess::execute("bindfs", {"--no-allow-other", folder, mountPoint}) == 0)
            m_mounted = QFile::exists(mountPoint + "/" + QDir(folder).entryList(QDir::Files).value(0, "-"));
    }
    ~SecondPath()
    {
        if (m_mounted)
            QProcess::execute("fusermount", {"-u", m_mountPoint});
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_mountPoint;
    bool m_mounted = false;
};

class ClockOn {
public:
    explicit ClockOn(qint64 seconds) { sys::setCleanUpClock(qint64(::time(nullptr)) + seconds); }
    ~ClockOn() { sys::setCleanUpClock(std::nullopt); }
};

} // namespace

// A folder holding users' and other programs' hidden files beside their documents, Quorva's own
// work files (and a work folder) of live and gone processes and of another workstation. The
// clean-up removes the work files of gone owners at once, another workstation's after a day, and
// nothing else ever, however old: a name proves nothing unless it is in Quorva's own form. Work
// files handed over to another program (a mail client's copies) wait, besides, until nobody has
// touched them for a day: a date set back on one does not make it go sooner.
TEST(WorkFiles, TheCleanUpRemovesOnlyQuorvasFilesWhoseOwnerIsGone)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    auto path = [&](const QString& name) { return folder + "/" + name; };
    const QStringList documents = {"TR000123.TIF", "TR000124.TIF", "TR000007.TIF", "TR000008.TIF", "TR000009.TIF",
                                   "x.pdf", "thesis.pdf", "Scan.TIF", "invoice.pdf", "notes.txt"};
    for (const QString& document : documents)
        writeFile(path(document), "document");
    const pid_t gone = ChildProcess::goneProcessId();
    const QString goneCopy = copyOf("TR000010.TIF", gone);
    const QString ownCopy = copyOf("TR000011.TIF", ::getpid());
    const QString otherMachine = ".quorva~OTHERWS~0badc0de~4711~TR000012.TIF~Ab12Cd";
    const QString handed = sys::handedOverWorkFileTag();
    const QString goneLock = sys::lockFileOf(path("TR000013.TIF"));
    const QString otherMachineLock = sys::lockFileOf(path("TR000014.TIF"));
    const struct {
        QString name;
        QByteArray content;
        bool stays, staysADayLater;
    } files[] = {
        {".TR000123.TIF.AbC123", "rsync at work", true, true},   // its document beside; rsync has it open
        {".TR000124.TIF.Zx81Qp", "rsync at work", true, true},
        {".thesis.pdf.backup", "a user's", true, true},
        {".Scan.TIF.before", "a user's", true, true},
        {".invoice.pdf.lock", "a user's", true, true},
        {".x.pdf.lock", "a user's, not empty", true, true},
        {".notes.txt", "a user's", true, true},
        {".quorva~notes", "someone's", true, true},
        {".quorva~WS~1~notapid~a.TIF~Ab12Cd", "someone's", true, true},
        {".invoice.pdf.lock.", "a user's", true, true},
        {".TR000007.TIF.q1W2e3", "a user's, in rsync's form", true, true},
        {".TR000008.TIF.lock", "", true, true},
        {".TR000009.TIF.k8J7h6", "held by a program (flock)", true, true},
        {".quorva~TR000008.TIF~lock.bak", "a user's", true, true},
        {goneCopy, "a killed writer's", false, false},
        {QString(goneCopy).replace("~Ab12Cd", "~Xy34Zw.tif"), "a killed window's work file", false, false},
        {ownCopy, "this process at work", true, true},
        {otherMachine, "another workstation's", true, false},
        {copyOf("TR000017.TIF", gone, handed), "a gone process's copy a mail client reads", true, false},
        {copyOf("TR000018.TIF", ::getpid(), handed), "this process's copy a mail client reads", true, true},
        {QString(otherMachine).replace("~Ab12Cd", "~" + handed), "another workstation's copy a mail client reads", true, false},
        {".quorva~WS~1~notapid~a.TIF~" + handed, "someone's", true, true},
        {".TR000019.TIF." + handed, "a user's, in rsync's form", true, true},
        {QFileInfo(goneLock).fileName(), sys::lockHolderText().replace(QByteArray::number(::getpid()), QByteArray::number(gone)), false, false},
        {QFileInfo(otherMachineLock).fileName(), "OTHERWS~0badc0de~4711\n", false, false},   // nobody holds it
    };
    for (const auto& f : files)
        writeFile(path(f.name), f.content);
    // Users' files as they have them: touched years ago. (Only a process's clock can be moved on
    // past the time their entries changed.)
    for (const QString& name : entries(folder)) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addYears(-3), QFileDevice::FileModificationTime));
    }
    // A killed process's work folder in the temporary folder, with what it held.
    const QString goneFolder = path(QString(goneCopy).replace("TR000010.TIF", "qvaipf"));
    ASSERT_TRUE(QDir().mkpath(goneFolder + "/sub"));
    writeFile(goneFolder + "/sub/TM000001.TIF", "a copy to print");
    // A killed process's folder of copies a mail client reads, made just now.
    const QString handedFolder = copyOf("attachments-Qw12Er", gone, handed);
    ASSERT_TRUE(QDir().mkpath(path(handedFolder) + "/1"));
    writeFile(path(handedFolder) + "/1/TR000020.TIF", "a copy to attach");
    // rsync writing without a lock; an earlier version's writer holding its flock; a live writer of
    // this machine with its copy and a document's lock.
    ChildProcess others([&](ChildProcess& me) {
        const int rsync = ::open(QFile::encodeName(path(".TR000123.TIF.AbC123")).constData(), O_WRONLY);
        const int earlier = ::open(QFile::encodeName(path(".TR000009.TIF.k8J7h6")).constData(), O_RDONLY);
        sys::TempSibling copy(path("TR000015.TIF"));
        sys::DocumentLock lock(path("TR000016.TIF"));
        if (rsync < 0 || ::flock(earlier, LOCK_EX) != 0 || !copy.write("half") || !lock.locked())
            return 1;
        me.tell('r');
        me.heard();
        return 0;
    });
    ASSERT_EQ(others.heard(), 'r');
    const QString liveCopy = entryWith(folder, others.pid(), "TR000015.TIF");
    const QString liveLock = QFileInfo(sys::DocumentLock::lockPath(path("TR000016.TIF"))).fileName();
    ASSERT_FALSE(liveCopy.isEmpty());

    QStringList expected = documents + QStringList{liveCopy, liveLock, handedFolder};
    for (const auto& f : files)
        if (f.stays)
            expected << f.name;
    expected.sort();
    sys::removeLeftoverSiblings(folder);
    EXPECT_EQ(entries(folder), expected);

    {
        const ClockOn aDayLater(24 * 60 * 60 + 60);
        sys::removeLeftoverSiblings(folder);
    }
    expected = documents + QStringList{liveCopy, liveLock};
    for (const auto& f : files)
        if (f.staysADayLater)
            expected << f.name;
    expected.sort();
    EXPECT_EQ(entries(folder), expected);
    others.tell('q');
    EXPECT_EQ(others.exitCode(), 0);
}

// A writer killed halfway leaves its copy; the next writer in the folder removes it. One that is
// only stopped keeps its copy and puts it in place when it goes on.
TEST(WorkFiles, AKilledWritersCopyGoesWithTheNextWriterAndAStoppedOneStays)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    auto halfWriter = [&](const QString& name) {
        return [folder, name](ChildProcess&) {
            sys::TempSibling copy(folder + "/" + name);
            if (!copy.write("first half, "))
                return 1;
            ::raise(SIGSTOP);
            return copy.write("second half") && copy.commit() ? 0 : 2;
        };
    };
    ChildProcess killed(halfWriter("TR000001.TIF"));
    ChildProcess stopped(halfWriter("TR000002.TIF"));
    ASSERT_TRUE(killed.stopped());
    ASSERT_TRUE(stopped.stopped());
    const QString killedCopy = entryWith(folder, killed.pid(), "TR000001.TIF");
    const QString stoppedCopy = entryWith(folder, stopped.pid(), "TR000002.TIF");
    ASSERT_FALSE(killedCopy.isEmpty());
    ASSERT_FALSE(stoppedCopy.isEmpty());
    killed.kill();
    EXPECT_EQ(entries(folder), QStringList({killedCopy, stoppedCopy})) << "a kill leaves the copy";

    ASSERT_TRUE(sys::replaceFile(folder + "/TR000003.TIF", "next"));
    EXPECT_EQ(entries(folder), QStringList({stoppedCopy, "TR000003.TIF"}));
    stopped.resume();
    EXPECT_EQ(stopped.exitCode(), 0);
    EXPECT_EQ(readFile(folder + "/TR000002.TIF"), "first half, second half");
    EXPECT_EQ(entries(folder), QStringList({"TR000002.TIF", "TR000003.TIF"}));
}

// A writer stopped in the middle of its copy on one path; another process writes and cleans the
// same folder through a second path that does not share its locks. The copy stays and the
// writer's commit succeeds.
TEST(WorkFiles, AWriterKeepsItsCopyWhileTheFolderIsCleanedThroughAPathWithoutItsLocks)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/docs";
    QDir().mkpath(folder);
    writeFile(folder + "/Quorva.ini", "[Info]\r\n");
    const SecondPath second(folder, dir.path() + "/share");
    const QString other = second.mounted() ? dir.path() + "/share" : folder;
    if (!second.mounted())
        std::cout << "[ NOTE     ] no FUSE mount here (bindfs, /dev/fuse): the second path is the folder itself\n";

    ChildProcess writer([&](ChildProcess&) {
        sys::TempSibling copy(folder + "/TR000001.TIF");
        if (!copy.write("first half, "))
            return 1;
        ::raise(SIGSTOP);
        return copy.write("second half") && copy.commit() ? 0 : 2;
    });
    ASSERT_TRUE(writer.stopped());
    ChildProcess cleaner([&](ChildProcess&) {
        sys::removeLeftoverSiblings(other);
        return sys::replaceFile(other + "/Quorva.ini", "[Info]\r\nA=1\r\n") && sys::replaceFile(other + "/TR000002.TIF", "x") ? 0 : 1;
    });
    EXPECT_EQ(cleaner.exitCode(), 0);
    EXPECT_FALSE(entryWith(folder, writer.pid(), "TR000001.TIF").isEmpty())
        << entries(folder).join(' ').toStdString();
    writer.resume();
    EXPECT_EQ(writer.exitCode(), 0);
    EXPECT_EQ(readFile(folder + "/TR000001.TIF"), "first half, second half");
    EXPECT_EQ(readFile(folder + "/Quorva.ini"), "[Info]\r\nA=1\r\n");
    EXPECT_EQ(entries(folder), QStringList({"Quorva.ini", "TR000001.TIF", "TR000002.TIF"}));
}

// A name says whose the copy is and which file it is for; a name too long for a lock file keeps
// its start and gets a digest, so two long names never share a lock.
TEST(WorkFiles, NamesSayWhoseAndStayWithinTheNameLimit)
{
    const QString prefix = sys::workFilePrefix("TR000123.TIF");
    EXPECT_TRUE(prefix.startsWith(".quorva~")) << prefix.toStdString();
    EXPECT_TRUE(prefix.endsWith("~TR000123.TIF~")) << prefix.toStdString();
    EXPECT_EQ(ChildProcess::processOf(prefix).section('.', 0, 0), QString::number(::getpid())) << prefix.toStdString();
    EXPECT_EQ(sys::workFilePrefix(QString(100, 'n'), 40), sys::workFilePrefix(QString(40, 'n')));
    EXPECT_EQ(sys::lockFileOf("/d/TR000123.TIF"), "/d/.quorva~TR000123.TIF~lock");
    EXPECT_EQ(sys::lockFileOf("/TR000123.TIF"), "/.quorva~TR000123.TIF~lock");
    const QString a = sys::lockFileOf("/d/" + QString(250, 'n') + "a"), b = sys::lockFileOf("/d/" + QString(250, 'n') + "b");
    EXPECT_NE(a, b);
    EXPECT_LE(QFile::encodeName(QFileInfo(a).fileName()).size(), 255);
    EXPECT_TRUE(QFileInfo(a).fileName().endsWith("~lock"));

    // A work file in the temporary folder keeps its extension, and each is another.
    QTemporaryDir temp;
    const QString one = sys::newWorkFile(temp.path(), "TempBarcode.tif"), two = sys::newWorkFile(temp.path() + "/", "TempBarcode.tif");
    EXPECT_NE(one, two);
    EXPECT_TRUE(one.startsWith(temp.path() + "/" + sys::workFilePrefix("TempBarcode.tif"))) << one.toStdString();
    EXPECT_TRUE(one.endsWith(".tif")) << one.toStdString();
    EXPECT_EQ(sys::newWorkFile(temp.path(), "TM000007.TIF", "rescan"), temp.path() + "/" + sys::workFilePrefix("TM000007.TIF") + "rescan.TIF");
}

// The quick reading of a kept work file's name says what the whole reading of its form says, for
// names of every form around it.
TEST(WorkFiles, AKeptNameIsReadAsItsWholeFormSays)
{
    const QString ours = sys::workFilePrefix("x");
    const QString owner = ours.mid(8, ours.size() - 8 - 3);   // between ".quorva~" and "~x~"
    const QStringList prefixes{".quorva~", ".quorvb~", "", ".quorva~~"};
    const QStringList owners{owner, "pc~" + owner.section('~', 1), owner + "~more", owner.section('~', 0, 1), "~~", "a~b~c",
                             owner.section('~', 0, 0) + "~" + QString(40, 'm') + "~" + owner.section('~', 2)};
    const QStringList names{"TR000010.TIF.K000000000000010", "TR000010.TIF", "a~b", "", "~", "TR000010.TIF.K000000000000011"};
    const QStringList tails{"QvKept", "QvKepT", "QvKept.TIF", "ABCDEF", "QvKept~lock", "QvKep"};
    int kept = 0;
    for (const QString& prefix : prefixes)
        for (const QString& who : owners)
            for (const QString& name : names)
                for (const QString& tail : tails)
                    for (const QString& fileName : names) {
                        const QString entry = prefix + who + "~" + name + "~" + tail;
                        const bool whole = !fileName.isEmpty() && entry.endsWith("~QvKept") && sys::workFileMadeFor(entry) == fileName;
                        kept += whole;
                        EXPECT_EQ(sys::isKeptWorkFileOf(entry, fileName), whole) << entry.toStdString() << " for " << fileName.toStdString();
                    }
    EXPECT_GE(kept, 3);   // the table holds kept names, not only others
}

// A work copy keeps the content and permissions of its document, across file systems too (the
// temporary folder may be a tmpfs), and never takes the place of a file that is there.
TEST(WorkFiles, AWorkCopyIsTheDocumentAndTakesNoOtherFilesPlace)
{
    QTemporaryDir dir;
    QByteArray big(3 << 20, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 4096);
    const QString document = dir.filePath("TR000001.TIF");
    writeFile(document, big);
    ASSERT_TRUE(QFile::setPermissions(document, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    for (const QString& folder : {dir.path(), QString("/dev/shm")}) {
        const QString copy = folder + "/qv-work-" + QString::number(::getpid()) + ".TIF";
        QFile::remove(copy);
        QString why;
        ASSERT_TRUE(sys::copyWorkFile(document, copy, &why)) << why.toStdString();
        EXPECT_EQ(readFile(copy), big) << folder.toStdString();
        EXPECT_EQ(QFileInfo(copy).permissions() & 0x0777, QFileInfo(document).permissions() & 0x0777);
        EXPECT_FALSE(sys::copyWorkFile(document, copy, &why)) << "the copy is there already";
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(readFile(copy), big);
        QFile::remove(copy);
    }
    QString why;
    EXPECT_FALSE(sys::copyWorkFile(dir.filePath("missing.TIF"), dir.filePath("copy.TIF"), &why));
    EXPECT_FALSE(QFile::exists(dir.filePath("copy.TIF")));
}

// A copy of one opening holds the bytes the document had when it was opened, whatever happens to
// it after that: renamed over, grown in place, cut, or made sparse and huge. Across file systems
// too (the kernel's copy and the plain reads).
TEST(WorkFiles, ACopyOfAnOpeningIsTheDocumentAsItWasOpened)
{
    QTemporaryDir dir;
    QByteArray first(1 << 20, '\0');
    for (int i = 0; i < first.size(); ++i)
        first[i] = char(i * 13 + i / 1000);
    const QString document = dir.filePath("TR000002.TIF");
    const struct {
        const char* name;
        std::function<void()> change;
        qint64 copied;
    } cases[] = {
        {"renamed over", [&] { writeFile(document + ".new", QByteArray(3 << 20, 'x'));
                               ASSERT_EQ(::rename(QFile::encodeName(document + ".new"), QFile::encodeName(document)), 0); },
         first.size()},
        {"grown in place", [&] { QFile f(document); ASSERT_TRUE(f.open(QIODevice::Append)); f.write(QByteArray(3 << 20, 'y')); },
         first.size()},
        {"made sparse to 4 GB", [&] { ASSERT_TRUE(QFile(document).resize(qint64(4) << 30)); }, first.size()},
        {"cut to a half", [&] { ASSERT_TRUE(QFile(document).resize(first.size() / 2)); }, first.size() / 2},
    };
    for (const auto& c : cases)
        for (const QString& folder : {dir.path(), QString("/dev/shm")}) {
            SCOPED_TRACE(std::string(c.name) + " to " + folder.toStdString());
            writeFile(document, first);
            const sys::OpenedDocument opened = sys::openDocument(document);
            ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
            EXPECT_EQ(opened.size, first.size());
            c.change();
            const QString copy = folder + "/qv-opened-" + QString::number(::getpid()) + ".TIF";
            QFile::remove(copy);
            QString why;
            sys::Fd kept;
            ASSERT_TRUE(sys::copyOpenedWorkFile(opened.fd.get(), opened.size, copy, 0600, &why, &kept)) << why.toStdString();
            EXPECT_TRUE(kept.valid());
            EXPECT_EQ(readFile(copy), first.left(c.copied));
            EXPECT_EQ(QFileInfo(copy).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser) << "private";
            QFile::remove(copy);
            QFile::remove(document);
        }
}

// A gone process's work folder in a temporary folder that other users share, swapped back and
// forth with a link to one of this user's folders (renameat2's exchange, as a hostile user of a
// terminal server can do). The clean-up removes what the work folder holds, never what the link
// points at.
TEST(WorkFiles, TheCleanUpNeverEmptiesAFolderALinkInAWorkFoldersPlacePointsAt)
{
    QTemporaryDir dir;
    const QString temp = dir.path() + "/temp", mine = dir.path() + "/mine";
    ASSERT_TRUE(QDir().mkpath(temp) && QDir().mkpath(mine));
    const QString work = temp + "/" + copyOf("qvaipf", ChildProcess::goneProcessId());
    const QString swap = temp + "/swap";
    ASSERT_TRUE(QFile::link(mine, swap));
    const QByteArray workName = QFile::encodeName(work), swapName = QFile::encodeName(swap);
    int lost = 0;
    for (int round = 0; round < 400 && lost == 0; ++round) {
        // each round starts with the work folder and the link under their own names
        if (QFileInfo(work).isSymLink())
            QFile::remove(work);
        if (!QFileInfo(swap).isSymLink()) {
            QDir(swap).removeRecursively();
            ASSERT_TRUE(QFile::link(mine, swap));
        }
        QDir().mkpath(work);
        writeFile(work + "/TM000001.TIF", "a copy to print");
        writeFile(mine + "/thesis.pdf", "the user's own");
        std::atomic<bool> stop = false;
        std::thread swapper([&] {
            while (!stop)
                ::renameat2(AT_FDCWD, workName.constData(), AT_FDCWD, swapName.constData(), RENAME_EXCHANGE);
        });
        const ClockOn later(qint64(round + 1) * 2 * 60 * 60);
        sys::removeLeftoverSiblings(temp);
        stop = true;
        swapper.join();
        if (!QFileInfo::exists(mine + "/thesis.pdf"))
            ++lost;
    }
    EXPECT_EQ(lost, 0) << "the clean-up followed a link and emptied the user's folder";
}

// A process is its number and its start. A live process's number in the names of work files and
// in lock files as if a process that had the number earlier (started before it, or in another
// boot) made them: they go. The same number with the live process's real start, or in a name of
// an earlier version (the number alone) made after it started: they stay.
TEST(WorkFiles, ANumberTakenOverByALaterProcessOwnsNothingOfTheEarlierOne)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    ChildProcess live([&](ChildProcess& me) {
        writeFile(sys::newWorkFile(folder, "TR000001.TIF"), "the live process's");
        me.tell('w');
        me.heard();
        return 0;
    });
    ASSERT_EQ(live.heard(), 'w');
    const QString own = entryWith(folder, live.pid(), "TR000001.TIF");
    ASSERT_FALSE(own.isEmpty());
    // The live process as /proc tells it: its boot (the start of the boot's id) and its start.
    const QString pid = QString::number(live.pid());
    const QString boot = QString::fromLatin1(readFile("/proc/sys/kernel/random/boot_id")).remove('-').left(8);
    const QByteArray stat = readFile("/proc/" + pid + "/stat");
    const qint64 start = stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19).toLongLong();
    ASSERT_GT(start, 0);
    const struct {
        const char* what;
        QString process;
        bool stays;
    } cases[] = {
        {"its real start", pid + "." + boot + "." + QString::number(start), true},
        {"an earlier start", pid + "." + boot + "." + QString::number(start - 1), false},
        {"another boot", pid + "." + (boot == "0000000a" ? "0000000b" : "0000000a") + "." + QString::number(start), false},
        {"the number alone, named after it started", pid, true},
        {"a free number", QString::number(ChildProcess::goneProcessId()), false},
    };
    QStringList expected{own};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString document = QString("TR00010%1.TIF").arg(i);
        const QString work = ChildProcess::withProcess(sys::workFilePrefix(document), cases[i].process) + "Ab12Cd";
        const QString lock = QFileInfo(sys::lockFileOf(folder + "/" + document)).fileName();
        writeFile(folder + "/" + work, "work");
        writeFile(folder + "/" + lock, sys::lockHolderText().split('~').mid(0, 2).join('~') + "~" + cases[i].process.toLatin1() + "\n");
        if (cases[i].stays)
            expected << work << lock;
    }
    expected.sort();
    sys::removeLeftoverSiblings(folder);
    EXPECT_EQ(entries(folder), expected);
    live.tell('q');
    EXPECT_EQ(live.exitCode(), 0);
}

// The clean-up reads a folder once an hour in a process, however the folder is spelt ("DATA/",
// "DATA/./", through a link); a folder of many entries once an hour in all processes together
// (a stamp in it says when it was read). A small folder is read at each process's first write.
TEST(WorkFiles, AFolderIsReadOnceAnHourHoweverItIsSpeltAndALargeOneByAllProcessesTogether)
{
    for (const int documents : {10, 1000}) {
        SCOPED_TRACE(documents);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/DATA";
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < documents; ++i)
            writeFile(folder + QString("/TR%1.TIF").arg(i, 6, 10, QChar('0')), "");
        ASSERT_TRUE(QFile::link(folder, dir.path() + "/link"));
        ChildProcess other([&](ChildProcess&) {
            sys::removeLeftoverSiblings(folder);
            return 0;
        });
        ASSERT_EQ(other.exitCode(), 0);
        const QString left = folder + "/" + copyOf("TR000001.TIF", ChildProcess::goneProcessId());
        writeFile(left, "a killed writer's");
        sys::removeLeftoverSiblings(folder + "/");
        EXPECT_EQ(QFile::exists(left), documents >= 1000) << "read by another process just now";
        writeFile(left, "a killed writer's");
        for (const QString& spelling : {folder, folder + "/", folder + "/./", dir.path() + "/link", dir.path() + "/link/"})
            sys::removeLeftoverSiblings(spelling);
        EXPECT_TRUE(QFile::exists(left)) << "read again within the hour";
        {
            const ClockOn anHourLater(60 * 60 + 60);
            sys::removeLeftoverSiblings(dir.path() + "/link");
        }
        EXPECT_FALSE(QFile::exists(left));
    }
}
