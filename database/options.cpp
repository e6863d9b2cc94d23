// The Options row.

#include "database/options.h"
#include "database/connection.h"
#include "database/records.h"
#include "database/sql.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/settings_file.h"
#include "common/text_routines.h"

namespace mdlDataAccess {

bool ReadOptions(bool keepOpen)
{
    bool result = false;
    DbProcedure p("ReadOptions");
    p.run([&] {
        // These values are set before the database is touched, so a caller whose read fails still
        // finds a version and a number in dtvOptions.
        dtvOptions.Version = "1.00.0000";
        p.step("Set dtvOptions.NextName");
        dtvOptions.NextName = mdlCommon::ToInt32(mdlCommon::GetIni(g.ServerIniFile, "Info", "NextName"));
        // ErrNumber is set ahead of each stage to the code that holds if the work ends there: 999
        // until the connection is open, 1 until a row is found, then 0. With 999 or 1,
        // ErrDescription keeps whatever text it had.
        dtvOptions.ErrNumber = 999;
        OpenConnection();
        if (!ConnectionOpen())
            return;
        dtvOptions.ErrNumber = 1;
        QSqlQuery q;
        try {
            q = RunQuery("SELECT * FROM [Options]");
        } catch (const RunError& e) {
            // Caught inside the block, so the error reaches the caller through the record and not
            // through p.run.
            dtvOptions.ErrNumber = e.number;
            dtvOptions.ErrDescription = e.description;
            return;
        }
        if (q.next()) {
            dtvOptions.Version = TextOf(q.value("Version"));
            dtvOptions.NextName = IntOf(q.value("NextName"));
            p.step("Set dtvOptions.Version");
            dtvOptions.ErrNumber = 0;
            dtvOptions.ErrDescription = "";
            result = true;
        }
        // The query is let go before the connection it runs on may be closed.
        q = QSqlQuery();
        CloseConnectionUnless(keepOpen);
    });
    return result;
}

bool AddOptions(bool retryOnLock, bool keepOpen)
{
    bool result = false;
    DbProcedure p("AddOptions");
    p.run([&] {
        OpenConnection();
        const QString sql = "INSERT INTO [Options] ([OptionsID], [Version], [NextName]) VALUES (1, ?, ?)";
        const QVariantList values{TextValue(dtvOptions.Version), dtvOptions.NextName};
        // RunInsert is handed keepOpen and the record's error fields, so nothing is closed or
        // reported here.
        result = RunInsert(sql, values, retryOnLock, keepOpen, dtvOptions.ErrNumber, dtvOptions.ErrDescription);
    });
    return result;
}

bool UpdateOptions(bool keepOpen, bool showErrors)
{
    bool result = false;
    DbProcedure p("UpdateOptions");
    p.run([&] {
        OpenConnection();
        const QString version = mdlCommon::NullToBlank(dtvOptions.Version);
        const QString sql = "UPDATE [Options] SET [Version] = ?, [NextName] = ? WHERE [OptionsID] = 1";
        const QVariantList values{TextValue(version), dtvOptions.NextName};
        // With showErrors a failing statement leaves the block through p.run, before `result` is
        // set; otherwise RunSilently turns the failure into false. It takes keepOpen itself, which
        // is why only the first branch closes the connection.
        if (showErrors) {
            RunChange(sql, values);
            result = true;
            CloseConnectionUnless(keepOpen);
        } else {
            result = RunSilently([&] { RunChange(sql, values); }, keepOpen);
        }
    });
    return result;
}

} // namespace mdlDataAccess
