#include "output/fax_layer.h"
#include "output/frm_common.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/sys/paths.h"
#include "platform/sys/safe_file.h"
#include "platform/sys/work_files.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

FaxJobFile::FaxJobFile(int dayOfMonth) : m_day(dayOfMonth > 0 ? dayOfMonth : QDate::currentDate().day()) {}

FaxJobFile::~FaxJobFile()
{
    for (const QString& file : {m_work, m_path})
        if (!file.isEmpty())
            QFile::remove(file);
}

fax::Result FaxJobFile::make(const std::function<fax::Result(QString& workFile)>& write)
{
    if (g.TempDir.isEmpty())
        return fax::Result::failure("No temporary folder is configured");
    const QString folder = sys::nativePath(g.TempDir);
    m_work = sys::newWorkFile(folder, "FX.FMF");
    QString written = m_work;
    if (const fax::Result r = write(written); !r.ok)
        return r;
    if (written.isEmpty())
        return fax::Result::success();   // nothing to send but the cover page
    // The first free name, taken by a rename that fails on a name another run has taken meanwhile.
    // The counter goes up through every name of six digits at most once.
    qint32 counter = m_day * 10000;
    for (int tried = 0; tried < 1000000; ++tried, ++counter) {
        const QString name = QDir(folder).filePath(FaxJobFileName(counter));
        if (sys::renameToNewName(m_work, name)) {
            m_work.clear();
            m_path = name;
            return fax::Result::success();
        }
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return fax::Result::failure("Cannot name the job file " + name);
    }
    return fax::Result::failure("No free job file name in " + folder);
}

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
