#pragma once
// How a settling of killed deletes forgets the records of what it settled (see left_deletes.h): in
// one transaction now and then, a pass's on a thread and a connection of its own while it settles
// the next deletes; the claims of those deletes and the holds on their folders kept until then.

#include "database/recovery/settle.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mdlCommon::settling {

// Tells the findings (`findings`: the first records of deletes of which no file was left) of the
// deletes of which a forgetting of `settled` deleted records (`forgotten`: whether each of the
// first of them deleted a row); gives those it did not tell. A record another settling forgot
// first is that settling's finding.
std::vector<SetAsideRecord> tellFindings(const std::vector<std::pair<QString, QString>>& settled, const std::vector<bool>& forgotten,
                                         std::vector<SetAsideRecord> findings);

class Forgetter;

// The records a settling has settled and not yet forgotten (its Outcome's), and the claims of their
// deletes, which it holds until then.
class Unforgotten {
public:
    explicit Unforgotten(Outcome& out);
    ~Unforgotten();
    Unforgotten(const Unforgotten&) = delete;
    Unforgotten& operator=(const Unforgotten&) = delete;

    void claimed(const QString& token) { m_claimed.push_back(token); }
    // The hold on the settling of the folder a pass settles now, kept while it settles there and
    // then until what it settled there is forgotten.
    void holding(SettlingHold hold) { m_folder = std::move(hold); }
    void folderDone();
    // Between two deletes of a pass: what it settled since it last handed some goes to the
    // forgetter, some hundreds of records at a time; they are forgotten when due.
    void between();
    // Forgets them in one transaction (tried `tries` times while the database is held elsewhere)
    // and lets their claims go. When it fails they wait for the next time, with their findings;
    // after the last, the trace says so and the claims go (the records stay for a later settling,
    // which tells their findings).
    void forget(int tries = 1, bool last = false);

private:
    // Whether a pass forgets them now: many, or a while, or a delete of one of their documents
    // waits for it.
    bool due();
    // The settled records the forgetter does not have yet, and the findings on them.
    void handRest();
    // One try: those the forgetter has, the rest handed to it now, committed there (their
    // findings told there); when it failed, what it did not commit in a transaction of the
    // settling's connection. Gives, for the first settled records (all of them when it returns
    // true), whether each deleted a row.
    bool forgetOnce(std::vector<bool>& forgotten);
    void releaseClaims();
    Outcome& m_out;
    std::vector<QString> m_claimed;
    std::optional<SettlingHold> m_folder;   // of the folder settled now
    std::vector<SettlingHold> m_holds;      // of folders settled before, until forgotten
    QElapsedTimer m_since;
    std::unique_ptr<Forgetter> m_forgetter;
    size_t m_handed = 0, m_handedFindings = 0;   // of the settled records and the findings, those the forgetter has
};

} // namespace mdlCommon::settling
