/*
 * Composes document file names and takes them apart again by position, counting from the end of
 * the text. Everything rests on one layout: a prefix, the digits and an extension of four
 * characters. numberDigits writes the digits and numberStart finds them again for GetNewName and
 * GetImageNumber. Except for ImageNameTail, the public routines work inside a Procedure frame and
 * return a result declared before it, so a failure leaves the caller with whatever the result held
 * by then.
 */
#include "common/image_names.h"
#include "common/error_frame.h"
#include "common/numbers.h"
#include "common/process_state.h"

#include <QLocale>
#include <limits>

namespace mdlCommon {
namespace {

// A value converted to a 32-bit whole number as the run time converts it: numbers rounded half
// to even, texts only when they are wholly a number.
qint32 toLong(const QVariant& value)
{
    // Tested before the conversions so that a missing value is reported as a null; an invalid
    // variant would otherwise end as a type mismatch.
    if (!value.isValid() || value.isNull())
        throw RunError(rt::InvalidUseOfNull);
    switch (value.typeId()) {
    case QMetaType::QString: {
        bool ok = false;
        const double d = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        if (!ok)
            throw RunError(rt::TypeMismatch);
        return ToInt32(d);
    }
    // True counts as -1, which GetImageName then rejects as negative; false is image number 0.
    case QMetaType::Bool: return value.toBool() ? -1 : 0;
    default: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            throw RunError(rt::TypeMismatch);
        return ToInt32(d);
    }
    }
}

// The 1-based position where the number of a file name starts: after the last character that is
// no digit, searching from the fifth character from the end towards the front; 0 when every
// character examined is a digit.
qsizetype numberStart(const QString& path)
{
    // With 1-based positions, size - 4 is the last character before the extension. "TR000123.TIF"
    // has 12 characters: the search starts at 8 (the "3"), stops at 2 (the "R") and gives 3. A
    // text of four characters or fewer gives 0 without a search.
    for (qsizetype i = path.size() - 4; i >= 1; --i) {
        const QChar c = path[i - 1];
        if (c < '0' || c > '9')
            return i + 1;
    }
    return 0;
}

// The number of a file name of a number of 0 or more: six, nine or all ten digits.
QString numberDigits(qint32 n)
{
    char text[10];
    // 999999 keeps six digits, 1000000 becomes "001000000" and 1000000000 takes ten. The largest
    // qint32 has ten digits, so the buffer suffices.
    const int digits = n >= 1000000000 ? 10 : n >= 1000000 ? 9 : 6;
    quint32 rest = quint32(n);
    // Filled from the right; once rest is 0 the remaining places get "0", so 123 becomes "000123".
    for (int i = digits - 1; i >= 0; --i, rest /= 10)
        text[i] = char('0' + rest % 10);
    return QString::fromLatin1(text, digits);
}

const char* extension(const QString& fileType) { return fileType == u"P" ? ".PDF" : ".TIF"; }

bool isSeparator(QChar c) { return c == '\\' || c == '/'; }

} // namespace

QString GetImageName(const QVariant& imageNumber, const std::optional<QString>& fileType,
                     const std::optional<QString>& prefix)
{
    QString result;
    Procedure p("GetImageName");
    p.run([&] {
        const QString type = fileType ? *fileType : GetType();
        const QString pre = prefix ? *prefix : QStringLiteral("TR");
        const qint32 n = toLong(imageNumber);
        // Must come before numberDigits, which converts to unsigned: -1 would be written as
        // 4294967295.
        if (n < 0)
            throw RunError(rt::InvalidCall, "Invalid image number " + QString::number(n));
        result = pre + numberDigits(n) + GetExtension(type);
    });
    return result;
}

QString ImageNameTail(qint32 imageNumber, const QString& fileType)
{
    return numberDigits(imageNumber) + QLatin1StringView(extension(fileType));
}

QString GetNewName(const QString& path, const QString& newPrefix, bool withFolder)
{
    QString result;
    Procedure p("GetNewName");
    p.run([&] {
        const qsizetype s = numberStart(path);
        // s counts from 1 and mid from 0. For "/a/TR000123.TIF" s is 6, so the kept part is
        // "000123.TIF".
        result = newPrefix + path.mid(s > 0 ? s - 1 : 0);
        if (withFolder) {
            // The folder ends two characters before the digits, so s must be at least 3. In the
            // example above left(3) gives "/a/". The result is already set here and is still
            // returned after the error.
            if (s < 3)
                throw RunError(rt::InvalidCall);
            result = path.left(s - 3) + result;
        }
    });
    return result;
}

qint32 GetImageNumber(const QString& path)
{
    qint32 result = 0;
    Procedure p("GetImageNumber");
    p.run([&] {
        const qsizetype s = numberStart(path);
        if (s == 0)
            throw RunError(rt::InvalidCall);
        // The length leaves out the extension: for "TR000123.TIF" it is 12 - 4 - 2 = 6. It is 0
        // when the character just before the extension is no digit.
        const QString digits = path.mid(s - 1, path.size() - 4 - (s - 1));
        if (digits.isEmpty())
            throw RunError(rt::TypeMismatch);
        bool ok = false;
        const qint64 n = digits.toLongLong(&ok);
        // The text holds digits only, so a failed conversion can only mean a number too large even
        // for 64 bits; both cases are an overflow.
        if (!ok || n > std::numeric_limits<qint32>::max())
            throw RunError(rt::Overflow);
        result = qint32(n);
    });
    return result;
}

QString GetExtension(const QString& fileType)
{
    QString result;
    Procedure p("GetExtension");
    p.run([&] { result = QString::fromLatin1(extension(fileType)); });
    return result;
}

QString GetPath(const QString& folder, const QString& fileName)
{
    QString result;
    Procedure p("GetPath");
    p.run([&] {
        if (!folder.isEmpty() && isSeparator(folder.back())) {
            result = folder + fileName;
        } else {
            // A folder that mixes both separators, or has none, is joined with "/"; an empty
            // folder therefore gives "/" and the file name.
            const bool backslashed = folder.contains('\\') && !folder.contains('/');
            result = folder + (backslashed ? '\\' : '/') + fileName;
        }
    });
    return result;
}

QString GetDir(const QString& path)
{
    QString result;
    Procedure p("GetDir");
    p.run([&] {
        // Index size - 5 is the last character before the extension. A file directly under the
        // root gives "", just as a bare file name does.
        for (qsizetype i = path.size() - 5; i >= 0; --i) {
            if (isSeparator(path[i])) {
                result = path.left(i);
                return;
            }
        }
    });
    return result;
}

QString GetType()
{
    QString result = "4";
    Procedure p("GetType");
    // Compared exactly, so ".pdf" in lower case gives "4", whereas GetFileType ignores case.
    p.run([&] { result = g.SaveExtension == ".PDF" ? QStringLiteral("P") : QStringLiteral("4"); });
    return result;
}

QString GetFileType(const QString& path)
{
    QString result = "4";
    Procedure p("GetFileType");
    p.run([&] { result = path.right(3).compare("pdf", Qt::CaseInsensitive) == 0 ? QStringLiteral("P") : QStringLiteral("4"); });
    return result;
}

} // namespace mdlCommon
