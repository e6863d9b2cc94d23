/*
 * Scrambles a text by adding a key code to each character code and writing the results in reverse
 * order; the way back subtracts the same key codes and reverses again. Only key positions n + 1 to
 * 2n serve a text of n bytes, so its length affects the result.
 */
#include "common/scrambler.h"
#include "common/cp1252.h"
#include "common/error_frame.h"
#include "common/process_state.h"
#include "common/settings_file.h"

namespace mdlCommon {
namespace {

// Never change it: values scrambled under it could no longer be read back.
const char* const kBuiltInKey = "Kq7Vw2Rt9ZmXp4Lc8NbHf3Gd6Js1Yh5Tr0Ue!Pa*Mk%Q";

// The key doubled until it is at least twice as long as the text, as codes of the code page.
QByteArray workingKey(const QString& key, qsizetype length)
{
    QByteArray codes = cp1252::encode(key.isEmpty() ? ScramblerKey() : key);
    // A 3-byte key for a 4-byte text grows to 6, then 12 bytes. An empty key would never grow,
    // hence the replacement above.
    while (codes.size() < 2 * length)
        codes += codes;
    return codes;
}

int code(const QByteArray& bytes, qsizetype position) { return static_cast<unsigned char>(bytes[position - 1]); }

char byteOf(int c)
{
    // Codes beyond ASCII can leave the byte range even after the wrap: 255 + 255 - 32 - 95 is 383.
    if (c < 0 || c > 255)
        throw RunError(rt::InvalidCall);
    return char(c);
}

} // namespace

QString ScramblerKey()
{
    const QString configured = g.IniFile.isEmpty() ? QString() : GetIni(g.IniFile, "Email", "PasswordKey");
    return configured.isEmpty() ? QString::fromLatin1(kBuiltInKey) : configured;
}

QString Encrypt(const QString& text, const QString& key)
{
    QString result;
    Procedure p("Encrypt");
    p.run([&] {
        const QByteArray plain = cp1252::encode(text);
        const qsizetype n = plain.size();
        if (n == 0)
            return;
        const QByteArray k = workingKey(key, n);
        QByteArray out;
        out.reserve(n);
        for (qsizetype i = n; i >= 1; --i) {
            // For z (122) under q (113) the sum is 203, wrapped to 108, l.
            int c = code(plain, i) + code(k, n + i) - 32;
            if (c > 127)
                c -= 95;
            out += byteOf(c);
        }
        result = cp1252::decode(out);
    });
    return result;
}

QString Decrypt(const QString& scrambled, const QString& key)
{
    QString result;
    Procedure p("Decrypt");
    p.run([&] {
        const QByteArray codes = cp1252::encode(scrambled);
        const qsizetype n = codes.size();
        if (n == 0)
            return;
        const QByteArray k = workingKey(key, n);
        QByteArray out;
        out.reserve(n);
        for (qsizetype j = n; j >= 1; --j) {
            // Position j holds plain position n - j + 1, hence this key position. For l under q,
            // 27 wraps back to 122, z.
            int c = code(codes, j) - code(k, 2 * n - j + 1) + 32;
            if (c < 32)
                c += 95;
            out += byteOf(c);
        }
        result = cp1252::decode(out);
    });
    return result;
}

} // namespace mdlCommon
