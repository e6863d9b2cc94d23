#pragma once
// What the start bench puts in its installation for the rows of the start with records of killed
// deletes: the records themselves, and a share that does not answer.

#include <QProcess>
#include <QString>
#include <vector>

namespace bench {

// Records of committed deletes of document files of `folder` (absolute, ending with "/"), for the
// numbers from `firstImage` on.
struct LeftRecords {
    QString folder;
    int count = 0;
    int firstImage = 1000;
};

// Writes the records into the SQLite database `database` (every record there before goes), each
// file lying under its set-aside name, as a delete killed before it removed its files leaves them;
// files the last start removed are made again. False with the reason on standard error.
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
