#pragma once
// The trace log: while tracing is on, procedures write one line each on entry. The log is opened
// once for appending by the program's start-up and stays open until the program ends.

#include <QString>
#include <initializer_list>

namespace mdlCommon {

// One item of a trace line: texts as they are, truth values as "True"/"False", numbers in decimal.
class TraceItem {
public:
    TraceItem(const QString& s) : m_text(s) {}
    TraceItem(const char* s) : m_text(QString::fromUtf8(s)) {}
    TraceItem(bool b) : m_text(b ? "True" : "False") {}
    TraceItem(int n) : m_text(QString::number(n)) {}
    TraceItem(long n) : m_text(QString::number(n)) {}
    TraceItem(long long n) : m_text(QString::number(n)) {}
    TraceItem(double d) : m_text(QString::number(d)) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Opens (creating when absent) the trace file for appending. False when it cannot be opened.
bool OpenTrace(const QString& path);
void CloseTrace();
bool TraceOpen();

// Joins the items, each after the first at the start of the next 14-column print zone.
QString TraceLine(std::initializer_list<TraceItem> items);

// Adds one item at the start of the next print zone of the line.
void AppendTraceItem(QString& line, const QString& item);

// Writes one line when TraceOn is set; nothing at all otherwise. Throws RunError 52 when tracing
// is on but the trace file is not open.
void WriteTrace(std::initializer_list<TraceItem> items);
// Writes a line of its own (one text item) under the same rules.
void WriteTraceText(const QString& line);

// A value that may be traced: masked when it belongs to a key that names a password.
QString TraceValue(const QString& key, const QString& value);

} // namespace mdlCommon
