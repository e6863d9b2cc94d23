/*
 * Checks the text scrambler from three sides: fixed results, round trips of random text, and where
 * the key comes from. Encrypt and Decrypt take an optional key; without one they use ScramblerKey,
 * which looks to the settings file named by g.IniFile and otherwise gives a built-in key. The last
 * test depends on its order, since it changes that shared state step by step.
 */
#include "common/process_state.h"
#include "common/scrambler.h"
#include "common/trace_switch.h"
#include "tests/support/installation.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace mdlCommon;

TEST(Scrambler, KnownValuesAndTheBuiltInKey)
{
    // worked by hand: "ab" under "AB" uses the key doubled to "ABAB", from the back
    EXPECT_EQ(Encrypt("a", "AB"), "$");
    // The text's last character comes out first: b (98) and B (66) make 164, less 127 is 37, '%';
    // a (97) and A (65) make 162, which gives 35, '#'.
    EXPECT_EQ(Encrypt("ab", "AB"), "%#");
    EXPECT_EQ(Decrypt("%#", "AB"), "ab");
    EXPECT_EQ(Encrypt(""), "");
    EXPECT_EQ(Decrypt(""), "");

    const QString key = ScramblerKey();
    // The lengths 22 and 23 below rest on this size: 22 is half of 44.
    ASSERT_EQ(key.size(), 44);
    for (const QChar c : key)
        EXPECT_TRUE(c.unicode() > 32 && c.unicode() < 127);
    EXPECT_EQ(Encrypt("secret"), Encrypt("secret", key));

    // up to 22 characters the key is used as it is; from 23 on, doubled
    const QString t22(22, 'x'), t23(23, 'x');
    EXPECT_EQ(Encrypt(t22), Encrypt(t22, key + "tail that is never reached"));
    EXPECT_EQ(Encrypt(t23), Encrypt(t23, key + key));
    // At 23 characters the appended tail is reached in place of the key's second copy, so the
    // results differ.
    EXPECT_NE(Encrypt(t23), Encrypt(t23, key + "tail that is never reached"));
}

TEST(Scrambler, RoundTripsOfPrintableText)
{
    // A fixed seed makes a failing text come up again on the next run.
    QRandomGenerator random(20141205);
    // The empty entry stands for the built-in key.
    const QString keys[] = {QString(), "AB", "another key of printable characters!", "~"};
    for (const QString& key : keys) {
        for (int length = 1; length <= 100; ++length) {
            QString text;
            // bounded(95) gives 0 to 94, so the characters run from 32 (blank) to 126 (~).
            for (int i = 0; i < length; ++i)
                text += QChar(32 + random.bounded(95));
            const QString scrambled = Encrypt(text, key);
            ASSERT_EQ(scrambled.size(), text.size());
            ASSERT_EQ(Decrypt(scrambled, key), text) << key.toStdString() << " " << text.toStdString();
            if (key.isEmpty()) {
                for (const QChar c : scrambled)
                    ASSERT_TRUE(c.unicode() >= 33 && c.unicode() <= 127) << text.toStdString();
            }
        }
    }
    // no 16-bit limit on the length
    const QString longText(40000, 'w');
    EXPECT_EQ(Decrypt(Encrypt(longText)), longText);
    // the last character of the text only changes the first scrambled character
    const QString a = Encrypt("Password1"), b = Encrypt("Password2");
    EXPECT_NE(a[0], b[0]);
    EXPECT_EQ(a.mid(1), b.mid(1));
    // a character of the code page above 126 does not come back
    EXPECT_NE(Decrypt(Encrypt(QString::fromUtf8("caf\u00e9"))), QString::fromUtf8("caf\u00e9"));
}

TEST(Scrambler, TheKeyIsASettingAndNeverTraced)
{
    Installation inst;
    // Taken before g.IniFile names a file with a key of its own.
    const QString builtIn = ScramblerKey();
    g.IniFile = inst.writeFile("Quorva.ini", "[Email]\r\nPasswordKey=Site-Key-42\r\n");
    EXPECT_EQ(ScramblerKey(), "Site-Key-42");
    EXPECT_EQ(Encrypt("secret"), Encrypt("secret", "Site-Key-42"));
    EXPECT_EQ(Decrypt(Encrypt("secret")), "secret");

    // An empty setting counts as none. It also puts the built-in key in use for the trace checks
    // below.
    inst.writeFile("Quorva.ini", "[Email]\r\nPasswordKey=\r\n");
    EXPECT_EQ(ScramblerKey(), builtIn);

    const QString log = inst.path("trace.log");
    ASSERT_TRUE(StartTrace("/d=" + log, "Main"));
    const QString scrambled = Encrypt("TopSecret");
    Decrypt(scrambled);
    const QString traced = QString::fromLatin1(Installation::readFile(log));
    // These two show that both calls were traced, so the absences below are not those of an empty
    // log.
    EXPECT_TRUE(traced.contains("Encrypt\r\n"));
    EXPECT_TRUE(traced.contains("Decrypt\r\n"));
    EXPECT_FALSE(traced.contains("TopSecret"));
    EXPECT_FALSE(traced.contains(scrambled));
    EXPECT_FALSE(traced.contains(builtIn));
}
