// Test helper: writes settings keys from a separate process.
//   ini_writer keys <file> <section> <prefix> <count>   writes <prefix>0..<prefix>count-1 = 0..count-1
//   ini_writer flip <file> <section> <key> <size>       rewrites the key with 'a'*size and 'b'*size forever
// With QUORVA_TEST_SHARE set, the share "//srv/share" is mounted on that folder.

#include "common/settings_file.h"
#include "tests/support/mounted_share.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::optional<MountedShare> share;
    if (qEnvironmentVariableIsSet("QUORVA_TEST_SHARE"))
        share.emplace(qEnvironmentVariable("QUORVA_TEST_SHARE"));
    const QStringList a = app.arguments();
    if (a.size() != 6)
        return 2;
    const int n = a[5].toInt();
    if (a[1] == "keys") {
        for (int i = 0; i < n; ++i)
            mdlCommon::PutIni(a[2], a[3], a[4] + QString::number(i), QString::number(i));
        return 0;
    }
    for (int i = 0;; ++i)
        mdlCommon::PutIni(a[2], a[3], a[4], QString(n, i % 2 ? 'a' : 'b'));
}
