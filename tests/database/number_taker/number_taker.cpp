// Test helper: allocates image numbers and stores their Images rows, as one workstation does.
//   number_taker <Access|SQL> <database file | PostgreSQL connection string> <data folder> <count>
// Prints each number on a line of its own; exit status 1 when an allocation or insert failed.

#include "database/data_access.h"
#include "common/process_state.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 5)
        return 2;
    g.DatabaseType = a[1];
    if (g.DatabaseType == "Access")
        g.DatabasePath = a[2];
    else
        g.OverrideConnection = a[2];
    g.DataDir = a[3];
    g.TempDir = a[3];
    g.ServerIniFile = a[3] + "/Server.ini";
    g.ConnectionTimeout = 120;   // seconds a workstation waits for another's allocation
    if (!mdlDataAccess::SetConnection())
        return 2;
    const int count = a[4].toInt();
    for (int i = 0; i < count; ++i) {
        if (!mdlDataAccess::GetNextImage(true))
            return 1;
        mdlDataAccess::dtvImage.ImageNo = g.CurImageNum;
        mdlDataAccess::dtvImage.Path = g.CurImageDir;
        mdlDataAccess::dtvImage.EntryDate = QDateTime::currentDateTime();
        mdlDataAccess::dtvImage.Size = " ";
        mdlDataAccess::dtvImage.Type = "4";
        if (!mdlDataAccess::AddImage(false, true))
            return 1;
        std::printf("%d\n", g.CurImageNum);
    }
    mdlDataAccess::CloseConnection();
    return 0;
}
