#pragma once
// What the start bench puts in its installation for the rows of the start with records of killed
// deletes: the records themselves, and a share that does not answer.

#include <QProcess>
#include <QString>
#include <vector>

namespace bench {

// Records of killed deletes of document files of `folder` (absolute, ending with "/"), for the
// numbers from `firstImage` on, of one kind:
//   CommittedKept: committed, the file under its set-aside name (a delete killed before it
//                  removed its files);
//   SetAside:      never committed, the file under its set-aside name, the document's row standing;
//   BeforeRename:  never committed, the file still under its name (killed before the rename);
//   CommittedGone: committed, no file left.
struct LeftRecords {
    QString folder;
    int count = 0;
    int firstImage = 1000;
    enum Kind { CommittedKept, SetAside, BeforeRename, CommittedGone } kind = CommittedKept;
};

// Writes the records into the SQLite database `database` (every record there before goes, and
// every document row from 1000 on), with the files and rows as their kind leaves them; files the
// last start removed or put back are made or set aside again. False with the reason on standard
// error.
bool WriteLeftRecords(const QString& database, const std::vector<LeftRecords>& sets);

// A user-space mount (bindfs) of `backing` on `mountPoint` whose server can be stopped, as a share
// whose server has gone does not answer.
class StoppableShare {
public:
    StoppableShare(const QString& backing, const QString& mountPoint);
    ~StoppableShare();
    bool mounted() const;
    void stop();
    void resume();

private:
    QString m_mountPoint;
    QProcess m_server;
};

} // namespace bench
