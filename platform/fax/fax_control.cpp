#include "platform/fax/fax_control.h"
#include "platform/fax/cover_page.h"
#include "platform/image/fax_document.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

namespace fax {

FaxControl::FaxControl(std::unique_ptr<Backend> backend) : m_backend(std::move(backend)) {}

FaxControl::~FaxControl() = default;

Result FaxControl::makeJobFile(QString& jobPath, const QString& imageList, int)
{
    const QStringList sources = imageList.split('+', Qt::SkipEmptyParts);
    if (sources.isEmpty()) {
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
    m_jobFile.clear();
    m_jobPages = 0;
    if (path.isEmpty())
        return Result::success();
    int pages = 0;
    if (img::Status s = img::readFaxDocument(path, &pages); !s)
        return Result::failure(s.text);
    m_jobFile = path;
    m_jobPages = pages;
    return Result::success();
}

Result FaxControl::send()
{
    if (!isDialString(values.toFaxNumber))
        return Result::failure("Not a fax number: '" + values.toFaxNumber + "'");
    const CoverPage cover = renderCoverPage(values, QDate::currentDate(), m_jobPages + 1);
    m_coverBuiltIn = cover.builtIn;
    m_coverWhy = cover.why;
    QTemporaryDir work;
    if (!work.isValid())
        return Result::failure("No temporary folder for the cover page");
    const QString coverFile = QDir(work.path()).filePath("cover.fmf");
    if (img::Status s = img::writeFaxPages({cover.page}, coverFile); !s)
        return Result::failure("The cover page cannot be made: " + s.text);
    Submission job;
    job.values = values;
    job.jobFile = m_jobFile;
    job.coverFile = coverFile;
    job.pages = m_jobPages;
    return m_backend->submit(job);
}

} // namespace fax
