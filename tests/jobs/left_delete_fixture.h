#pragma once
// A DELETE of document 8 killed at each of its steps: the site it runs on, the steps and where a
// kill falls among its calls, and the fixture of the tests that look at what the next run makes of
// it, on SQLite and on PostgreSQL.

#include "tests/jobs/jobs_fixture.h"
#include "tests/support/user_space_mount.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace left_delete {

inline std::string all(const ProgramRun& run) { return run.err.toStdString(); }

inline const QStringList kDeleteEight{"\"XY\"JDELETE\"I8"};

// A site whose document 8 (one page and an original copy) lies in a folder the row names through
// a link ("share/" -> "real/"), as another workstation reaches the share; document 9 in DATA.
// With `userSpace`, "real/" is a user-space mount of "backing/".
struct KilledDeleteSite : JobSite {
    explicit KilledDeleteSite(bool postgres, bool userSpace = false);
    bool stored(qint32 image) const { return !rows("SELECT [Image #] FROM [Images] WHERE [Image #] = ?", {image}).isEmpty(); }
    // Quorva's files of document 8 in the real folder other than lock files: what a delete set aside.
    QStringList aside() const;
    int records() const { return int(rows("SELECT [Token] FROM [Set Aside]").size()); }
    QString share, real;
    QByteArray document;
    std::unique_ptr<UserSpaceMount> mount;
};

// The file calls and messages of one DELETE of document 8, in order.
QList<TracedCall> traceDelete(const KilledDeleteSite& site);
QList<TracedCall> traceDelete(bool postgres);

// A step of the delete to kill it at: the first call after the step before that `is` accepts.
struct Step {
    const char* name;
    std::function<bool(const TracedCall&, bool postgres)> is;
    bool rowsStay;
};

const std::vector<Step>& steps();

// Runs the DELETE of document 8, killed at the call `at` names: the call's name and its count
// among calls of that name.
ProgramRun killDelete(const KilledDeleteSite& site, const std::pair<QString, int>& at);

// rorizu's PATH of document 8; true when it found it.
bool pathFound(KilledDeleteSite& site, std::string& said);

} // namespace left_delete

class LeftDelete : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override;
    // Checks what the next run left: the document whose rows stand whole, nothing of one whose rows
    // went, and no record or set-aside file either way.
    static void expectSettled(const left_delete::KilledDeleteSite& site, bool rowsStay);
    std::vector<std::pair<QString, int>> m_points;
};
