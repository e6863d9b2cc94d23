#pragma once
// Another process's delete of a stored document, held where it has set the document's files aside
// (before its transaction), or, `inTransaction`, where it has deleted its rows in its transaction,
// not yet committed: its records written, the files under their kept names, the document's lock
// held (a reader waits for it, then finds it busy), and the rows still there for every other
// connection.
//
//   HeldDelete deletion(8);
//   ASSERT_TRUE(deletion.held());
//   ... the windows meet a delete in progress ...
//   EXPECT_TRUE(deletion.commit());

#include "tests/support/child_process.h"

#include <QtGlobal>
#include <memory>

class HeldDelete {
public:
    // Closes this process's connection (the child opens its own).
    explicit HeldDelete(qint32 imageNumber, bool inTransaction = false);
    bool held() const { return m_held; }
    // Lets the delete go on to its commit: true when it ended OK.
    bool commit();

private:
    std::unique_ptr<ChildProcess> m_child;
    bool m_held = false;
};
