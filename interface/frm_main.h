#pragma once
// Rorizu's start-up form: loading it decodes the command, records the run in this workstation's
// users row, runs the one job the command names, replies to the record system and writes the job
// status; the run ends when it unloads. It is never shown, and it is no window: a job that only
// answers runs without the GUI application.

#include <QObject>
#include <QTimer>

namespace iface {

class frmMain : public QObject {
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;

    QTimer* const Timer1;

    // The whole start-up and dispatch. Unless the job left a window open, the window has unloaded
    // when this returns (see unloaded()).
    void Form_Load();

    // Delivers the run's reply: `item` ("Path", "ImgNum" or "ExitStatus") and its value. With a
    // command file, the key of that name in its [Return] section; otherwise the value and Return
    // typed into the window titled "Quorva Interface" after two ticks of Timer1 (about a second).
    // A window that cannot be reached ends the run at once, with the status "Error".
    void SendMessage(const QString& value, const QString& item);

    // Ends the run: writes the status to [Interface] Job, sends the exit-status reply when it is
    // asked for and no reply went yet, closes the database and every window. Once only.
    void Unload();
    bool unloaded() const { return m_unloaded; }
    bool MessageSent() const { return m_messageSent; }

    // Ticks of Timer1 still to wait before the keys go.
    qint16 WaitTicks = 0;

private Q_SLOTS:
    void Timer1_Timer();

private:
    void Form_Unload();
    // Runs the job of CmdJob; true when it left a window open.
    bool Dispatch();
    void OutputJob(const char* job);
    bool ViewJob();
    bool RescanJob();
    void UnknownJob();
    // A job that shows a window, where no display can be reached: said, and the run's status.
    void NoDisplay();
    void NotResponding(const QString& value);
    // A run that will reply its exit status into the command file writes "Error" there before
    // any job, as the job status: false, said on standard error, when the file does not take it
    // (no job may run whose outcome cannot be told).
    bool ExitStatusWritable();

    bool m_messageSent = false;
    bool m_unloading = false;
    bool m_unloaded = false;
};

} // namespace iface
