/*
 * Turns each box into an answer without showing it: message, text, font and printer all go through
 * take, which logs the box and pops the front of the queue, and then convert that answer to their
 * own result. An answer is used up even when it does not fit the box, so a script has to follow
 * the order in which the boxes appear. With an empty queue, take looks the box up among recent
 * hashes, and its `again` flag makes message and text end a repeated box.
 */
#include "platform/ui/answering_prompter.h"

#include <QFile>
#include <QHashFunctions>
#include <QTextStream>

namespace ui {

std::optional<Answer> Answer::parse(const QString& line)
{
    // Tested on the untrimmed line, so the text keeps its spaces and case; button names are
    // trimmed and lowercased first (" Yes " gives vbYes).
    if (line.startsWith("text:"))
        return withText(line.mid(5));
    static const struct { const char* name; int button; } names[] = {
        {"ok", vbOK}, {"cancel", vbCancel}, {"abort", vbAbort}, {"retry", vbRetry},
        {"ignore", vbIgnore}, {"yes", vbYes}, {"no", vbNo},
    };
    const QString key = line.trimmed().toLower();
    for (const auto& n : names)
        if (key == n.name)
            return of(n.button);
    return std::nullopt;
}

AnsweringPrompter::AnsweringPrompter(std::function<void(const QString&)> log, KeepSeen keep)
    : m_log(std::move(log)), m_keepSeen(keep == KeepSeen::Yes)
{
}

void AnsweringPrompter::clear()
{
    m_seen.clear();
    m_answers.clear();
    // The old hashes stay in m_recent, but a count of 0 keeps answeredBefore from comparing them.
    m_recentCount = 0;
}

bool AnsweringPrompter::queueFromFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        if (auto a = Answer::parse(line))
            queue(*a);
    }
    return true;
}

void AnsweringPrompter::unscripted(const Box&, const QString&) {}

bool AnsweringPrompter::answeredBefore(const Box& box)
{
    // The default text is not part of the key, so boxes that differ only there count as the same.
    const size_t key = qHashMulti(0, int(box.kind), box.title, box.text, box.style);
    const size_t known = std::min(m_recentCount, m_recent.size());
    for (size_t i = 0; i < known; ++i)
        if (m_recent[i] == key)
            return true;
    // The count keeps growing and its remainder picks the slot: with 32 slots, the 33rd new box
    // (32 % 32 = 0) overwrites the oldest. A repeat returns earlier and does not renew its slot.
    m_recent[m_recentCount++ % m_recent.size()] = key;
    return false;
}

std::optional<Answer> AnsweringPrompter::take(const Box& box, bool& again)
{
    again = false;
    if (m_keepSeen)
        m_seen.append(box);
    if (m_log)
        m_log(describe(box));
    if (m_answers.empty()) {
        unscripted(box, "no answer was queued");
        again = answeredBefore(box);
        if (again && m_log)
            m_log("  asked again with nobody to answer it: ended");
        return std::nullopt;
    }
    Answer a = m_answers.front();
    m_answers.pop_front();
    return a;
}

int AnsweringPrompter::message(const Box& box)
{
    bool again = false;
    const auto a = take(box, again);
    if (!a)
        return again ? box.endingAnswer() : box.defaultAnswer();
    if (a->hasText) {
        unscripted(box, "a text was queued for a message box");
        return box.defaultAnswer();
    }
    // Indexed by the box's buttons value; the zeros pad short rows and are skipped below. For
    // value 4 only vbYes and vbNo pass, so a queued vbCancel ends in the default answer.
    static const int allowed[6][3] = {
        {vbOK, 0, 0}, {vbOK, vbCancel, 0}, {vbAbort, vbRetry, vbIgnore},
        {vbYes, vbNo, vbCancel}, {vbYes, vbNo, 0}, {vbRetry, vbCancel, 0},
    };
    for (int b : allowed[std::min(box.buttons(), 5)])
        if (b && b == a->button)
            return b;
    unscripted(box, "the queued answer is not one of the box's buttons");
    return box.defaultAnswer();
}

std::optional<QString> AnsweringPrompter::text(const Box& box)
{
    bool again = false;
    const auto a = take(box, again);
    if (!a)   // unattended: an input box takes its default text once, a file or folder dialog is cancelled
        return box.kind == BoxKind::Input && !again ? std::optional<QString>(box.defaultText) : std::nullopt;
    if (a->hasText)
        return a->text;
    if (a->button == vbOK)
        return box.defaultText;
    return std::nullopt;
}

std::optional<QString> AnsweringPrompter::font(const Box& box, const QString& initial)
{
    bool again = false;
    const auto a = take(box, again);
    // A queued text passes this test too, because withText sets the button to vbOK.
    if (!a || a->button != vbOK)
        return std::nullopt;
    return a->hasText ? a->text : initial;
}

std::optional<PrinterChoice> AnsweringPrompter::printer(const Box& box, const PrinterChoice& initial)
{
    bool again = false;
    const auto a = take(box, again);
    if (!a || a->button != vbOK)
        return std::nullopt;
    PrinterChoice c = initial;
    if (a->hasText)
        c.printer = a->text;
    return c;
}

} // namespace ui
