// Every open of a path another user may reach goes through one door: links of another user on
// the way (of the file or of a folder, wherever they sit), FIFOs and devices are refused for
// reading as for writing, and the check and the use are one descriptor.

#include "common/files.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/mail/mail_message.h"
#include "platform/door/document_lock.h"
#include "platform/door/door_folder.h"
#include "platform/door/no_foreign_links.h"
#include "platform/sys/read_only.h"
#include "platform/door/safe_file.h"
#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QByteArray kSecret = "-----BEGIN PRIVATE KEY-----\nvictim\n";
constexpr uid_t kOther = 65534;

void linkOfAnotherUser(const QString& to, const QString& at)
{
    ASSERT_TRUE(QFile::link(to, at));
    ASSERT_EQ(::lchown(QFile::encodeName(at).constData(), kOther, kOther), 0);
}

// The ways the programs touch a file of a shared folder; each says what it got and why not.
struct Use {
    const char* what;
    std::function<bool(const QString& path, QString* why)> run;
};

const Use kUses[] = {
    {"a reply or saved command", [](const QString& p, QString* why) { return sys::replaceFile(p, "[Return]\r\nPath=x\r\n", why); }},
    {"a settings value", [](const QString& p, QString* why) {
         ScriptedPrompter boxes;
         boxes.allowDefaults();
         const bool ok = mdlCommon::PutIni(p, "Return", "Path", "x", false);
         *why = boxes.seen().isEmpty() ? QString() : boxes.seen().last().text;
         return ok;
     }},
    {"an appended line", [](const QString& p, QString* why) { return sys::appendNoForeignLinks(p, "line\r\n", why); }},
    {"a copy into the folder", [](const QString& p, QString* why) {
         const QString from = QDir::temp().filePath("door-source");
         QFile f(from);
         f.open(QIODevice::WriteOnly);
         f.write("copied");
         f.close();
         return sys::copyNoForeignLinks(from, p, why);
     }},
    {"a read", [](const QString& p, QString* why) { return sys::readNoForeignLinks(p, why).has_value(); }},
    {"a work copy", [](const QString& p, QString* why) {
         const QString to = QDir::temp().filePath("door-work-copy");
         QFile::remove(to);
         return sys::copyWorkFile(p, to, why);
     }},
    {"an attachment", [](const QString& p, QString* why) {
         mail::Message m;
         m.from = {"Quorva", "q@example.com"};
         m.to = {{"Customer", "c@example.com"}};
         m.subject = "TR";
         m.attachments = {p};
         return mail::compose(m, why).has_value();
     }},
    {"a lock", [](const QString& p, QString* why) {
         sys::FileLock lock(p);
         *why = lock.error();
         return lock.locked();
     }},
};

} // namespace

// Each use × each way a share user leads it elsewhere: the victim's private file is neither read
// nor written, nothing is made beside it, and the refusal is named. The user's own link is followed
// only in a folder nobody else can write, standing where nobody else can move that folder: in the
// share, another user may have renamed the link there, or moved the user's folder there whole. A
// sticky folder keeps others from moving the user's own folder, not one of theirs.
TEST(FileDoor, LinksOfAnotherUserFifosAndDevicesAreRefusedForEveryUse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    resetProcessState();
    Installation inst;
    const QString share = inst.path("share"), home = inst.path("home"), mine = inst.path("mine"), tmp = inst.path("tmp");
    QDir().mkpath(share);
    QDir().mkpath(home);
    QDir().mkpath(mine);
    ::chmod(QFile::encodeName(share).constData(), 0777);
    ::chmod(QFile::encodeName(mine).constData(), 0755);
    const QString secret = home + "/TR000005.TIF";
    enum Way {
        FileLink,
        FolderLink,
        OwnFolderOfTheirs,
        OwnLinkInTheShare,
        OwnFolderMoved,
        OwnFolderInTheirsInSticky,
        OwnFolderInTheirSticky,
        Fifo,
        Device,
        OwnLink,
        OwnFolderInSticky
    };
    const struct { Way way; const char* what; } ways[] = {
        {FileLink, "a link of another user in place of the file"},
        {FolderLink, "a link of another user in place of a folder"},
        {OwnFolderOfTheirs, "a link in a folder its owner made"},
        {OwnLinkInTheShare, "the user's own link in a folder every user may write"},
        {OwnFolderMoved, "the user's own link in the user's own folder, moved whole by another user"},
        {OwnFolderInTheirsInSticky, "the user's own link in the user's own folder, in another user's folder in a sticky one"},
        {OwnFolderInTheirSticky, "the user's own link in the user's own folder, in another user's sticky folder"},
        {Fifo, "a FIFO in place of the file"},
        {Device, "a device in place of the file"},
        {OwnLink, "the user's own link in a folder only the user may write"},
        {OwnFolderInSticky, "the user's own link in the user's own folder, in a sticky folder every user may write"},
    };
    for (const Use& use : kUses) {
        for (const auto& w : ways) {
            // a lock is taken on a lock file beside the name, never on what the name is
            if (QString(use.what) == "a lock" && (w.way == Fifo || w.way == Device))
                continue;
            SCOPED_TRACE(std::string(use.what) + ", " + w.what);
            QDir(share).removeRecursively();
            QDir().mkpath(share);
            ::chmod(QFile::encodeName(share).constData(), 0777);
            QDir(tmp).removeRecursively();
            QDir().mkpath(tmp);
            ::chmod(QFile::encodeName(tmp).constData(), 01777);
            QDir(home).removeRecursively();
            QDir().mkpath(home);
            inst.writeFile("home/TR000005.TIF", kSecret);
            ::chmod(QFile::encodeName(secret).constData(), 0600);
            QString path = share + "/TR000005.TIF";
            switch (w.way) {
            case FileLink: linkOfAnotherUser(secret, path); break;
            case FolderLink:
                linkOfAnotherUser(home, share + "/DATA");
                path = share + "/DATA/TR000005.TIF";
                break;
            case OwnFolderOfTheirs:
                QDir().mkpath(share + "/morders");
                ASSERT_EQ(::chown(QFile::encodeName(share + "/morders").constData(), kOther, kOther), 0);
                linkOfAnotherUser(secret, share + "/morders/TR000005.TIF");
                path = share + "/morders/TR000005.TIF";
                break;
            case OwnLinkInTheShare: ASSERT_TRUE(QFile::link(secret, path)); break;
            case OwnFolderMoved:   // only the user writes the folder, but the share it stands in is everybody's
                QDir().mkpath(share + "/my-box");
                ::chmod(QFile::encodeName(share + "/my-box").constData(), 0755);
                ASSERT_TRUE(QFile::link(secret, share + "/my-box/TR000005.TIF"));
                ASSERT_EQ(::rename(QFile::encodeName(share + "/my-box").constData(), QFile::encodeName(share + "/DATA").constData()), 0);
                path = share + "/DATA/TR000005.TIF";
                break;
            case OwnFolderInTheirsInSticky:   // theirs may be renamed by its owner, and so what it holds
                QDir().mkpath(tmp + "/theirs/box");
                ::chmod(QFile::encodeName(tmp + "/theirs/box").constData(), 0755);
                ASSERT_EQ(::chown(QFile::encodeName(tmp + "/theirs").constData(), kOther, kOther), 0);
                path = tmp + "/theirs/box/TR000005.TIF";
                ASSERT_TRUE(QFile::link(secret, path));
                break;
            case OwnFolderInTheirSticky:   // the owner of a sticky folder may rename every name in it
                ASSERT_EQ(::chown(QFile::encodeName(tmp).constData(), kOther, kOther), 0);
                ::chmod(QFile::encodeName(tmp).constData(), 01777);
                QDir().mkpath(tmp + "/box");
                ::chmod(QFile::encodeName(tmp + "/box").constData(), 0755);
                path = tmp + "/box/TR000005.TIF";
                ASSERT_TRUE(QFile::link(secret, path));
                break;
            case OwnFolderInSticky:   // nobody but the user renames the user's own name in a sticky folder
                QDir().mkpath(tmp + "/box");
                ::chmod(QFile::encodeName(tmp + "/box").constData(), 0755);
                path = tmp + "/box/TR000005.TIF";
                ASSERT_TRUE(QFile::link(secret, path));
                break;
            case Fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0); break;
            case Device:   // root's link to a device, where it may be followed
                QFile::remove(mine + "/TR000005.TIF");
                path = mine + "/TR000005.TIF";
                ASSERT_TRUE(QFile::link("/dev/zero", path));
                break;
            case OwnLink:
                QFile::remove(mine + "/TR000005.TIF");
                path = mine + "/TR000005.TIF";
                ASSERT_TRUE(QFile::link(secret, path));
                break;
            }
            QString why;
            const bool done = use.run(path, &why);
            const QStringList beside = QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            if (w.way == OwnLink || w.way == OwnFolderInSticky) {
                EXPECT_TRUE(done) << why.toStdString();
                continue;
            }
            EXPECT_FALSE(done);
            EXPECT_EQ(Installation::readFile(secret), kSecret);
            EXPECT_EQ(beside, QStringList{"TR000005.TIF"});
            struct stat st {};
            EXPECT_TRUE(::stat(QFile::encodeName(secret).constData(), &st) == 0 && (st.st_mode & 07777) == 0600);
            QString named = w.way == Fifo                ? "is a FIFO"
                            : w.way == Device            ? "is a device"
                            : w.way == OwnLinkInTheShare ? "is a symbolic link in a folder every user may write"
                            : w.way == OwnFolderMoved || w.way == OwnFolderInTheirsInSticky || w.way == OwnFolderInTheirSticky
                                ? "is a symbolic link in a folder another user may move"
                                                         : "is a symbolic link of another user";
                // (a settings file that is no file is refused as such before it is opened, and an
            // attachment that is none as not found)
            if (QString(use.what) == "a settings value")
                continue;
            if (QString(use.what) == "an attachment" && (w.way == Fifo || w.way == Device))
                named = "was not found";
            EXPECT_TRUE(why.contains(named)) << why.toStdString();
        }
    }
}

// Another user swaps a folder of the path for a link to the victim's folder, in a loop, while the
// reply is written and a line appended: not one write reaches the victim's file.
TEST(FileDoor, AFolderSwappedForALinkDuringTheRunLeadsNoWriteElsewhere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    Installation inst;
    const QString share = inst.path("share");
    QDir().mkpath(share + "/box");
    inst.writeFile("home/reply.ini", kSecret);
    linkOfAnotherUser(inst.path("home"), share + "/alt");
    const QByteArray box = QFile::encodeName(share + "/box"), alt = QFile::encodeName(share + "/alt");
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(AT_FDCWD, box.constData(), AT_FDCWD, alt.constData(), RENAME_EXCHANGE);
    });
    for (int run = 0; run < 1000; ++run) {
        sys::replaceFile(share + "/box/reply.ini", "[Return]\r\nPath=x\r\n");
        sys::appendNoForeignLinks(share + "/box/reply.ini", "line\r\n");
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(Installation::readFile(inst.path("home/reply.ini")), kSecret);
    EXPECT_EQ(QDir(inst.path("home")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"reply.ini"});
}

// A removal and a change of mode by a file's name, through a folder that is another user's link to
// the victim's: the victim's file stays, with its mode; through the user's own link, both are done.
TEST(FileDoor, StepsByNameThroughAFolderLinkOfAnotherUserLeaveTheFileAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a link to another user here";
    const struct {
        const char* what;
        std::function<void(const QString&)> step;
        bool removes;
    } steps[] = {
        {"KillFile", [](const QString& p) { mdlCommon::KillFile(p); }, true},
        {"sys::removeFile", [](const QString& p) { sys::removeFile(p); }, true},
        {"setReadOnly", [](const QString& p) { sys::setReadOnly(p, false); }, false},
    };
    for (const auto& s : steps) {
        for (const bool own : {false, true}) {
            SCOPED_TRACE(std::string(s.what) + (own ? ", the user's own link" : ", a link of another user"));
            resetProcessState();
            Installation inst;
            QDir().mkpath(inst.path("share"));
            inst.writeFile("home/TR000005.TIF", kSecret);
            const QString secret = inst.path("home/TR000005.TIF");
            ::chmod(QFile::encodeName(secret).constData(), 0400);
            if (own)
                ASSERT_TRUE(QFile::link(inst.path("home"), inst.path("share/DATA")));
            else
                linkOfAnotherUser(inst.path("home"), inst.path("share/DATA"));
            s.step(inst.path("share/DATA/TR000005.TIF"));
            struct stat st {};
            const bool there = ::stat(QFile::encodeName(secret).constData(), &st) == 0;
            if (!own) {
                EXPECT_TRUE(there);
                EXPECT_EQ(st.st_mode & 07777, 0400u);
            } else if (s.removes) {
                EXPECT_FALSE(there);
            } else {
                EXPECT_EQ(st.st_mode & 0200, 0200u);
            }
        }
    }
}
