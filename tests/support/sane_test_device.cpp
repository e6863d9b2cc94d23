/*
 * Writes a temporary SANE configuration and puts its folder in the environment; useSaneTestDevice
 * does so only after finding the backend's library.
 */
#include "tests/support/sane_test_device.h"

#include <QFile>
#include <QTemporaryDir>

void PrepareSaneTestDevice()
{
    // Never deleted, so the folder lasts as long as the process; a non-null pointer also marks the
    // setup as done.
    static QTemporaryDir* config = nullptr;
    if (config)
        return;
    config = new QTemporaryDir;
    QFile dll(config->filePath("dll.conf"));
    if (dll.open(QIODevice::WriteOnly))
        dll.write("test\n");
    QFile::copy("/etc/sane.d/test.conf", config->filePath("test.conf"));
    qputenv("SANE_CONFIG_DIR", config->path().toLocal8Bit());
}

bool SaneTestDeviceInstalled()
{
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib/aarch64-linux-gnu/sane", "/usr/lib/sane"})
        if (QFile::exists(QString(dir) + "/libsane-test.so.1"))
            return true;
    return false;
}

bool useSaneTestDevice()
{
    if (!SaneTestDeviceInstalled())
        return false;
    PrepareSaneTestDevice();
    return true;
}

