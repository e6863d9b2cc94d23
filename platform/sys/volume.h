#pragma once
// Volume labels: the label of the file system that holds a path. The lookup in force can be
// replaced (tests give their own labels).

#include <QString>

namespace sys {

class VolumeLabels {
public:
    virtual ~VolumeLabels() = default;
    // The label of the file system holding `path` (which need not exist yet: the nearest existing
    // folder above it counts); "" when it has none, or for network and virtual file systems.
    virtual QString labelOf(const QString& path) = 0;
};

// The lookup in force: the block device's label as libblkid reports it, unless one is installed.
VolumeLabels& volumeLabels();
// Installs a lookup for the whole process (nullptr puts the system lookup back); returns the
// one it replaces.
VolumeLabels* setVolumeLabels(VolumeLabels* labels);

// volumeLabels().labelOf(path)
QString volumeLabel(const QString& path);

} // namespace sys
