// The reference of the interface benchmark: a QApplication that starts and exits, with nothing
// linked but Qt's widgets.
#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    return 0;
}
