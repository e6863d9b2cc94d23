/*
 * Turns whatever a procedure's body throws into an error number and a description, then reports
 * them at once or keeps them for the caller. A Procedure writes its trace line when constructed,
 * and run() catches, translates and reports. A HeldFailure carries the same details until show()
 * is called. Both ways end in ShowErrorBox, where the FailureTeller may take the failure over.
 */
#include "common/error_frame.h"
#include "common/process_state.h"

#include <new>

namespace mdlCommon {

QString ErrorBoxText(const QString& procedure, const QString& step, qint32 number, const QString& description,
                     const ExtraLines& extra)
{
    QStringList lines;
    lines << "An error has occured.";
    lines << "\tProcedure: " + procedure;
    lines << "\tExtra Info: " + step;
    for (const auto& [label, value] : extra)
        lines << "\t" + label + value;
    lines << "\tError Number: " + QString::number(number);
    lines << "\tError Description: " + description;
    return lines.join("\r\n");
}

std::function<bool(qint32, const QString&)>& FailureTeller()
{
    static std::function<bool(qint32, const QString&)> teller;
    return teller;
}

void ShowErrorBox(const QString& procedure, const QString& step, qint32 number, const QString& description,
                  const ExtraLines& extra)
{
    // Calling an empty std::function throws, and run() has already left its try block by now, so
    // the teller is tested first.
    if (FailureTeller() && FailureTeller()(number, description))
        return;
    ui::MsgBox(ErrorBoxText(procedure, step, number, description, extra), ui::vbCritical | ui::vbOKOnly,
               g.App.EXEName);
}

Procedure::Procedure(const QString& name, std::initializer_list<TraceItem> items) : m_name(name)
{
    if (!g.TraceOn)
        return;
    QString line = name;
    for (const TraceItem& item : items)
        AppendTraceItem(line, item.text());
    WriteTraceText(line);
}

Procedure::Procedure(const QString& name, NoTrace) : m_name(name) {}

bool Procedure::run(const std::function<void()>& body) { return run(body, nullptr); }

void HeldFailure::show()
{
    if (!held)
        return;
    // Cleared before the box opens, so a repeated call, even one made while the box is up, shows
    // nothing.
    held = false;
    ui::ResetPointer();
    ShowErrorBox(procedure, step, number, description, extra);
}

bool Procedure::run(const std::function<void()>& body, HeldFailure* hold)
{
    qint32 number = 0;
    QString description;
    try {
        body();
        return true;
    } catch (const RunError& e) {
        number = e.number;
        description = e.description;
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler has to stand before the
        // general one or this number would never be set.
        number = rt::OutOfMemory;
        description = RunError::standardDescription(number);
    } catch (const std::exception& e) {
        number = rt::InvalidCall;
        description = QString::fromLocal8Bit(e.what());
    }
    // The extra lines are computed now, not in show(), so they describe the state at the failure.
    if (hold) {
        *hold = HeldFailure{true, m_name, m_step, description, number, m_extra ? m_extra() : ExtraLines{}};
        return false;
    }
    ui::ResetPointer();
    ShowErrorBox(m_name, m_step, number, description, m_extra ? m_extra() : ExtraLines{});
    return false;
}

int MsgBox(const QString& prompt, int style, const QString& title)
{
    return ui::MsgBox(prompt, style, title.isEmpty() ? g.App.Title : title);
}

} // namespace mdlCommon
