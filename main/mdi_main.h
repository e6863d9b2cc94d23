#pragma once
// The main window of Quorva, from which every window of the system opens.

#include <QMainWindow>

class mdiMain : public QMainWindow {
    Q_OBJECT
public:
    // The one main window, created on first use.
    static mdiMain* instance();

private:
    explicit mdiMain(QWidget* parent = nullptr);
};
