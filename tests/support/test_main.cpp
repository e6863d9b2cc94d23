// The main of every test program: a QApplication on the offscreen platform unless another is set
// (so listing the tests at build time needs no display), a prompter that fails any box that a
// test did not script, and print queues of the program's own.

#include "common/process_state.h"
#include "platform/sys/host.h"
#include "tests/support/print_jobs.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Fails every box that appears outside a test's own ScriptedPrompter.
class StrictPrompter : public ui::AnsweringPrompter {
protected:
    void unscripted(const ui::Box& box, const QString&) override
    {
        ADD_FAILURE() << "a box nobody scripted: " << ui::describe(box).toStdString();
    }
};

class ResetState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { resetProcessState(); }
    void OnTestEnd(const ::testing::TestInfo&) override { resetProcessState(); }
};

} // namespace

int main(int argc, char** argv)
{
    sys::settleTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // What this program prints goes to queues of its own, never mixed with another's jobs.
    const bool runs = !::testing::GTEST_FLAG(list_tests);
    if (runs)
        TakeOwnPrintQueues();
    StrictPrompter strict;
    ui::setPrompter(&strict);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetState);
    const int result = RUN_ALL_TESTS();
    if (runs)
        ReleaseOwnPrintQueues();
    // The results are written: the process ends here, without the libraries' exit handlers. A
    // scanner backend's thread once left the loader's lock held, and the loader's exit handler
    // then waited on it for ever.
    runtime.remove();
    std::fflush(nullptr);
    std::_Exit(result);
}
