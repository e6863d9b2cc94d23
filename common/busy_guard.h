#pragma once
// One waiting handler per window. A handler that lets events run while it waits (a device search,
// a scan, a send, a print, an import) takes the guard of its window first; a second press that
// arrives meanwhile (the second click of a double click, a click on another button of the window)
// finds the guard taken and returns without doing anything.
//
//   void frmInfo::cmdDevice_Click()
//   {
//       BusyGuard busy(this);
//       if (!busy)
//           return;
//       ...
//   }
//
// The guard is the window's while the object lives; it names the window only by its address and
// never touches it. Buttons that must work during the wait (Cancel, End, the close box) take no
// guard; they may ask BusyGuard::busy(window).

class QObject;

class BusyGuard {
public:
    explicit BusyGuard(const QObject* window);
    ~BusyGuard();
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

    // False when a handler of the window was already running: the caller does nothing.
    explicit operator bool() const { return m_taken; }

    // Whether a handler of the window holds its guard now.
    static bool busy(const QObject* window);

private:
    const QObject* m_window;
    bool m_taken;
};
