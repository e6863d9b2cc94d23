#pragma once
// The prompter of the tests. It installs itself for its lifetime, records every box and answers
// from the queue; a box that nobody scripted, or an answer left unused at the end, fails the test.
//
//   ScriptedPrompter boxes;
//   boxes.queue(ui::vbRetry);
//   ... code that asks ...
//   ASSERT_EQ(boxes.seen().size(), 1);
//   EXPECT_EQ(boxes.seen()[0].text, "...");

#include "platform/ui/answering_prompter.h"

class ScriptedPrompter : public ui::AnsweringPrompter {
public:
    ScriptedPrompter();
    ~ScriptedPrompter() override;

    void queueText(const QString& text) { queue(ui::Answer::withText(text)); }
    // Boxes may come without a queued answer: they then take their default, without a failure.
    void allowDefaults(bool allow = true) { m_allowDefaults = allow; }
    // The text of the one message box seen (fails when there was not exactly one).
    QString onlyText() const;

protected:
    void unscripted(const ui::Box& box, const QString& why) override;

private:
    ui::Prompter* m_previous = nullptr;
    bool m_allowDefaults = false;
    int m_unscripted = 0;
};
