#pragma once
// A prompter that shows nothing: it answers from a queue of scripted answers, and with the
// default button once the queue is empty. Unattended programs use it with an empty queue,
// end-to-end runs with answers read from a file, tests with answers they queue.
//
// Nobody is there to change what made a box appear, so a box that comes again with the same
// title, text and buttons is answered with its ending button (Cancel, Abort or No; an input box
// is cancelled) from the second time on: a Retry/Cancel question ends instead of looping.

#include "platform/ui/prompter.h"

#include <QList>
#include <array>
#include <deque>

namespace ui {

// One scripted answer: a button (vbOK ... vbNo) or a text for input, file and folder boxes.
struct Answer {
    int button = 0;
    bool hasText = false;
    QString text;
    static Answer of(int button) { return Answer{button, false, {}}; }
    static Answer withText(const QString& t) { return Answer{vbOK, true, t}; }
    // "Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore" (any case) or "text:<value>".
    static std::optional<Answer> parse(const QString& line);
};

class AnsweringPrompter : public Prompter {
public:
    // Whether every box is kept for seen(): tests keep them; a program that answers boxes for as
    // long as it runs keeps none.
    enum class KeepSeen { Yes, No };
    explicit AnsweringPrompter(std::function<void(const QString&)> log = {}, KeepSeen keep = KeepSeen::Yes);

    void queue(const Answer& a) { m_answers.push_back(a); }
    void queue(int button) { m_answers.push_back(Answer::of(button)); }
    // Reads one answer per line; blank lines and lines starting with '#' are skipped.
    bool queueFromFile(const QString& path);

    const QList<Box>& seen() const { return m_seen; }
    size_t pending() const { return m_answers.size(); }
    // Forgets the boxes seen, the queued answers and the boxes answered without a script.
    void clear();

    int message(const Box& box) override;
    std::optional<QString> text(const Box& box) override;
    std::optional<QString> font(const Box& box, const QString& initial) override;
    std::optional<PrinterChoice> printer(const Box& box, const PrinterChoice& initial) override;

protected:
    // Called for a box that no queued answer covers; the default answer is taken afterwards.
    virtual void unscripted(const Box& box, const QString& why);

private:
    // The queued answer for a box; none when the box takes its default, or (`again`) its ending
    // answer because it was answered without a script a short while ago.
    std::optional<Answer> take(const Box& box, bool& again);
    bool answeredBefore(const Box& box);

    std::function<void(const QString&)> m_log;
    bool m_keepSeen = true;
    std::deque<Answer> m_answers;
    QList<Box> m_seen;
    // The boxes last answered without a script, as hashes: a fixed number, however long the run.
    std::array<size_t, 32> m_recent{};
    size_t m_recentCount = 0;
};

} // namespace ui
