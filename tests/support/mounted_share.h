#pragma once
// A network share for tests: the name "//srv/share" (or "\\srv\share") is mounted, as a cifs
// share, on a local folder for the lifetime of the object.
//
//   Installation inst;
//   MountedShare share(inst.root());
//   PutIni(share.name("Quorva.ini"), "Info", "A", "1");    // writes inst.path("Quorva.ini")

#include "platform/sys/mounts.h"

#include <QString>

class MountedShare {
public:
    explicit MountedShare(QString folder)
    {
        while (folder.size() > 1 && folder.endsWith('/'))
            folder.chop(1);
        QList<sys::Mount> mounts = sys::currentMounts();
        sys::Mount share;
        share.mountPoint = folder;
        share.root = "/";
        share.fsType = "cifs";
        share.source = "//srv/share";
        mounts << share;
        m_previous = sys::setMountTable(mounts);
    }
    ~MountedShare() { sys::setMountTable(m_previous); }
    MountedShare(const MountedShare&) = delete;
    MountedShare& operator=(const MountedShare&) = delete;

    // The network name of a file in the shared folder ("//srv/share/" + name).
    static QString name(const QString& relative) { return "//srv/share/" + relative; }

private:
    std::optional<QList<sys::Mount>> m_previous;
};
