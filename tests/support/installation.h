#pragma once
// A temporary installation: a QUORVA folder with its settings files, made fresh for one test and
// removed afterwards. Process state is reset on entry and exit.

#include <QString>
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

private:
    QTemporaryDir m_dir;
    QByteArray m_oldQuorva;
    bool m_hadQuorva = false;
};

// Whether strace is installed and may trace a child here (a container may forbid it).
bool TracerWorks();
