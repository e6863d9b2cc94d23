#pragma once
// The windows that work through the found set of the last search one document at a time (Delete,
// Move/Relink/Convert, Export): the sorted list of its documents, the run over it, and what the
// runs share: Cancel, the missing-file question, the copy-failure message and the check that a
// document reads whole before a run copies, moves or converts it.
//
// A run works through the documents of the list from the top, in ascending number. Between
// documents it lets pending events run and takes the handled rows off the list, not more often
// than every 25 ms (a run over many small documents would otherwise spend its time on the list),
// so the window stays responsive and a press of Cancel stops the run after the document in hand.
// While a run is busy the action controls are off, and the close box acts as Cancel: the window
// closes once the current document is done. Each run shows how far it is.

#include <QWidget>
#include <functional>
#include <span>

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

    // Runs `first` (the window's own settings), fills the list from FindCriteria (one row per
    // document, ascending image number) and clears both flags. Trace line "Form_Load".
    void Form_Load(const std::function<void()>& first = {});

    // What a run does with one document.
    enum class Step {
        Next,    // handled or skipped: go on
        End,     // the run ends here and the window closes (Abort, a failed copy, a database failure)
        Fail,    // the run ends here and the window stays open with the documents not yet handled
    };
    // The documents a step is given: the one in hand first, then those after it in the list as
    // the run found it, for a step that reads ahead.
    using Documents = std::span<const qint32>;
    // Works through the list as described above. `finish` runs once the run ends without a
    // failure thrown (with how it ended: Next when the list is done or Cancel was pressed), and
    // the window then closes unless a document failed. A failure thrown by a step or by `finish`
    // goes to the caller and leaves the window open with the documents not yet handled.
    void RunOver(const std::function<Step(Documents)>& handle, const std::function<void(Step)>& finish = {});

    // The missing-file question for `path` with the run's retry line. Next to skip the document
    // (Retry, Ignore, or a question ignored earlier in the run), End for Abort.
    Step MissingFile(const QString& path, const QString& retryLine);
    // The box saying that another job is deleting document `imageNumber`; Next: the run passes
    // over it and goes on.
    Step BeingDeleted(qint32 imageNumber);
    // Whether the file `path` of document `imageNumber` reads whole: every page of it read as the
    // jobs read it (img::checkDocument). A damaged one is named in a box with why, and that it is
    // `notDone` ("not moved"); the caller then leaves it as it is and goes on with the next. A run
    // that refused any ends with a box saying how many.
    bool ReadsWhole(qint32 imageNumber, const QString& path, const QString& notDone);
    // The copy-failure message for the copy to `target`, where the caller has left no partial file.
    void CopyFailed(const QString& target, const QString& description);
    // Whether the run's target `folder` (as typed, without its trailing separator) is a folder.
    // One that does not exist is offered to be made (question, Yes and No, with `title`): true
    // once it was made; false after No, or with a box saying why it could not be made. Without
    // `offer` the box only says that it does not exist. Nothing typed, or a path that leads to
    // something else than a folder, throws Path not found.
    bool TargetFolderThere(const QString& folder, const QString& title, bool offer = true);

    // The controls a run locks while it is busy.
    void setActionControls(const QList<QWidget*>& controls) { m_actions = controls; }

    void closeEvent(QCloseEvent* e) override;

private:
    void setBusy(bool busy);

    QList<QWidget*> m_actions;
    bool m_cancelled = false;
    bool m_busy = false;
    bool m_ignoreMissing = false;
    int m_refused = 0;         // documents of the run that did not read whole
    QString m_refusedNotDone;  // and what was not done to them
};

} // namespace find
