#pragma once
// A temporary installation: a QUORVA folder with its settings files, made fresh for one test and
// removed afterwards. Process state is reset on entry and exit.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class Installation {
public:
    Installation();
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // The folder, ending with "/".
    QString root() const;
    // A path inside the folder.
    QString path(const QString& name) const;
    // Writes a file (Windows-1252, the text as given) and returns its path.
    QString writeFile(const QString& name, const QByteArray& bytes) const;
    static QByteArray readFile(const QString& path);
    // The kernel's table of locks (/proc/locks) as it stands. The kernel gives it a page at a time:
    // with other processes taking and letting go of locks meanwhile, a line can come twice or not
    // at all, so it is read until two readings agree.
    static QByteArray kernelLockTable();

private:
    QTemporaryDir m_dir;
    QByteArray m_oldQuorva;
    bool m_hadQuorva = false;
};

// Whether strace is installed and may trace a child here (a container may forbid it).
bool TracerWorks();

// One call of a strace log and its first string: a path, or the bytes sent.
struct TracedCall {
    QString name;   // "rename", "unlinkat", "sendto", ...
    QString text;
};
// The calls of a strace log written with -y, in order, every one (a call with no string has an
// empty text). A name given relative to a folder's descriptor ("unlinkat(5</x/DATA>, "TR.TIF", 0)")
// is given as the folder's path and the name ("/x/DATA/TR.TIF").
QList<TracedCall> ReadTracedCalls(const QString& log);
// strace's arguments (-P) that trace the calls on `file`: by its path, and by its name as a call
// relative to its folder's descriptor gives it.
QStringList TraceFileArguments(const QString& file);
