#pragma once
// What the two import windows share about a run: the Abort/Retry/Ignore question with its
// remembered Ignore, and the count shown when the run ends.

#include <QString>

namespace importrun {

// The three answers of a question of the run.
enum class Answer { Abort, Retry, Ignore };

// An Abort/Retry/Ignore question (critical icon) that, once answered Ignore, is not asked again in
// the run and answers Ignore. The pointer shows the arrow while the box is up.
class Question {
public:
    Answer ask(const QString& text, const QString& title);

private:
    bool m_ignore = false;
};

struct Tally {
    int imported = 0;
    int passedOver = 0;   // files carrying no index or no number (import from images)
    int skipped = 0;      // documents left out after a question or a line that did not read
    int failed = 0;       // documents that could not be stored

    // "Importing finished: 3 imported, 1 skipped, 0 failed" (with the files passed over when
    // `withPassedOver`).
    QString text(bool withPassedOver) const;
};

// Text lines joined by one carriage return each, as the boxes of the system take them.
QString Lines(std::initializer_list<QString> lines);

} // namespace importrun
