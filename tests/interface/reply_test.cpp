// Keystroke replies on an X display (the Xvfb of tools/services): typed into the window titled
// "Quorva Interface", or the "Interface not responding" box when there is none.

#include "tests/interface/interface_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Holds DISPLAY and nothing else. The tests that need the display pass it as the last argument of
// RunRorizu, and the last test leaves it out.
QProcessEnvironment onDisplay()
{
    QProcessEnvironment env;
    env.insert("DISPLAY", qEnvironmentVariable("QUORVA_TEST_DISPLAY"));
    return env;
}

// The record system's window: records every line typed into it.
class ReplyWindow {
public:
    // The output file is named after the title, so windows of one site need different titles, each
    // usable as a file name, to keep their lines apart.
    ReplyWindow(const Site& site, const QString& title) : m_output(site.inst.path(title + ".txt"))
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() + "/reply_window");
        m_process.setArguments({title, m_output});
        // The window keeps the full environment of the tests but is forced onto xcb, so it opens
        // on the X display whatever platform the test program uses.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", qEnvironmentVariable("QUORVA_TEST_DISPLAY"));
        m_process.setProcessEnvironment(env);
        m_process.start();
        m_process.waitForStarted();
        // Waits in steps of up to 100 ms until the window reports "ready", 20 seconds pass or the
        // process ends. Keys typed before the window is on the screen would have nowhere to go.
        const QDeadlineTimer limit(20000);
        while (!m_process.readAllStandardOutput().contains("ready") && !limit.hasExpired()
               && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(100);
        EXPECT_EQ(m_process.state(), QProcess::Running) << m_process.readAllStandardError().toStdString();
    }
    ~ReplyWindow()
    {
        // The window program runs until it is stopped from outside, so it is killed, then waited
        // for before its QProcess is destroyed.
        m_process.kill();
        m_process.waitForFinished();
    }
    // The lines received so far (each ended by Return).
    QString received() const { return QString::fromUtf8(Installation::readFile(m_output)); }
    // The lines once `expected` has come, or what came within a few seconds: the typed keys reach
    // the window after the typing program has ended, later still on a busy machine.
    QString received(const QString& expected) const
    {
        // Returns as soon as the lines match. On timeout the caller gets what did arrive, so its
        // comparison shows the difference.
        const QDeadlineTimer limit(10000);
        QString lines = received();
        while (lines != expected && !limit.hasExpired()) {
            QThread::msleep(20);
            lines = received();
        }
        return lines;
    }

private:
    QString m_output;
    QProcess m_process;
};

// GTEST_SKIP returns from the function it stands in, so this belongs in the test body itself,
// ahead of the first window.
#define NEEDS_DISPLAY()                                                                                  \
    if (qEnvironmentVariableIsEmpty("QUORVA_TEST_DISPLAY"))                                              \
    GTEST_SKIP() << "QUORVA_TEST_DISPLAY is not set: start the Xvfb of tools/services"

QString notResponding(const QString& value)
{
    return "MsgBox [Interface not responding] The Quorva interface did not respond.|The message from Quorva is: |    " + value
           + "|Enter this manually in the field. (OK)";
}

} // namespace

TEST(KeystrokeReply, APathIsTypedLiterallyWithReturn)
{
    NEEDS_DISPLAY();
    Site site;
    // Notations such as SendKeys read several of these characters as modifiers, Enter or groups,
    // so the path arrives unchanged only if each one is typed as itself.
    const QString folder = site.inst.path("odd ~+^%(){} folder/");
    site.addDocument(5, "H1", "P1", " ", QDate(2014, 5, 1), folder);
    ReplyWindow window(site, "Quorva Interface");
    const ProgramRun run = RunRorizu(site, {"\"XY\"JPATH\"I5"}, {}, onDisplay());
    EXPECT_EQ(window.received(folder + "TR000005.TIF\n"), folder + "TR000005.TIF\n") << run.err.toStdString();
    EXPECT_EQ(site.ini("Interface", "Job"), "OK");
    EXPECT_TRUE(run.boxes.isEmpty()) << run.err.toStdString();
}

TEST(KeystrokeReply, TheExitStatusGoesToTheOneWindowWhoseTitleBeginsRight)
{
    NEEDS_DISPLAY();
    Site site;
    site.addDocument(5, "H1", "P1");
    // The title is longer than "Quorva Interface"; as the only window beginning with it, it still
    // gets the reply.
    ReplyWindow window(site, "Quorva Interface - Order 12");
    const ProgramRun run = RunRorizu(site, {"\"XY\"ZY\"JREMOVE\"I5\"HH1\"PP1"}, {}, onDisplay());
    EXPECT_EQ(window.received("OK\n"), "OK\n") << run.err.toStdString();
    EXPECT_EQ(site.ini("Interface", "Job"), "OK");
}

TEST(KeystrokeReply, NoWindowToReplyTo)
{
    NEEDS_DISPLAY();
    // Without "ZY" only the path is replied, giving one box. With it the exit status is a second
    // reply, giving a second box.
    for (bool respond : {false, true}) {
        Site site;
        const QString folder = site.inst.path("d/");
        site.addDocument(5, "H1", "P1", " ", QDate(2014, 5, 1), folder);
        ReplyWindow other(site, "Another Window");
        const ProgramRun run = RunRorizu(site, {QString("\"XY\"JPATH\"I5") + (respond ? "\"ZY" : "")}, {}, onDisplay());
        QStringList expected{notResponding(folder + "TR000005.TIF")};
        if (respond)
            expected.append(notResponding("Error"));   // the exit status cannot go either
        EXPECT_EQ(run.boxes, expected) << run.err.toStdString();
        // A path that could not be delivered turns the job's status into "Error", which is also
        // the value in the second box.
        EXPECT_EQ(site.ini("Interface", "Job"), "Error");
        EXPECT_EQ(other.received(), "");
    }
    // Two windows whose titles only begin with it: neither is taken.
    Site site;
    site.addDocument(5, "H1", "P1");
    ReplyWindow first(site, "Quorva Interface A"), second(site, "Quorva Interface B");
    const ProgramRun run = RunRorizu(site, {"\"XY\"ZY\"JREMOVE\"I5\"HH1\"PP1"}, {}, onDisplay());
    // REMOVE has no path to reply, so the status "OK" is the only reply and makes the only box.
    EXPECT_EQ(run.boxes, QStringList{notResponding("OK")}) << run.err.toStdString();
    EXPECT_EQ(first.received() + second.received(), "");
}

TEST(KeystrokeReply, WithoutADisplayTheInterfaceDoesNotRespond)
{
    Site site;
    site.addDocument(5, "H1", "P1");
    const ProgramRun run = RunRorizu(site, {"\"XY\"ZY\"JREMOVE\"I5\"HH1\"PP1"});
    EXPECT_EQ(run.boxes, QStringList{notResponding("OK")}) << run.err.toStdString();
    // Unlike an undelivered path, an undelivered exit status leaves the job's "OK" in the
    // settings.
    EXPECT_EQ(site.ini("Interface", "Job"), "OK") << "the status was written before the reply was tried";
}
