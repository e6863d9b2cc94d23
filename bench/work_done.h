#pragma once
// What a bench did, against what it was asked to do. A row timed over less than its work is no
// figure: a bench that falls short says by how much and ends with a non-zero exit status. And the
// site's folders, listed as a site lists them, so that its documents are read at all.

#include "common/site_folders.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace bench {

// Prints "<what>: <done> of <asked>"; ends the bench with exit status 1 when `done` is short of
// (or past) `asked`.
inline void requireDone(const QString& what, long long done, long long asked)
{
    std::printf("%s: %lld of %lld\n", qPrintable(what), done, asked);
    std::fflush(stdout);
    if (done != asked) {
        std::fprintf(stderr, "%s: %lld of %lld, the work was not done: no figure of this run counts\n", qPrintable(what),
                     done, asked);
        std::exit(1);
    }
}

// Lists `folder` among the site's document folders in the server settings (g.ServerIniFile), as a
// Move lists its target; ends the bench when it cannot.
inline void listSiteFolder(const QString& folder)
{
    QString why;
    if (!mdlCommon::AddSiteFolder(folder, &why)) {
        std::fprintf(stderr, "%s cannot be listed among the site's folders: %s\n", qPrintable(folder), qPrintable(why));
        std::exit(1);
    }
}

} // namespace bench
