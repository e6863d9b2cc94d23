#pragma once
// The fax control of the fax dialog and the fax control window: the values of the next fax, the
// job file made from the documents to send, and the send. It waits on no box and no transmission:
// send returns once the backend has accepted the fax (or refused it).
//
//   fax::FaxControl fax(fax::openBackend(config));
//   fax.values.toFaxNumber = "555-0100"; ...
//   QString job = "/tmp/FX140000.FMF";
//   if (auto r = fax.makeJobFile(job, {"/docs/TR000001.TIF", "/docs/TR000002.TIF"}); !r.ok) ...
//   fax.setFaxJobFile(job);
//   fax::Result sent = fax.send();

#include "platform/fax/fax_backend.h"
#include "platform/image/fax_document.h"

#include <memory>

namespace fax {

class FaxControl {
public:
    explicit FaxControl(std::unique_ptr<Backend> backend);
    ~FaxControl();

    SendValues values;

    // Makes the job file `jobPath` from the image files (TIFF or PDF), every page of each in
    // order, as a fax document. With an empty list no file is made and `jobPath` becomes "" (a fax
    // of the cover page alone). `flags` is reserved (0). A failure leaves no job file.
    Result makeJobFile(QString& jobPath, const QStringList& images, int flags = 0);
    // The job file of the next send ("" for none). Refused when the file is no fax document the
    // layer can read.
    Result setFaxJobFile(const QString& path);
    QString faxJobFile() const { return m_jobFile; }
    // Sends the fax: checks the number, draws the cover page in front of the job file and hands
    // both to the backend. The job file stays where it is (it may be sent again).
    Result send();
    // Whether the last send drew the built-in cover page, and why.
    bool coverBuiltIn() const { return m_coverBuiltIn; }
    QString coverWhy() const { return m_coverWhy; }

    Backend& backend() { return *m_backend; }
    QStringList devices() { return m_backend->devices(); }
    QString deviceStatus(int device) { return m_backend->deviceStatus(device); }

private:
    std::unique_ptr<Backend> m_backend;
    QString m_jobFile;
    img::FaxDocumentFacts m_job;
    bool m_coverBuiltIn = false;
    QString m_coverWhy;
};

} // namespace fax
