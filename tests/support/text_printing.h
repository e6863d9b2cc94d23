#pragma once
// Texts, text lists and byte strings as GoogleTest shows them in failure messages (in place of
// their bytes). Every test program sees these: test_support puts this header in front of each
// of their sources.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

void PrintTo(const QString& s, std::ostream* os);
void PrintTo(const QStringList& l, std::ostream* os);
// Printable ASCII as it is; any other byte as \xNN.
void PrintTo(const QByteArray& b, std::ostream* os);
