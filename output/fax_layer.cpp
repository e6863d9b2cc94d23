#include "output/fax_layer.h"
#include "output/frm_common.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/sys/paths.h"

#include <QDate>

using namespace mdlCommon;

namespace frmCommon {
namespace {

struct Devices {
    fax::BackendConfig config;
    std::unique_ptr<fax::Backend> backend;
};

Devices& devices()
{
    static Devices d;
    return d;
}

bool sameConfig(const fax::BackendConfig& a, const fax::BackendConfig& b)
{
    return a.spoolFolder == b.spoolFolder && a.server == b.server && a.programFolder == b.programFolder &&
           a.notifyAddress == b.notifyAddress;
}

fax::Backend& currentBackend()
{
    Devices& d = devices();
    const fax::BackendConfig config = FaxBackendConfig();
    if (!d.backend || !sameConfig(d.config, config)) {
        d.config = config;
        d.backend = fax::openBackend(config);
    }
    return *d.backend;
}

} // namespace

fax::BackendConfig FaxBackendConfig()
{
    fax::BackendConfig config;
    if (!g.AppPath.isEmpty())
        config.spoolFolder = sys::nativePath(GetPath(g.AppPath, "FaxSpool"));
    if (!g.IniFile.isEmpty()) {
        config.server = GetIni(g.IniFile, "Fax", "FaxServer").trimmed();
        // The fax server mails its notices to the workstation's mail account.
        if (!config.server.isEmpty())
            config.notifyAddress = SenderAccount();
    }
    return config;
}

std::unique_ptr<fax::FaxControl> OpenFaxControl()
{
    return std::make_unique<fax::FaxControl>(fax::openBackend(FaxBackendConfig()));
}

qint32 FaxDeviceCount() { return qint32(FaxDeviceNames().size()); }

QStringList FaxDeviceNames() { return currentBackend().devices(); }

void DetectFaxDevices() { currentBackend().detectDevices(); }

QString FaxNoDeviceReason()
{
    fax::Backend& backend = currentBackend();
    backend.devices();
    return backend.noDeviceReason();
}

QString FaxJobFileName(qint32 counter)
{
    return "FX" + QString::number(1000000LL + counter).right(6) + ".FMF";
}

QString NewFaxJobPath(int dayOfMonth)
{
    qint32 counter = dayOfMonth * 10000;
    QString path = GetPath(g.TempDir, FaxJobFileName(counter));
    while (FileExists(path))
        path = GetPath(g.TempDir, FaxJobFileName(++counter));
    return path;
}

QString NewFaxJobPath() { return NewFaxJobPath(QDate::currentDate().day()); }

void SetSenderValues(fax::SendValues& v)
{
    v.fromCompany = g.FaxCompanyName;
    v.fromVoiceNumber = g.VoiceNum;
    v.fromFaxNumber = g.FaxNum;
    v.stationId = g.FaxID;
    v.retries = g.FaxRetries;
    v.retryInterval = g.FaxInterval;
    if (!g.FaxInitString.isEmpty())
        v.initString = g.FaxInitString;
    v.coverPage = g.CoverPage;
    v.subject = "Requested MTR's";
}

bool CheckFaxNumber(const QString& number)
{
    if (fax::isDialString(number))
        return true;
    mdlCommon::MsgBox("The fax number must hold only digits, '+', '-', blanks, parentheses and ',' "
                      "and must not begin with '-'.",
                      ui::vbExclamation, "Invalid Fax Number");
    return false;
}

} // namespace frmCommon
