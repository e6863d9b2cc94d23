/*
 * Construction installs this prompter and keeps the previous one, which destruction puts back, so
 * nested prompters must end in reverse order.
 */
#include "tests/support/scripted_prompter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

ScriptedPrompter::ScriptedPrompter() { m_previous = ui::setPrompter(this); }

ScriptedPrompter::~ScriptedPrompter()
{
    ui::setPrompter(m_previous);
    EXPECT_EQ(pending(), 0u) << "scripted answers were left unused";
}

QString ScriptedPrompter::onlyText() const
{
    EXPECT_EQ(seen().size(), 1);
    // EXPECT_EQ does not leave the function, so an empty list must be handled here.
    return seen().isEmpty() ? QString() : seen().front().text;
}

// Boxes are counted even when defaults are allowed; the 201st ends the process.
void ScriptedPrompter::unscripted(const ui::Box& box, const QString& why)
{
    // A question answered by default again and again is a loop that would never end.
    if (++m_unscripted > 200) {
        std::fprintf(stderr, "more than 200 unscripted boxes, the last: %s\n", qPrintable(ui::describe(box)));
        std::abort();
    }
    if (m_allowDefaults)
        return;
    ADD_FAILURE() << "unexpected box (" << why.toStdString() << "): " << ui::describe(box).toStdString();
}
