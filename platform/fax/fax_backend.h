#pragma once
// A fax backend: where faxes go once they are made. Two backends stand behind one interface:
//   - the spool backend (the default): each fax becomes a job folder (ticket, job file, cover
//     page) in a spool folder, in one of four queue folders; the register survives restarts, and
//     a sending station (or nothing at all) moves the jobs on;
//   - the HylaFAX backend: the HylaFAX client programs sendfax, faxstat and faxrm against a
//     server, always started with argument lists.
// No call waits on a box or on a transmission: submit returns once the job is accepted.

#include "platform/fax/fax_types.h"

#include <QList>
#include <QStringList>
#include <memory>

namespace fax {

// One fax as it is handed over: its values, the job file (a fax document) and the rendered cover
// page (a fax document, "" for none), which goes in front of the job file.
struct Submission {
    SendValues values;
    QString jobFile;
    QString coverFile;
    int pages = 0;       // pages of the job file, without the cover
    // The pages as they are drawn, cover included: the coarsest vertical resolution (lines per
    // inch; 196 is fine) and the length of the longest page in inches.
    double linesPerInch = 196;
    double pageInches = 11;
};

// The outcome of a backend call: ok, or the reason.
struct Result {
    bool ok = false;
    QString error;
    QString id;          // submit: the backend's name of the new job
    static Result success(const QString& id = {}) { return {true, {}, id}; }
    static Result failure(const QString& why) { return {false, why, {}}; }
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual QString name() const = 0;
    // Looks for the devices afresh and returns their names (none: an empty list).
    virtual QStringList detectDevices() = 0;
    // The names found by the last detection (detecting once when there was none yet).
    QStringList devices();
    // Why the last detection found no device, in a sentence ("" when it found some).
    QString noDeviceReason() const { return m_noDevice; }
    // A readable status of a device; "" for a device that does not exist.
    virtual QString deviceStatus(int device) = 0;
    // Hands a fax over. The files of the submission may be deleted once this returns.
    virtual Result submit(const Submission& job) = 0;
    // The jobs of a queue, oldest first.
    virtual QList<FaxItem> items(Queue q) = 0;
    // Removes a job (from whatever queue holds it).
    virtual Result remove(const FaxItem& item) = 0;

protected:
    QStringList m_devices;
    QString m_noDevice;
    bool m_detected = false;
};

struct BackendConfig {
    QString spoolFolder;     // the spool backend's folder; the HylaFAX backend keeps its register there
    QString server;          // HylaFAX server host[:port]; "" chooses the spool backend
    QString programFolder;   // where sendfax, faxstat and faxrm are; "" searches PATH
    QString notifyAddress;   // where the HylaFAX server mails about a fax; "" for this user
};

std::unique_ptr<Backend> openBackend(const BackendConfig& config);

} // namespace fax
