#pragma once
// Print queues a test makes for itself on the cups-pdf device of tools/services.

#include <QString>
#include <QStringList>

// What `program` writes to stdout and stderr, run with LC_ALL=C (lpstat, lpadmin, pdfinfo), once
// it has ended or after 30 s.
QString RunTool(const QString& program, const QStringList& args);

// A queue of the test's own on the cups-pdf device of queue `like`, whose own paper is `paper`
// ("Letter", "A4"); removed when it goes.
struct PaperQueue {
    QString name;
    PaperQueue(const QString& like, const QString& paper);
    ~PaperQueue();
    PaperQueue(const PaperQueue&) = delete;
    PaperQueue& operator=(const PaperQueue&) = delete;
};
