/*
 * Two threads stamp each existing file with the time it was seen, and found() answers from those
 * stamps alone; it must not overlap start() or stop(), which change the path list without a lock.
 */
#include "find/files_ahead.h"

#include <QFileInfo>
#include <chrono>

namespace find {

namespace {

// Milliseconds of the steady clock, never 0.
qint64 Now()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

} // namespace

void FilesAhead::start(qsizetype first, std::vector<QString> paths)
{
    // Running threads read the paths and write the stamps unlocked, so they are joined before
    // either is replaced.
    stop();
    m_first = first;
    m_paths = std::move(paths);
    m_foundAt = std::make_unique<std::atomic<qint64>[]>(m_paths.size());
    for (size_t look = 0; look < std::size(m_looks); ++look) {
        m_looks[look] = std::thread([this, look] {
            const size_t step = std::size(m_looks);
            // Of five paths one thread takes 0, 2 and 4, the other 1 and 3.
            for (size_t i = look; i < m_paths.size() && !m_stop.load(std::memory_order_relaxed); i += step)
                if (!m_paths[i].isEmpty() && QFileInfo::exists(m_paths[i]))
                    m_foundAt[i].store(Now(), std::memory_order_release);
        });
    }
}

bool FilesAhead::found(qsizetype index, const QString& path) const
{
    const qsizetype i = index - m_first;
    if (i < 0 || size_t(i) >= m_paths.size() || m_paths[size_t(i)] != path)
        return false;
    const qint64 at = m_foundAt[size_t(i)].load(std::memory_order_acquire);
    return at != 0 && Now() - at <= kFresh;
}

void FilesAhead::stop()
{
    m_stop = true;
    for (std::thread& look : m_looks)
        if (look.joinable())
            look.join();
    m_stop = false;
    // With no paths left, found() is false for every index.
    m_paths.clear();
}

} // namespace find
