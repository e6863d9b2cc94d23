// Reading large settings and export files: GetIni on both access paths, a network-path PutIni, and
// ReadField over a comma-separated file, next to the bare work of finding the same line or fields
// in the same bytes (read whole, lines found with memchr) in the same run. Each row prints ours,
// the reference, the ratio and our time per MB; a time per MB that stays flat from 1 MB up shows
// the reading is linear in the file size. Settings files are read up to 4 MB (larger ones are
// refused, also timed); a run reads its settings some ninety times, so the rows "90 reads" time
// the reads of a run after the first, which come from the copy in memory (an open and a stat
// each): of a file changed just before (its bytes compared once more at most) and of an older
// one, next to ninety bare reads. The export file rows go on to 100 MB. The last row is a whole
// rorizu PATH run (a separate process, as the order system starts it) with a local settings file
// of 4 MB against the same run with one of 1 KB, the two in turn (goal: at most 1.5x).
//
//   settings [size in MB ...]        default: 1 3 10 100

#include "bench/interface/bench_site.h"
#include "common/read_field.h"
#include "common/settings_file.h"
#include "platform/sys/mounts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/time.h>

namespace {

double seconds(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e9;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The reference: the value of `key` in the last section `header`, found line by line with memchr.
QByteArray bareLookup(const QString& path, const QByteArray& header, const QByteArray& key)
{
    const QByteArray bytes = readAll(path);
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    bool inSection = false;
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = eol ? eol : end;
        const qsizetype len = stop - p - (stop > p && stop[-1] == '\r' ? 1 : 0);
        if (len > 0 && *p == '[')
            inSection = len == header.size() && std::memcmp(p, header.constData(), size_t(len)) == 0;
        else if (inSection && len > key.size() && std::memcmp(p, key.constData(), size_t(key.size())) == 0)
            return QByteArray(p + key.size(), len - key.size());
        p = stop + 1;
    }
    return {};
}

// The reference for the export file: every field cut at commas and line ends.
qint64 bareFields(const QString& path)
{
    const QByteArray bytes = readAll(path);
    qint64 fields = 0;
    for (char c : bytes)
        fields += c == ',' || c == '\n';
    return fields;
}

void row(const char* what, int mb, double ours, double reference)
{
    std::printf("%-44s %4d MB  ours %8.3f s  reference %8.3f s  ratio %7.1f  ours per MB %7.4f s\n", what, mb, ours,
                reference, ours / reference, ours / mb);
    std::fflush(stdout);
}

// Dates the file's times back a minute, as for a settings file not written during the run.
void age(const QString& path)
{
    struct timeval times[2] {};
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    utimes(QFile::encodeName(path).constData(), times);
}

// A settings section of about `size` bytes.
QByteArray padding(qsizetype size)
{
    QByteArray text = "[Padding]\r\n";
    for (int i = 0; text.size() < size; ++i)
        text += "Key" + QByteArray::number(i) + "=" + QByteArray(60, 'v') + "\r\n";
    return text;
}

// rorizu PATH with a local settings file of 4 MB (less room for what the run writes) against
// 1 KB, whole processes in turn.
void pathRow(int runs)
{
    QTemporaryDir sites;
    const QString small = sites.path() + "/small/", large = sites.path() + "/large/";
    const QString built = QCoreApplication::applicationDirPath() + "/../interface/rorizu";
    bench::makeInstallation(small, padding(800));
    bench::makeInstallation(large, padding(mdlCommon::kSettingsFileLimit - 65536));
    const QString programs[2] = {bench::installProgram(small, built), bench::installProgram(large, built)};
    const QString roots[2] = {small, large};
    const QProcessEnvironment env = bench::siteEnvironment();
    std::vector<double> ms[2];
    for (int i = 0; i <= runs; ++i) {   // the first round warms the caches and is not counted
        for (int k = 0; k < 2; ++k) {
            const int which = (k + i) % 2;
            const QString command = roots[which] + "order.cmd";
            bench::writeSiteFile(command, "[Command]\r\nJob=PATH\r\nImgNum=5\r\n");
            const double t = bench::runOnce(programs[which], {command}, env);
            if (mdlCommon::GetIni(command, "Return", "Path") != roots[which] + "DATA/TR000005.TIF")
                bench::failSite("rorizu did not answer the path");
            if (i > 0)
                ms[which].push_back(t);
        }
    }
    const double a = bench::median(ms[1]), b = bench::median(ms[0]);
    std::printf("%-44s %7.1f ms (4 MB) %7.1f ms (1 KB)  ratio %5.2f  goal 1.5  (median of %d)\n",
                "rorizu PATH, whole process", a, b, a / b, runs);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << std::atoi(argv[i]);
    if (sizes.isEmpty())
        sizes = {1, 3, 10, 100};
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        std::printf("load average at start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);

    QTemporaryDir dir;
    QList<sys::Mount> mounts = sys::currentMounts();
    sys::Mount share;
    share.mountPoint = dir.path();
    share.root = "/";
    share.fsType = "cifs";
    share.source = "//bench/share";
    mounts << share;
    sys::setMountTable(mounts);

    for (const int mb : sizes) {
        const QString path = dir.filePath("big.ini");
        {
            QByteArray text = "[Info]\r\n";
            text.reserve(qsizetype(mb) << 20);
            for (int i = 0; text.size() < (qsizetype(mb) << 20); ++i)
                text += "Key" + QByteArray::number(i) + "=" + QByteArray(60, 'v') + "\r\n";
            text += "[Last]\r\nZ=found\r\n";
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(text);
        }
        const double reference = seconds([&] { bareLookup(path, "[Last]", "Z="); });
        const double reference90 = seconds([&] {
            for (int i = 0; i < 90; ++i)
                bareLookup(path, "[Last]", "Z=");
        });
        QString value;
        if (mb << 20 >= mdlCommon::kSettingsFileLimit) {
            row("GetIni of a file over the limit (refused)", mb,
                seconds([&] { value = mdlCommon::GetIni(path, "Last", "Z"); }), reference);
            if (!value.isEmpty())
                std::printf("  a value read from a file over the limit\n");
        } else {
            row("GetIni, local name", mb, seconds([&] { value = mdlCommon::GetIni(path, "Last", "Z"); }), reference);
            row("GetIni, network name", mb,
                seconds([&] { value = mdlCommon::GetIni("//bench/share/big.ini", "Last", "Z"); }), reference);
            const auto reads90 = [&] {
                for (int i = 0; i < 90; ++i)
                    value = mdlCommon::GetIni(path, "Last", "Z");
            };
            row("90 reads, file just changed", mb, seconds(reads90), reference90);
            age(path);
            value.clear();
            mdlCommon::GetIni(path, "Last", "Z");
            row("90 reads, file older", mb, seconds(reads90), reference90);
            row("PutIni, network name (new section)", mb,
                seconds([&] { mdlCommon::PutIni("//bench/share/big.ini", "New", "Y", "1"); }), reference);
            if (value != "found")
                std::printf("  wrong value read: %s\n", qPrintable(value.left(40)));
        }
        {
            // One value line of the whole size (a run read it ninety times).
            const QString longLine = dir.filePath("line.ini");
            QByteArray text = "[Info]\r\nNote=";
            text += QByteArray(qsizetype(mb) << 20, 'x');
            text += "\r\n[Last]\r\nZ=found\r\n";
            QFile f(longLine);
            f.open(QIODevice::WriteOnly);
            f.write(text);
            f.close();
            const double lineReference = seconds([&] {
                for (int i = 0; i < 90; ++i)
                    bareLookup(longLine, "[Last]", "Z=");
            });
            row("90 reads, one line of the whole size", mb, seconds([&] {
                    for (int i = 0; i < 90; ++i)
                        mdlCommon::GetIni(longLine, "Last", "Z");
                }),
                lineReference);
        }

        const QString csv = dir.filePath("export.txt");
        {
            QByteArray text;
            text.reserve(qsizetype(mb) << 20);
            while (text.size() < (qsizetype(mb) << 20))
                text += "\"H12345\",\"PO 998877\",#2014-05-01#,42,\"a \"\"quoted\"\" text, with a comma\"\r\n";
            QFile f(csv);
            f.open(QIODevice::WriteOnly);
            f.write(text);
        }
        const double fieldsReference = seconds([&] { bareFields(csv); });
        row("ReadField over an export file", mb, seconds([&] {
                QFile f(csv);
                f.open(QIODevice::ReadOnly);
                QString field;
                while (!f.atEnd())
                    mdlQuorva::ReadField(field, f);
            }),
            fieldsReference);
    }
    pathRow(15);
    return 0;
}
