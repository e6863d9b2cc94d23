#pragma once
// Whether the files of the documents ahead are there, looked at by two more threads while the
// export writes the lines: a file looked for one at a time costs the system as much as its line,
// and two looks keep ahead of the lines. Only a file found a short while ago counts; one not
// found, not reached yet, or found longer ago, is looked for again in its turn. A run that showed
// a box starts a new look from the document in hand (the files may have changed meanwhile).

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace find {

class FilesAhead {
public:
    FilesAhead() = default;
    ~FilesAhead() { stop(); }
    FilesAhead(const FilesAhead&) = delete;
    FilesAhead& operator=(const FilesAhead&) = delete;

    // How long a file found stays counted as there, in milliseconds.
    static constexpr qint64 kFresh = 500;

    // Looks for `paths`, the files of the documents from the `first` of the batch in hand on (an
    // empty path is passed over), in place of any look before.
    void start(qsizetype first, std::vector<QString> paths);
    // True when a look found `path` as the file of the document `index` of the batch, at most
    // kFresh milliseconds ago.
    bool found(qsizetype index, const QString& path) const;
    void stop();

private:
    qsizetype m_first = 0;
    std::vector<QString> m_paths;
    std::unique_ptr<std::atomic<qint64>[]> m_foundAt;   // when, on the steady clock; 0 for not found
    std::atomic<bool> m_stop{false};
    std::thread m_looks[2];
};

} // namespace find
