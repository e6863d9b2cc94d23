// The reference of the interface benchmark: a QCoreApplication that starts and exits, with
// nothing linked but Qt Core.
#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return 0;
}
