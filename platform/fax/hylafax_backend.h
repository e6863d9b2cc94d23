#pragma once
// The HylaFAX backend: the client programs against a HylaFAX server, each started with an
// argument list (never a shell) and a time limit.
//   submit:  sendfax -n -h <server> -m|-l -s na-let|us-leg -f "<sender> <address>" [-x company]
//                    [-r subject] [-c message] [-S station id] [-t tries] [-I <n>min]
//                    -d <name@number> <cover> <job file>
//   devices: faxstat -h <server>            (the "Modem" lines)
//   queues:  faxstat -h <server> -s|-d      (with HOME the register folder, whose .hylarc sets
//                                            JobFmt to "%j|%a|%e|%P|%t|%r|%s")
//   remove:  faxrm -h <server> <job id>   (once more for a job that was not done: the server
//                                           keeps a removed job as an aborted one)
// The server knows only numbers and states; the send values and a copy of the job file of each
// fax sent from here are kept in a register folder under the job's id, so that the list shows
// them and a fax can be sent again.

#include "platform/fax/fax_backend.h"

#include <functional>

namespace fax {

class HylafaxBackend : public Backend {
public:
    // `notifyAddress` is where the server mails about a fax ("" for the user running the program).
    HylafaxBackend(const QString& server, const QString& registerFolder, const QString& programFolder,
                   const QString& notifyAddress = {});

    QString name() const override { return "HylaFAX"; }
    QStringList detectDevices() override;
    QString deviceStatus(int device) override;
    Result submit(const Submission& job) override;
    QList<FaxItem> items(Queue q) override;
    Result remove(const FaxItem& item) override;

    // The argument list of sendfax for a submission (without the program).
    QStringList sendArguments(const Submission& job) const;

    struct Run {
        bool started = false;
        int exitCode = -1;
        QString output;   // standard output and error
    };
    // Runs one client program (with another home folder when `home` is not "").
    Run run(const QString& program, const QStringList& arguments, const QString& home = {}) const;

private:
    QString program(const QString& name) const;
    QString m_server;
    QString m_register;
    QString m_programs;
    QString m_notify;
    QStringList m_modemStatus;
};

} // namespace fax
