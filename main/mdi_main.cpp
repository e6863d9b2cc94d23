#include "main/mdi_main.h"

mdiMain* mdiMain::instance()
{
    static mdiMain* window = new mdiMain;
    return window;
}

mdiMain::mdiMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("mdiMain");
    setWindowTitle("Quorva");
    setAttribute(Qt::WA_DeleteOnClose, false);
}
