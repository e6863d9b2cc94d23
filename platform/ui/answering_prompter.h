#pragma once
// A prompter that shows nothing: it records every box and answers from a queue of scripted
// answers, and with its default button once the queue is empty. Unattended programs use it with
// an empty queue, end-to-end runs with answers read from a file, tests with answers they queue.

#include "platform/ui/prompter.h"

#include <QList>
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
    explicit AnsweringPrompter(std::function<void(const QString&)> log = {});

    void queue(const Answer& a) { m_answers.push_back(a); }
    void queue(int button) { m_answers.push_back(Answer::of(button)); }
    // Reads one answer per line; blank lines and lines starting with '#' are skipped.
    bool queueFromFile(const QString& path);

    const QList<Box>& seen() const { return m_seen; }
    size_t pending() const { return m_answers.size(); }
    void clear() { m_seen.clear(); m_answers.clear(); }

    int message(const Box& box) override;
    std::optional<QString> text(const Box& box) override;
    std::optional<QFont> font(const Box& box, const QFont& initial) override;
    std::optional<PrinterChoice> printer(const Box& box, const PrinterChoice& initial) override;

protected:
    // Called for a box that no queued answer covers; the default answer is taken afterwards.
    virtual void unscripted(const Box& box, const QString& why);

private:
    std::optional<Answer> take(const Box& box);
    std::function<void(const QString&)> m_log;
    std::deque<Answer> m_answers;
    QList<Box> m_seen;
};

} // namespace ui
