#pragma once
// Letter-tagged strings and the message string of an output job's header values.
//
// A letter-tagged string is a run of fields, each a double quote, one key letter and the value
// (everything up to the next double quote or the end); text before the first double quote is
// ignored, letters match without regard to case, and the first field of a letter wins. The
// message string carries the eleven header values (Msg... of the process state) under the
// letters C D N L U P E Q H G K, in that order, each only when it is not empty or blank. The
// command strings of the interface programs use the same syntax with letters of their own.

#include <QList>
#include <QString>

class QWidget;

namespace mdlCommon {

// The value of the first field with that letter; "" when there is none.
QString GetArg(const QString& tagged, const QString& letter);

// Appends a field to `tagged`. `value` is changed in the caller's variable first: each ";"
// becomes "," and each double quote two apostrophes. A value that is empty or only blanks adds
// no field; any other is written with its blanks.
void PutArg(QString& tagged, const QString& letter, QString& value);

// The message string of the current header values ("" when all are empty). The header values
// themselves lose their semicolons and double quotes on the way (see PutArg).
QString BuildMessageString();

// Sets all eleven header values from a message or command string; a letter that is absent sets
// its value to "". Other letters are ignored.
void ReadMessageString(const QString& tagged);

// Reads the header values from the text boxes of a print, fax, e-mail or Select All window:
// txtOrder, txtCustPO, txtInvoice, txtLineNum, txtPartDesc, txtQuantity, txtComp, txtHeat, txtTag
// (in this order). A missing box fails with error 438 at that box (the values read before it keep
// their new values). MsgPart and MsgUserMessage are not touched.
void SetMessageFields(QWidget* window);

// One header-line definition of [Custom] Message<N>: its four fields joined by "|".
struct MessageFieldDef {
    QString Key;           // "CompanyName", "Date", "Page" or the keyword of a header value
    QString DisplayName;   // the name shown in the settings dialog
    QString Use;           // "True" prints the line
    QString Label;         // printed before the value
    QString text() const { return Key + "|" + DisplayName + "|" + Use + "|" + Label; }
};

// The fourteen definitions that InitMessages writes, in print order.
const QList<MessageFieldDef>& DefaultMessageFields();

// Writes the fourteen default definitions to [Custom] Message1 .. Message14 of IniFile,
// overwriting what stands there; keys beyond Message14 are left alone.
void InitMessages();

} // namespace mdlCommon
