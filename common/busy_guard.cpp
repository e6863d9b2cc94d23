#include "common/busy_guard.h"

#include <QSet>

namespace {

// The windows whose handler waits now. Only the user-interface thread takes guards.
QSet<const QObject*>& waiting()
{
    static QSet<const QObject*> windows;
    return windows;
}

} // namespace

BusyGuard::BusyGuard(const QObject* window) : m_window(window), m_taken(!waiting().contains(window))
{
    if (m_taken)
        waiting().insert(window);
}

BusyGuard::~BusyGuard()
{
    if (m_taken)
        waiting().remove(m_window);
}

bool BusyGuard::busy(const QObject* window) { return waiting().contains(window); }
