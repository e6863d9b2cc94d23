#pragma once
// Watching an installed interface program that leaves a window open: rorizu's VIEW, until the
// first box it shows.

#include "tests/jobs/jobs_fixture.h"

#include <QString>
#include <QStringList>

struct Viewed {
    QString err;
    QStringList boxes;
    long long peakKb = -1;
};

// rorizu's VIEW of `command`, run as installed through /usr/bin/time until it shows its first box
// (or ends, or `guardMs` pass). The viewer then waits for its user, and is ended. The peak is the
// largest of what time reports (the program and the drawing helpers it waited for) and what the
// helpers still running held.
Viewed viewUntilTheFirstBox(const JobSite& site, const QString& command, int guardMs = 120'000);
