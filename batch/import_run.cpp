/*
 * Turns the outcomes of storing into boxes, counts and a closing line for an import run. A caller
 * counts each outcome in a Tally and asks a Question where the user must choose. GivenBack
 * corrects that Tally when documents already counted as imported come back with another outcome.
 */
#include "batch/import_run.h"
#include "common/error_frame.h"
#include "common/site_folders.h"
#include "platform/ui/prompter.h"

#include <QCursor>
#include <QGuiApplication>
#include <QStringList>

namespace importrun {

Answer Question::ask(const QString& text, const QString& title)
{
    if (m_ignore)
        return Answer::Ignore;
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = mdlCommon::MsgBox(text, ui::vbAbortRetryIgnore | ui::vbCritical, title);
    QGuiApplication::restoreOverrideCursor();
    if (answer == ui::vbAbort)
        return Answer::Abort;
    if (answer == ui::vbIgnore) {
        // Lasts as long as the Question object, so a run that makes its own starts by asking
        // again.
        m_ignore = true;
        return Answer::Ignore;
    }
    return Answer::Retry;
}

bool ListedForTheSite(const QString& dataDir, const QString& title)
{
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool listed = mdlCommon::ListFolderBeforePlacing(dataDir, title);
    QGuiApplication::restoreOverrideCursor();
    return listed;
}

// Files passed over have no outcome; the run adds those to passedOver itself.
void Tally::count(importstore::Outcome outcome)
{
    switch (outcome) {
    case importstore::Outcome::Stored:
        ++imported;
        break;
    case importstore::Outcome::Taken:
    case importstore::Outcome::Missing:
        ++skipped;
        break;
    case importstore::Outcome::CopyFailed:
    case importstore::Outcome::RowsFailed:
    case importstore::Outcome::DatabaseFailed:
        ++failed;
        break;
    }
}

bool GivenBack(Tally& tally, const std::vector<importstore::Group::Done>& documents,
               const std::function<bool(const importstore::Group::Done&)>& ask)
{
    // With 5 imported, one document back as Taken and one as RowsFailed leave 3 imported, 1
    // skipped and 1 failed.
    for (const importstore::Group::Done& d : documents) {
        --tally.imported;
        tally.count(d.result.outcome);
    }
    // A stop leaves the later boxes unshown, but their documents are already counted.
    for (const importstore::Group::Done& d : documents)
        if (!ask(d))
            return false;
    return true;
}

QString Tally::text(bool withPassedOver) const
{
    QString t = QString("Importing finished: %1 imported, ").arg(imported);
    if (withPassedOver)
        t += QString("%1 passed over, ").arg(passedOver);
    return t + QString("%1 skipped, %2 failed").arg(skipped).arg(failed);
}

QString Lines(std::initializer_list<QString> lines)
{
    return QStringList(lines).join('\r');
}

} // namespace importrun
