#pragma once
// The settings file tests' installation that is also a network share, so that each case runs
// through both access paths: the local file name and the share's.

#include "tests/support/installation.h"
#include "tests/support/mounted_share.h"

#include <QString>

// An installation whose folder is also the network share "//srv/share".
struct SharedInstallation : Installation {
    MountedShare share{root()};
};

// The network name of a file of the installation.
inline QString networkName(const Installation&, const QString& name) { return MountedShare::name(name); }
