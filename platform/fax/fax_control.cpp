/*
 * Turns image files and send values into one submission for a backend. makeJobFile builds the
 * document, setFaxJobFile reads it and keeps its facts in m_job, and send joins those facts with a
 * freshly drawn cover page. The facts date from setFaxJobFile, so a job file rewritten later has
 * to be set again.
 */
#include "platform/fax/fax_control.h"
#include "platform/fax/cover_page.h"
#include "platform/image/fax_document.h"
#include "platform/door/door_folder.h"
#include "platform/sys/work_files.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

namespace fax {

FaxControl::FaxControl(std::unique_ptr<Backend> backend) : m_backend(std::move(backend)) {}

FaxControl::~FaxControl() = default;

Result FaxControl::makeJobFile(QString& jobPath, const QStringList& images, int)
{
    QStringList sources = images;
    sources.removeAll(QString());
    if (sources.isEmpty()) {
        // setFaxJobFile takes the cleared path as "no job file", so a caller can pass it straight
        // on.
        jobPath.clear();
        return Result::success();
    }
    if (jobPath.isEmpty())
        return Result::failure("No job file named");
    if (img::Status s = img::writeFaxDocument(sources, jobPath); !s)
        return Result::failure(s.text);
    return Result::success();
}

Result FaxControl::setFaxJobFile(const QString& path)
{
    // Forgotten before the new file is read, so that a refused file does not leave the previous
    // one to be sent.
    m_jobFile.clear();
    m_job = {};
    if (path.isEmpty())
        return Result::success();
    img::FaxDocumentFacts facts;
    if (img::Status s = img::readFaxDocument(path, &facts); !s)
        return Result::failure(s.text);
    m_jobFile = path;
    m_job = facts;
    return Result::success();
}

Result FaxControl::send()
{
    if (!isDialString(values.toFaxNumber))
        return Result::failure("Not a fax number: '" + values.toFaxNumber + "'");
    const CoverPage cover = renderCoverPage(values, QDate::currentDate(), m_job.pages + 1);
    m_coverBuiltIn = cover.builtIn;
    m_coverWhy = cover.why;
    // A work file of this run: what a killed run left goes with the folder's clean-up by a later one.
    const QString coverFile = sys::newWorkFile(QDir::tempPath(), "cover.fmf");
    // Runs on each return below; submit no longer needs the cover once it returns.
    const auto removeCover = qScopeGuard([&] { sys::removeFile(coverFile); });
    img::FaxDocumentFacts coverFacts;
    img::Status made = img::writeFaxPages({cover.page}, coverFile);
    if (made)
        made = img::readFaxDocument(coverFile, &coverFacts);
    if (!made)
        return Result::failure("The cover page cannot be made: " + made.text);
    Submission job;
    job.values = values;
    job.jobFile = m_jobFile;
    job.coverFile = coverFile;
    job.pages = m_job.pages;
    job.linesPerInch = coverFacts.coarsestYDpi;
    // Without job pages the cover alone decides. A cover at 196 with a job at 98 gives 98, which
    // the HylaFAX backend sends in its low mode.
    if (m_job.pages > 0)
        job.linesPerInch = std::min(job.linesPerInch, m_job.coarsestYDpi);
    job.pageInches = std::max(m_job.longestInches, coverFacts.longestInches);
    return m_backend->submit(job);
}

} // namespace fax
