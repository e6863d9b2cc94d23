#pragma once
// What the two import windows share about a run: the Abort/Retry/Ignore question with its
// remembered Ignore, the count shown when the run ends, and the documents a group gave back.

#include "batch/import_store.h"

#include <QString>
#include <functional>
#include <vector>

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

    // Counts a document by what became of it: stored, left out (a number on file, no file to
    // import), or failed (a copy, the rows, the database).
    void count(importstore::Outcome outcome);
    // "Importing finished: 3 imported, 1 skipped, 0 failed" (with the files passed over when
    // `withPassedOver`).
    QString text(bool withPassedOver) const;
};

// The documents a group gave back after they were counted as imported (Group::takeChanged): each
// is taken off the imported count and counted by its outcome, all of them before any box, so that
// the count says what was stored whatever the answers; then `ask` shows each one's box in turn
// until it says the run is to stop. False then.
bool GivenBack(Tally& tally, const std::vector<importstore::Group::Done>& documents,
               const std::function<bool(const importstore::Group::Done&)>& ask);

// Lists the run's data folder among the site's before anything is stored in it (the pointer shows
// the arrow while a box says that it could not be); false then, and the run stores nothing.
bool ListedForTheSite(const QString& dataDir, const QString& title);

// Text lines joined by one carriage return each, as the boxes of the system take them.
QString Lines(std::initializer_list<QString> lines);

} // namespace importrun
