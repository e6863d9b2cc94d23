#include "tests/support/scripted_prompter.h"

#include <gtest/gtest.h>

ScriptedPrompter::ScriptedPrompter() { m_previous = ui::setPrompter(this); }

ScriptedPrompter::~ScriptedPrompter()
{
    ui::setPrompter(m_previous);
    EXPECT_EQ(pending(), 0u) << "scripted answers were left unused";
}

QString ScriptedPrompter::onlyText() const
{
    EXPECT_EQ(seen().size(), 1);
    return seen().isEmpty() ? QString() : seen().front().text;
}

void ScriptedPrompter::unscripted(const ui::Box& box, const QString& why)
{
    if (m_allowDefaults)
        return;
    ADD_FAILURE() << "unexpected box (" << why.toStdString() << "): " << ui::describe(box).toStdString();
}
