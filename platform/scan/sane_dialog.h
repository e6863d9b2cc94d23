#pragma once
// The settings dialog a SANE source shows before a pass when the user asked for the scanner's own
// interface: resolution, mode, source and brightness, as far as the device offers them.

#include <QList>
#include <QString>
#include <QStringList>

namespace scan {

struct DialogOption {
    enum Kind { Number, Choice } kind = Number;
    QByteArray name;       // the SANE option name
    QString title;         // the device's title for it
    double min = 0, max = 0, value = 0;
    QStringList choices;
    QString current;
    bool changed = false;  // set by the dialog when the user changed it
};

// Shows the dialog modally; false when the user cancelled. Changed options are marked.
bool showSourceDialog(const QString& deviceName, QList<DialogOption>& options);

} // namespace scan
