#include "output/fax_layer.h"
#include "output/frm_common.h"
#include "common/error_frame.h"
#include "common/files.h"
#include "common/image_names.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"
#include "platform/sys/work_files.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

using namespace mdlCommon;

namespace frmCommon {
namespace {

// The folder of the fax job files' owners' records in TempDir. Its name is in no work file's
// form, so no clean-up of TempDir removes it.
constexpr char kRecords[] = ".quorva~fax~jobs";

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
    // The record last: a kill before it leaves a record whose owner is gone, which the next run
    // removes (with the job file while it still has its name).
    for (const QString& file : {m_work, m_path, m_record})
        if (!file.isEmpty())
            sys::removeFile(file);
}

fax::Result FaxJobFile::make(const std::function<fax::Result(QString& workFile)>& write)
{
    if (g.TempDir.isEmpty())
        return fax::Result::failure("No temporary folder is configured");
    const QString folder = sys::nativePath(g.TempDir);
    // The records of whose the job files are, in a folder of their own: the job files that runs
    // killed before their end left go first, found without reading TempDir (which may be the
    // document folder).
    const QString records = QDir(folder).filePath(kRecords);
    const sys::DoorFolder recordFolder = sys::DoorFolder::make(records);
    bool recorded = recordFolder.ok();
    if (recorded)
        sys::removeRecordedLeftovers(records, folder);
    m_work = sys::newWorkFile(folder, "FX.FMF");
    QString written = m_work;
    if (const fax::Result r = write(written); !r.ok)
        return r;
    if (written.isEmpty())
        return fax::Result::success();   // nothing to send but the cover page
    // The names are given in the temporary folder as the door reached it.
    const sys::DoorFolder temp = sys::DoorFolder::open(folder);
    if (!temp.ok())
        return fax::Result::failure(temp.error());
    const QString work = QFileInfo(m_work).fileName();
    // The first free name, taken by a link (or a rename) that fails on a name another run has
    // taken meanwhile. The counter goes up through every name of six digits at most once.
    qint32 counter = m_day * 10000;
    for (int tried = 0; tried < 1000000; ++tried, ++counter) {
        const QString jobName = FaxJobFileName(counter);
        const QString name = QDir(folder).filePath(jobName);
        const QString record = recorded ? sys::ownerRecordOf(records, name) : QString();
        const QString recordName = QFileInfo(record).fileName();
        if (recorded && temp.link(work, recordFolder, recordName)) {
            const sys::Step named = temp.link(work, temp, jobName);
            if (named) {
                temp.remove(work);
                m_work.clear();
                m_path = name;
                m_record = record;
                return fax::Result::success();
            }
            recordFolder.remove(recordName);
            if (named.number != EEXIST)
                return fax::Result::failure(named.refused ? named.error : "Cannot name the job file " + name);
            continue;
        }
        // A file system that takes no second name for a file: job files without records (what a
        // killed run left stays).
        recorded = false;
        const sys::Step renamed = temp.renameNew(work, jobName);
        if (renamed) {
            m_work.clear();
            m_path = name;
            return fax::Result::success();
        }
        if (renamed.number != EEXIST)
            return fax::Result::failure(renamed.refused ? renamed.error : "Cannot name the job file " + name);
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
