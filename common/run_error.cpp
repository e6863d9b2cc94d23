#include "common/run_error.h"

RunError::RunError(qint32 n) : number(n), description(standardDescription(n)) {}

const char* RunError::what() const noexcept
{
    m_what = QString("%1: %2").arg(number).arg(description).toUtf8();
    return m_what.constData();
}

QString RunError::standardDescription(qint32 n)
{
    switch (n) {
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 55: return "File already open";
    case 57: return "Device I/O error";
    case 58: return "File already exists";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 70: return "Permission denied";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    case 91: return "Object variable or With block variable not set";
    case 94: return "Invalid use of Null";
    case 438: return "Object doesn't support this property or method";
    default: return QString("Application-defined or object-defined error");
    }
}
