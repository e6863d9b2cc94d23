// The record system's side of a keystroke reply, for the tests: a small window with the given
// title and one text box. Every line typed into it and ended with Return is appended to the
// output file (UTF-8, one line each). Prints "ready" once the window is on the screen.

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: reply_window <title> <output file>\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(argv[1]));
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QLineEdit(&window);
    layout->addWidget(box);
    QObject::connect(box, &QLineEdit::returnPressed, [&] {
        QFile f(output);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(box->text().toUtf8() + "\n");
        box->clear();
    });
    window.resize(300, 60);
    window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window.windowHandle() && window.windowHandle()->isExposed()) {
            std::printf("ready\n");
            std::fflush(stdout);
            poll.stop();
        }
    });
    poll.start(50);
    return app.exec();
}
