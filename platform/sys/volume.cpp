#include "platform/sys/volume.h"
#include "platform/sys/mounts.h"

#include <blkid.h>
#include <cstdlib>
#include <memory>
#include <sys/sysmacros.h>

namespace sys {
namespace {

struct CacheRelease {
    void operator()(blkid_struct_cache* c) const noexcept { blkid_put_cache(c); }
};
struct FreeText {
    void operator()(char* p) const noexcept { std::free(p); }
};

class BlockDeviceLabels : public VolumeLabels {
public:
    QString labelOf(const QString& path) override
    {
        const auto m = mountHolding(resolvedPath(path), currentMounts());
        // Network and virtual file systems have no device of their own (major number 0).
        if (!m || m->major == 0 || isNetworkFileSystem(m->fsType))
            return {};
        std::unique_ptr<char, FreeText> device(blkid_devno_to_devname(makedev(m->major, m->minor)));
        if (!device)
            return {};
        // A cache of our own, read from and saved to nowhere: the label is read from the device,
        // and nothing is written outside the job's own folders (libblkid's default cache file,
        // /run/blkid/blkid.tab, would be rewritten by every run that may write it).
        blkid_cache raw = nullptr;
        if (blkid_get_cache(&raw, "/dev/null") != 0)
            return {};
        std::unique_ptr<blkid_struct_cache, CacheRelease> cache(raw);
        std::unique_ptr<char, FreeText> label(blkid_get_tag_value(cache.get(), "LABEL", device.get()));
        return label ? QString::fromUtf8(label.get()) : QString();
    }
};

VolumeLabels* g_installed = nullptr;

} // namespace

VolumeLabels& volumeLabels()
{
    static BlockDeviceLabels system;
    return g_installed ? *g_installed : system;
}

VolumeLabels* setVolumeLabels(VolumeLabels* labels)
{
    VolumeLabels* old = g_installed;
    g_installed = labels;
    return old;
}

QString volumeLabel(const QString& path) { return volumeLabels().labelOf(path); }

} // namespace sys
