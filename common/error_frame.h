#pragma once
// The standard procedure frame: trace line on entry, a step text for the error box, and one
// boundary that turns any failure of the body into the standard error box. After the box the
// procedure ends and its caller carries on; nothing is undone.
//
//   QString NextName(const QString& name) {
//       QString result;
//       mdlCommon::Procedure p("NextName", {name});
//       p.run([&] {
//           p.step("Name = " + name);
//           result = ...;            // a RunError thrown here is shown and swallowed
//       });
//       return result;               // whatever it held when the failure came
//   }

#include "common/run_error.h"
#include "common/trace.h"
#include "platform/ui/prompter.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace mdlCommon {

using ExtraLines = QList<QPair<QString, QString>>;   // label ("SQL Command: "), value

// The box text: "An error has occured." and the tab-indented lines, CR LF between lines.
QString ErrorBoxText(const QString& procedure, const QString& step, qint32 number, const QString& description,
                     const ExtraLines& extra = {});
// Decides, before the standard error box is shown, whether a failure is told another way (a
// program that does one job tells a database held past the lock limit in its status and once on
// standard error): true when it was, and no box is shown. Unset: every failure shows its box.
std::function<bool(qint32 number, const QString& description)>& FailureTeller();

// Shows the standard error box: critical, OK only, titled with the program's file name; nothing
// when the FailureTeller told the failure.
void ShowErrorBox(const QString& procedure, const QString& step, qint32 number, const QString& description,
                  const ExtraLines& extra = {});

// A failure a procedure kept for its caller to show later, once the caller has let go of what
// nobody may wait for behind a box (a claim that holds the database's write lock).
struct HeldFailure {
    bool held = false;
    QString procedure, step, description;
    qint32 number = 0;
    ExtraLines extra;
    // The standard error box, when a failure is held; it is then no longer held.
    void show();
};

class Procedure {
public:
    struct NoTrace {};
    // Writes the trace line (the name and the items) when tracing is on. This happens before the
    // boundary is in force: a failure here goes to the caller's boundary.
    explicit Procedure(const QString& name, std::initializer_list<TraceItem> items = {});
    Procedure(const QString& name, NoTrace);

    void step(const QString& text) { m_step = text; }
    const QString& stepText() const { return m_step; }
    const QString& name() const { return m_name; }

    // The database procedures add their lines to the box; evaluated only when a box is shown.
    void setExtraLines(std::function<ExtraLines()> extra) { m_extra = std::move(extra); }

    // Runs the body inside the boundary. Returns false when a failure was shown.
    bool run(const std::function<void()>& body);
    // The same, the failure kept in `hold` (when given) in place of the box.
    bool run(const std::function<void()>& body, HeldFailure* hold);

private:
    QString m_name;
    QString m_step;
    std::function<ExtraLines()> m_extra;
};

// A message box of the system's own; with no title it carries the program's title.
int MsgBox(const QString& prompt, int style = ui::vbOKOnly, const QString& title = {});

} // namespace mdlCommon
