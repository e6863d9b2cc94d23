// The layer modules are loaded only from files nobody but root, the trusted owner and this user
// could have written, and a module that fails the rule is named and not loaded.

#include "platform/sys/modules.h"
#include "platform/sys/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOther = 65534;

// A real module of the build under a name of its own in the program's folder, removed at the end.
struct PlacedModule {
    explicit PlacedModule(const QString& file) : name(file), path(sys::programFolder() + "/" + file)
    {
        QFile::remove(path);
        copied = QFile::copy(sys::programFolder() + "/modules/quorva-smtp.so", path);
        ::chmod(QFile::encodeName(path).constData(), 0644);
    }
    ~PlacedModule() { QFile::remove(path); }
    QString name, path;
    bool copied = false;
};

} // namespace

TEST(Modules, AModuleAnotherUserCouldHaveWrittenIsNamedAndNotLoaded)
{
    const struct {
        const char* what;
        std::function<void(const QString& path)> place;
        const char* named;   // what the refusal says; "" where the module loads
    } cases[] = {
        {"placed by another user", [](const QString& p) { ASSERT_EQ(::chown(QFile::encodeName(p).constData(), kOther, kOther), 0); },
         "belongs to "},
        {"writable by its group", [](const QString& p) { ::chmod(QFile::encodeName(p).constData(), 0664); }, "may be written by the group"},
        {"writable by every user", [](const QString& p) { ::chmod(QFile::encodeName(p).constData(), 0646); }, "may be written by every user"},
        {"this user's own, written by nobody else", [](const QString&) {}, ""},
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to another user here";
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PlacedModule module(QString("quorva-placed-%1-%2.so").arg(::getpid()).arg(++n));
        ASSERT_TRUE(module.copied) << module.path.toStdString();
        c.place(module.path);
        QStringList told;
        sys::setModuleFailureHandler([&](const QString& error) { told << error; });
        const sys::LoadedModule loaded = sys::loadModule(module.name.toUtf8().constData());
        sys::setModuleFailureHandler({});
        if (QString(c.named).isEmpty()) {
            EXPECT_NE(loaded.entries, nullptr) << loaded.error.toStdString();
            EXPECT_TRUE(told.isEmpty());
            continue;
        }
        EXPECT_EQ(loaded.entries, nullptr);
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0], loaded.error);
        EXPECT_TRUE(loaded.error.contains(module.path + " is not loaded")) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.error.contains(c.named)) << loaded.error.toStdString();
        EXPECT_TRUE(sys::moduleFailed(module.name.toUtf8().constData()));
    }
}

// The owner the site trusts with its programs is trusted with the modules too; nobody else is.
TEST(Modules, TheSitesTrustedOwnerMayHavePlacedAModule)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to another user here";
    const PlacedModule module(QString("quorva-placed-%1-owner.so").arg(::getpid()));
    ASSERT_TRUE(module.copied);
    ASSERT_EQ(::chown(QFile::encodeName(module.path).constData(), kOther, kOther), 0);
    sys::setModuleOwner(kOther);
    const sys::LoadedModule loaded = sys::moduleForUse(module.name.toUtf8().constData());
    sys::setModuleOwner(0);
    EXPECT_NE(loaded.entries, nullptr) << loaded.error.toStdString();
}

// The drawing helper is a program of the module folders: used only by the same rule, and named
// when it fails it.
TEST(Modules, AHelperProgramAnotherUserPlacedIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to another user here";
    for (const bool theirs : {true, false}) {
        SCOPED_TRACE(theirs ? "another user's" : "this user's");
        const PlacedModule helper(QString("quorva-placed-%1-helper-%2").arg(::getpid()).arg(theirs));
        ASSERT_TRUE(helper.copied);
        if (theirs)
            ASSERT_EQ(::chown(QFile::encodeName(helper.path).constData(), kOther, kOther), 0);
        QStringList told;
        sys::setModuleFailureHandler([&](const QString& error) { told << error; });
        const QString found = sys::trustedModuleFile(helper.name.toUtf8().constData());
        sys::setModuleFailureHandler({});
        EXPECT_EQ(found, theirs ? QString() : helper.path);
        EXPECT_EQ(told.size(), theirs ? 1 : 0);
        if (theirs && !told.isEmpty()) {
            EXPECT_TRUE(told[0].contains(helper.path + " is not loaded")) << told[0].toStdString();
        }
    }
}
