#pragma once
// The windows that work through the found set of the last search one document at a time (Delete,
// Move/Relink/Convert): the sorted list of its documents, the run over it, and what the runs
// share: Cancel, the missing-file question and the copy-failure message.
//
// A run takes the top row of the list, handles its document, removes the row and lets pending
// events run, so the window stays responsive and a press of Cancel stops the run after the
// document in hand. While a run is busy the action buttons are off, and the close box acts as
// Cancel: the window closes once the current document is done. Each run shows how far it is.

#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace find {

class FoundSetWindow : public QWidget {
    Q_OBJECT
public:
    QListWidget* const lstImages;
    QPushButton* const cmdCancel;
    QProgressBar* const prgRun;   // shown while a run is busy

    bool Cancelled() const { return m_cancelled; }
    bool Busy() const { return m_busy; }

public Q_SLOTS:
    void cmdCancel_Click();
    void lstImages_Click();

protected:
    FoundSetWindow(QWidget* owner, const QString& name);

    // Fills the list from FindCriteria (one row per document, ascending image number) and clears
    // both flags. Trace line "Form_Load".
    void Form_Load();

    // What a run does with one document.
    enum class Step {
        Next,    // handled or skipped: go on
        End,     // the run ends here and the window closes (Abort, a failed copy, a database failure)
        Fail,    // the run ends here and the window stays open with the documents not yet handled
    };
    // Works through the list as described above; `eventsBefore` lets events run before each
    // document as well. Closes the window at the end unless a document failed.
    void RunOver(const std::function<Step(qint32 imageNumber)>& handle, bool eventsBefore);

    // The missing-file question for `path` with the run's retry line. Next to skip the document
    // (Retry, Ignore, or a question ignored earlier in the run), End for Abort.
    Step MissingFile(const QString& path, const QString& retryLine);
    // The copy-failure message for the copy to `target` (which the failed copy left as it was).
    void CopyFailed(const QString& target, const QString& description);

    // The buttons a run locks while it is busy.
    void setActionButtons(const QList<QPushButton*>& buttons) { m_actions = buttons; }

    void closeEvent(QCloseEvent* e) override;

private:
    void setBusy(bool busy);

    QList<QPushButton*> m_actions;
    bool m_cancelled = false;
    bool m_busy = false;
    bool m_ignoreMissing = false;
};

} // namespace find
