// A document that another user changes while a job holds it: renamed over, grown in place, or made
// sparse and huge after the job opened it. What the job sends or prints is what it opened and
// checked, byte for byte, and nothing past the site's limit ever leaves.

#include "common/process_state.h"
#include "output/frm_common.h"
#include "platform/door/work_copy.h"
#include "platform/sys/work_files.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/output/mail_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>
#include <sys/stat.h>

namespace {

enum class Change { Replaced, Grown, Sparse };

const struct ChangeCase {
    Change change;
    const char* name;
    const char* shell;   // the same change made by a stand-in program: $DOC is the document
} kChanges[] = {
    {Change::Replaced, "renamed over by 2 MB of other bytes",
     "head -c 2097152 /dev/urandom > \"$DOC.new\" && mv -f \"$DOC.new\" \"$DOC\""},
    {Change::Grown, "grown in place by 2 MB", "head -c 2097152 /dev/urandom >> \"$DOC\""},
    {Change::Sparse, "made sparse to 4 GB in place", "truncate -s 4G \"$DOC\""},
};

QByteArray randomBytes(qint64 n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        bytes[i] = char(QRandomGenerator::global()->generate());
    return bytes;
}

// Makes the change to the document at `path` from this process.
void change(Change c, const QString& path, const QString& replacement = {})
{
    switch (c) {
    case Change::Replaced: {
        const QString next = path + ".new";
        if (replacement.isEmpty()) {
            QFile f(next);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(randomBytes(2 << 20));
        } else {
            ASSERT_TRUE(QFile::copy(replacement, next));
        }
        ASSERT_EQ(std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()), 0);
        break;
    }
    case Change::Grown: {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(randomBytes(2 << 20));
        break;
    }
    case Change::Sparse: {
        QFile f(path);
        ASSERT_TRUE(f.resize(qint64(4) << 30));
        break;
    }
    }
}

// The largest file in the temporary folder, in bytes.
qint64 largestIn(const QString& folder)
{
    qint64 largest = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        largest = std::max(largest, QFileInfo(it.next()).size());
    return largest;
}

// Makes `act` when a job has opened `document` and taken its size, for one run; the job must
// have opened it.
class AtOpening {
public:
    AtOpening(const QString& document, std::function<void()> act)
    {
        sys::documentOpened() = [this, document, act = std::move(act)](const QString& path) {
            if (QFileInfo(path).fileName() == QFileInfo(document).fileName()) {
                m_changed = true;
                act();
            }
        };
    }
    ~AtOpening()
    {
        sys::documentOpened() = nullptr;
        EXPECT_TRUE(m_changed) << "the job never opened the document";
    }

private:
    bool m_changed = false;
};

// Stand-ins for sendmail and xdg-email first on PATH: each first makes the change of
// $QUORVA_TEST_CHANGE to $DOC, then keeps what it was given (sendmail its input, xdg-email a copy of
// each file it is to attach and, one a line, the paths of those files) in `bin`.
class MailPrograms {
public:
    explicit MailPrograms(const Installation& inst) : bin(inst.path("bin"))
    {
        QDir().mkpath(bin + "/attached");
        const QString sendmail = QString("#!/bin/sh\n"
                                         "eval \"$QUORVA_TEST_CHANGE\"\n"
                                         "/bin/cat > '%1/sendmail.stdin'\n")
                                     .arg(bin);
        const QString client = QString("#!/bin/sh\n"
                                       "eval \"$QUORVA_TEST_CHANGE\"\n"
                                       "while [ $# -gt 0 ]; do\n"
                                       "  if [ \"$1\" = --attach ]; then shift; cp \"$1\" '%1/attached/'; echo \"$1\" >> '%1/given'; fi\n"
                                       "  shift\n"
                                       "done\n")
                                   .arg(bin);
        for (const auto& [name, script] : {std::pair{"sendmail", sendmail}, std::pair{"xdg-email", client}}) {
            const QString path = inst.writeFile(QString("bin/%1").arg(name), script.toUtf8());
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit() + ":" + oldPath);
    }
    ~MailPrograms()
    {
        qputenv("PATH", oldPath);
        qunsetenv("QUORVA_TEST_CHANGE");
        qunsetenv("DOC");
    }
    // The stand-ins make `c` to `document` as they start.
    void willChange(const ChangeCase& c, const QString& document) const
    {
        qputenv("QUORVA_TEST_CHANGE", c.shell);
        qputenv("DOC", QFile::encodeName(document));
    }
    QByteArray sent() const { return Installation::readFile(bin + "/sendmail.stdin"); }
    QByteArray attached(const QString& name) const { return Installation::readFile(bin + "/attached/" + name); }
    // The paths of the files the mail client was given to attach.
    QStringList given() const { return QString::fromLocal8Bit(Installation::readFile(bin + "/given")).split('\n', Qt::SkipEmptyParts); }
    void clear() const
    {
        QFile::remove(bin + "/sendmail.stdin");
        QFile::remove(bin + "/given");
        QDir(bin + "/attached").removeRecursively();
        QDir().mkpath(bin + "/attached");
    }

    QString bin;
    QByteArray oldPath;
};

} // namespace

// qvaipf's e-mail job (the job window rorizu runs too), over the mail server and through sendmail:
// the document changes right after the job opened it. The message carries the document as it was,
// within the limit of 1 MB, and the job says OK.
TEST_F(MailJobTest, ADocumentChangedAfterItsOpeningIsSentAsItWasOpened)
{
    const MailPrograms programs(site.inst);
    site.setIni("Email", "AttachmentLimit", "1");
    qint32 image = 8801;
    for (const bool server : {true, false}) {
        for (const ChangeCase& c : kChanges) {
            SCOPED_TRACE(std::string(server ? "mail server, " : "sendmail, ") + c.name);
            site.addPages(image, QString("HC%1").arg(image), 2);
            const QString document = site.data + QString("TR%1.TIF").arg(image, 6, 10, QChar('0'));
            const QByteArray opened = Installation::readFile(document);
            site.setIni("Email", "EmailClient", server ? "False" : "True");
            const QString subject = uniqueSubject("Changed");
            programs.clear();
            {
                AtOpening atOpening(document, [&] { change(c.change, document); });
                site.runHere(site.commandFile("mail.cmd", {"Job=EMAIL", QString("ImgNum=%1").arg(image), "Message=" + subject,
                                                           "EmailToAddress=buyer@example.test"}));
            }
            EXPECT_EQ(site.ini("Interface", "Job"), "OK");
            const QString name = QFileInfo(document).fileName();
            const QList<Received> got = server ? receivedWith(maildir, subject) : QList<Received>{parseMessage(programs.sent())};
            ASSERT_EQ(got.size(), 1);
            EXPECT_EQ(got[0].attachmentOrder, QStringList{name});
            EXPECT_TRUE(got[0].attachments.value(name) == opened) << got[0].attachments.value(name).size() << " bytes sent";
            EXPECT_LT(got[0].raw.size(), 1 << 20);
            EXPECT_LT(largestIn(site.temp), 1 << 20) << "bytes of a file in the temporary folder";
            QFile::remove(document);   // a sparse file goes at once
            ++image;
        }
    }
}

// Both programs as they run, each with the mail program it starts: qvaipf sends silently through
// sendmail, rorizu opens the mail client. The mail program changes the document as it starts,
// after the job checked it; what it is given is still the document as the job opened it.
TEST_F(MailJobTest, AMailProgramGetsTheDocumentAsTheJobOpenedIt)
{
    const MailPrograms programs(site.inst);
    site.setIni("Email", "AttachmentLimit", "1");
    site.setIni("Email", "EmailClient", "True");
    qint32 image = 8901;
    for (const char* program : {"qvaipf", "rorizu"}) {
        for (const ChangeCase& c : kChanges) {
            SCOPED_TRACE(std::string(program) + ", " + c.name);
            site.addPages(image, QString("HM%1").arg(image), 2);
            const QString document = site.data + QString("TR%1.TIF").arg(image, 6, 10, QChar('0'));
            const QString name = QFileInfo(document).fileName();
            const QByteArray opened = Installation::readFile(document);
            programs.clear();
            programs.willChange(c, document);
            const QString command = site.commandFile("mail.cmd", {"Job=EMAIL", QString("ImgNum=%1").arg(image),
                                                                  "Message=" + uniqueSubject("Program"),
                                                                  "EmailToAddress=buyer@example.test"});
            const ProgramRun run = QString(program) == "qvaipf" ? site.run({command}) : RunRorizu(site, {command});
            EXPECT_EQ(site.ini("Interface", "Job"), "OK") << run.err.toStdString();
            const QByteArray sent = QString(program) == "qvaipf" ? parseMessage(programs.sent()).attachments.value(name)
                                                                 : programs.attached(name);
            EXPECT_TRUE(sent == opened) << sent.size() << " bytes sent of " << opened.size();
            EXPECT_LT(largestIn(site.temp), 1 << 20) << "bytes of a file in the temporary folder";
            QFile::remove(document);
            ++image;
        }
    }
}

// rorizu gives the mail client private copies, of a stored document and of a copy of some of its
// pages, and the client reads them when the user sends the message, after rorizu has ended: the
// next runs leave them where they are. A program that sends message after message (the main
// program's e-mail dialog) gives each its own folder, which only its user may read. A day after
// their maker ended, the clean-up of the temporary folder takes a run's copies, and nothing else
// there: neither a user's file nor the copies of a program still running.
TEST_F(MailJobTest, TheMailClientsCopiesOutliveTheRunThatMadeThem)
{
    const MailPrograms programs(site.inst);
    site.setIni("Email", "EmailClient", "True");
    const QString users = site.temp + "/TR009011.TIF";
    {
        QFile f(users);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a user's own file");
    }
    QStringList given;
    QList<QByteArray> read;   // what the client found in each when it was started
    qint32 image = 9011;
    for (const char* pages : {"All", "1"}) {
        SCOPED_TRACE(std::string("pages ") + pages);
        site.addPages(image, QString("HK%1").arg(image), 2);
        programs.clear();
        const QString command = site.commandFile("mail.cmd", {"Job=EMAIL", QString("ImgNum=%1").arg(image), QString("Pages=") + pages,
                                                              "Message=" + uniqueSubject("Client"), "EmailToAddress=buyer@example.test"});
        const ProgramRun run = RunRorizu(site, {command});
        ASSERT_EQ(site.ini("Interface", "Job"), "OK") << run.err.toStdString();
        ASSERT_EQ(programs.given().size(), 1);
        given << programs.given();
        read << programs.attached(QFileInfo(given.last()).fileName());
        ASSERT_FALSE(read.last().isEmpty());
        ++image;
    }
    // The second run, and a third, cleaned the temporary folder after the first had ended.
    const ProgramRun third = RunRorizu(site, {site.commandFile("mail.cmd", {"Job=EMAIL", "ImgNum=9011", "Message=" + uniqueSubject("Third"),
                                                                            "EmailToAddress=buyer@example.test"})});
    ASSERT_EQ(site.ini("Interface", "Job"), "OK") << third.err.toStdString();
    for (qsizetype i = 0; i < given.size(); ++i)
        EXPECT_TRUE(Installation::readFile(given[i]) == read[i]) << given[i].toStdString() << " is gone or changed";

    // Two messages of this process, of one document.
    QStringList folders;
    for (int message = 0; message < 2; ++message) {
        programs.clear();
        bool silent = false;
        QString status;
        ASSERT_EQ(frmCommon::UseClient(uniqueSubject("Dialog"), "m", silent, "buyer@example.test", "", {site.data + "TR009011.TIF"}, status), "");
        ASSERT_EQ(programs.given().size(), 1);
        const QString copy = programs.given().constFirst();
        EXPECT_EQ(Installation::readFile(copy), Installation::readFile(site.data + "TR009011.TIF"));
        folders << QFileInfo(QFileInfo(copy).absolutePath()).absolutePath();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folders.last()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folders.last().toStdString();
        EXPECT_TRUE(folders.last().endsWith("~" + sys::handedOverWorkFileTag())) << folders.last().toStdString();
    }
    EXPECT_NE(folders[0], folders[1]);

    sys::setCleanUpClock(qint64(::time(nullptr)) + 2 * 24 * 60 * 60);
    sys::removeLeftoverSiblingsNow(site.temp);
    sys::setCleanUpClock(std::nullopt);
    for (const QString& copy : given)
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).absolutePath())) << copy.toStdString();
    for (const QString& folder : folders)
        EXPECT_TRUE(QFileInfo::exists(folder)) << folder.toStdString();
    EXPECT_EQ(Installation::readFile(users), "a user's own file");
    for (const QString& folder : folders)
        QDir(folder).removeRecursively();
}

// A print job whose document changes right after the job opened it prints the document as it was:
// its copy in the temporary folder is no larger than the document was, and holds its pages.
TEST_F(PrintQueueTest, ADocumentChangedAfterItsOpeningPrintsAsItWasOpened)
{
    const QString other = site.inst.path("five.TIF");
    writeTextDocument(other, QList<QSizeF>(5, {8.5, 11}));
    qint32 image = 8701;
    for (const ChangeCase& c : kChanges) {
        SCOPED_TRACE(c.name);
        site.addPages(image, QString("HP%1").arg(image), 2);
        const QString document = site.data + QString("TR%1.TIF").arg(image, 6, 10, QChar('0'));
        const qint64 size = QFileInfo(document).size();
        qint64 largest = 0;
        frmCommon::hooks().progress = [&](int, int) {
            largest = std::max(largest, largestIn(site.temp));
            return true;
        };
        const QString reference = uniqueReference("Changed");
        {
            AtOpening atOpening(document, [&] { change(c.change, document, other); });
            site.runHere(site.commandFile("print.cmd", {"Job=PRINT", QString("ImgNum=%1").arg(image), "Message=" + reference}));
        }
        frmCommon::hooks().progress = nullptr;
        EXPECT_EQ(site.ini("Interface", "Job"), "OK");
        EXPECT_GT(largest, 0) << "the copy was looked at while it printed";
        EXPECT_LE(largest, size) << "bytes of a file in the temporary folder";
        // The cover sheet takes the first page along; one job for the second page.
        const QStringList jobs = printed({{"Cover Sheet " + reference, 1}, {QFileInfo(document).fileName(), 1}});
        int pages = 0;
        for (const QString& job : jobs)
            pages += pageCount(job);
        EXPECT_EQ(pages, 3) << "the cover sheet and the two pages the document had";
        QFile::remove(document);
        ++image;
    }
}

// A document larger than any document may be (a sparse one of 4 GB) is refused by its size, by
// both programs: nothing is written to the temporary folder, nothing is printed, and the status
// names the size.
TEST_F(PrintQueueTest, ASparseDocumentOfFourGigabytesIsRefusedByItsSize)
{
    qint32 image = 8751;
    for (const char* program : {"qvaipf", "rorizu"}) {
        SCOPED_TRACE(program);
        site.addPages(image, QString("HS%1").arg(image), 1);
        const QString document = site.data + QString("TR%1.TIF").arg(image, 6, 10, QChar('0'));
        change(Change::Sparse, document);
        const QString reference = uniqueReference("Sparse");
        const QString command = site.commandFile("print.cmd", {"Job=PRINT", QString("ImgNum=%1").arg(image), "Message=" + reference});
        const ProgramRun run = QString(program) == "qvaipf" ? site.run({command}) : RunRorizu(site, {command});
        const QString status = site.ini("Interface", "Job");
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(status.contains("4096.0 MB")) << status.toStdString();
        EXPECT_TRUE(status.contains("nothing was printed")) << status.toStdString();
        EXPECT_LT(largestIn(site.temp), 1 << 20) << "bytes of a file in the temporary folder";
        EXPECT_EQ(watch.submitted({"Cover Sheet " + reference, QFileInfo(document).fileName()}), QStringList());
        QFile::remove(document);
        ++image;
    }
}
