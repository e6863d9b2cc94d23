#pragma once
// What the main window's load step asks of the workstation's devices: whether a scanner source
// is present, and how many fax devices the fax layer has.

#include <QThread>
#include <QtGlobal>

namespace mdlQuorva {

// True when the scanner layer reports a current source whose name is not empty. The scanner
// layer may take seconds to answer (network scanners are looked for).
bool ScannerSourcePresent();
// Asks ScannerSourcePresent on a thread of its own once started; `answered` hands the answer to
// the thread of whatever it is connected to. Whoever starts it waits for it before the program
// ends.

// The number of fax devices the fax layer has found.
qint32 FaxDeviceCount();
// Asks the fax layer to look for its devices again.
void DetectFaxDevices();

class ScannerProbe : public QThread {
    Q_OBJECT
Q_SIGNALS:
    void answered(bool present);

private:
    void run() override;
};

} // namespace mdlQuorva
