/*
 * Checks how text becomes numbers, words, dates and export fields, and how dates become text
 * again, mostly by running tables of inputs against exact results. Date results depend on the
 * process-wide default locale, so those tests hold a LocaleScope while they run and the old locale
 * comes back when it ends. Where two routes must agree, the quick and the general date parser or a
 * file and its bytes in memory, both are run on the same input and compared, failures included.
 * Conversion failures arrive as RunError and are told apart by number, while a date refused by
 * CheckDate shows up as a box recorded by ScriptedPrompter.
 */
#include "common/dates.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/read_field.h"
#include "common/run_error.h"
#include "common/text_routines.h"
#include "tests/support/scripted_prompter.h"

#include <QBuffer>
#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>

using namespace mdlCommon;

namespace {

// Switches the default locale for one test.
class LocaleScope {
public:
    // The member is initialised before the body runs, so it holds the default that was in force
    // before the switch.
    explicit LocaleScope(const char* name) : m_old(QLocale()) { QLocale::setDefault(QLocale(name)); }
    // Runs also when an ASSERT leaves the test early, so a later test doesn't inherit the locale.
    ~LocaleScope() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

} // namespace

TEST(Numbers, LeadingNumberIsReadLeniently)
{
    // Blanks, tabs and line feeds are skipped even between digits, so "1 2" gives 12 and "\t3\n4"
    // gives 34. Reading stops at the first character that can't continue the number: "1.2.3" gives
    // 1.2 and "3,5" gives 3, as the comma is no decimal sign here. D marks an exponent as E does,
    // and an exponent without digits is dropped, so "5e+" is 5.
    const struct { const char* text; double value; } cases[] = {
        {"", 0}, {"abc", 0}, {"12", 12}, {" 2", 2}, {"1 2", 12}, {"1-3", 1}, {"2.5", 2.5},
        {"-7x", -7}, {"+4", 4}, {"1.2.3", 1.2}, {"\t3\n4", 34}, {"1e3", 1000}, {"1D2", 100},
        {"5e", 5}, {"5e+", 5}, {"-", 0}, {".", 0}, {"-.5", -0.5}, {"0012", 12}, {"3,5", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
    // Too large a number becomes infinity here without a failure; it is the integer conversions
    // that turn the same text into an overflow.
    EXPECT_TRUE(std::isinf(LeadingNumber("1e999")));
}

TEST(Numbers, RoundHalfToEvenAndRangeChecks)
{
    // A tie goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4; anything past the tie,
    // such as 2.51, rounds up as usual.
    const struct { const char* text; qint32 value; } cases[] = {
        {"2.5", 2}, {"3.5", 4}, {"-2.5", -2}, {"-3.5", -4}, {"2.51", 3}, {"0.5", 0}, {"1.5", 2},
        {"2147483647", 2147483647}, {"-2147483648", -2147483648LL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToInt32(c.text), c.value) << c.text;
    EXPECT_EQ(ToInt16("32767"), 32767);
    // The range is checked after rounding: -32768.4 rounds to -32768 and still fits.
    EXPECT_EQ(ToInt16("-32768.4"), -32768);
    // 32767.5 lies between 32767 and 32768, goes to the even 32768 and so is out of range;
    // -32768.6 rounds to -32769.
    const char* overflows16[] = {"32768", "32767.5", "-32768.6", "1e999", "-1e999"};
    for (const char* text : overflows16) {
        try {
            ToInt16(text);
            ADD_FAILURE() << text << " did not overflow";
        } catch (const RunError& e) {
            EXPECT_EQ(e.number, rt::Overflow) << text;
        }
    }
    EXPECT_THROW(ToInt32("2147483648"), RunError);
    // Rounds to -2147483649, one below the smallest 32-bit value.
    EXPECT_THROW(ToInt32("-2147483648.6"), RunError);
}

TEST(TextRoutines, NullToBlankAndNullToEmpty)
{
    // NullToBlank trims blanks at both ends and gives a single blank when nothing is left, so its
    // result is never empty in these cases. NullToEmpty keeps the text as it is, and three blanks
    // stay three blanks.
    const struct { QVariant value; const char* blank; const char* empty; } cases[] = {
        {QVariant(), " ", ""},
        {QVariant(QMetaType::fromType<QString>()), " ", ""},   // a Null column of a query
        {QString(""), " ", ""},
        {QString("   "), " ", "   "},
        {QString("  Acme Steel "), "Acme Steel", "  Acme Steel "},
        {QString("\tx "), "\tx", "\tx "},                    // only blanks are trimmed
        {42, "42", "42"},
        {true, "True", "True"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NullToBlank(c.value), c.blank) << c.value.toString().toStdString();
        EXPECT_EQ(NullToEmpty(c.value), c.empty) << c.value.toString().toStdString();
    }
}

TEST(TextRoutines, GetNextTakesWordsOffTheList)
{
    // The word ends at the first blank, and the run of blanks after it goes too: "H1   H2 H3"
    // leaves "H2 H3". A leading blank therefore yields an empty word while words still follow, so
    // an empty result doesn't prove the list is used up. Tabs and a lone carriage return belong to
    // the word, while a CR LF at the end of the text is dropped.
    const struct { const char* text; const char* word; const char* rest; } cases[] = {
        {"H1   H2 H3", "H1", "H2 H3"},
        {"H1", "H1", ""},
        {"H1\r\n", "H1", ""},
        {"\r\n", "", ""},
        {"", "", ""},
        {" H1 H2", "", "H1 H2"},
        {"H1\tH2 H3  \r\n", "H1\tH2", "H3"},
        {"a\rb c", "a\rb", "c"},
    };
    for (const auto& c : cases) {
        // GetNext shortens the text it is given, so each case works on its own copy and both the
        // word and the remainder are checked.
        QString text = c.text;
        EXPECT_EQ(GetNext(text), c.word) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST(TextRoutines, CountWords)
{
    // Only blanks separate words, so "H1\tH2" counts as one, and text made up of nothing but line
    // ends and tabs counts as none. Leading blanks add nothing to the count, unlike in GetNext,
    // where they cost one call that returns an empty word.
    const struct { const char* text; qint32 count; } cases[] = {
        {"  H1  H2   H3  ", 3}, {"", 0}, {"    ", 0}, {"H1\tH2", 1}, {"H1\r\n", 1},
        {"\r\n", 0}, {"\r\n\t\r", 0}, {"a b c d e f g h i j", 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountWords(c.text), c.count) << c.text;
}


TEST(Dates, RegionalFormsInTwoLocales)
{
    {
        LocaleScope us("en_US");
        EXPECT_EQ(ShortDateFormat(), "M/d/yyyy");
        // A time of midnight is left out of the text, so a date without a time and one stamped
        // 00:00:00 look the same.
        EXPECT_EQ(DateToText(QDateTime(QDate(2014, 5, 1), QTime(0, 0))), "5/1/2014");
        EXPECT_EQ(DateToText(QDateTime(QDate(2014, 5, 1), QTime(13, 5, 7))), "5/1/2014 1:05:07 PM");
        // field values that hold dates become the same texts
        EXPECT_EQ(NullToEmpty(QDateTime(QDate(2014, 5, 1), QTime(13, 5, 7))), "5/1/2014 1:05:07 PM");
        EXPECT_EQ(NullToBlank(QDate(2014, 5, 1)), "5/1/2014");
    }
    {
        LocaleScope de("de_DE");
        EXPECT_EQ(ShortDateFormat(), "dd.MM.yyyy");
        EXPECT_EQ(DateToText(QDateTime(QDate(2014, 5, 1), QTime(0, 0))), "01.05.2014");
        EXPECT_EQ(DateToText(QDateTime(QDate(2014, 5, 1), QTime(13, 5, 7))), "01.05.2014 13:05:07");
    }
    // A listing's dates, one after another: the days repeat, go back, and come without a time.
    LocaleScope us("en_US");
    // One object takes the whole listing, so anything it keeps from an earlier date must not leak
    // into a later text. The same day comes with different times, then after another day, and an
    // invalid date closes the list.
    DateTexts texts;
    for (const QDateTime& d : {QDateTime(QDate(2014, 5, 1), QTime(13, 5, 7)), QDateTime(QDate(2014, 5, 1), QTime(0, 0)),
                               QDateTime(QDate(2014, 5, 1), QTime(9, 0)), QDateTime(QDate(2013, 12, 31), QTime(23, 59, 59)),
                               QDateTime(QDate(2014, 5, 1), QTime(0, 0, 1)), QDateTime()})
        EXPECT_EQ(texts.text(d), DateToText(d)) << d.toString(Qt::ISODate).toStdString();
}

// The locales a workstation meets: LANG unset and C.UTF-8 (Qt's C locale, whose own short form
// names the month), and three regional ones. Each writes a numeric short date in its order, and
// every date it writes is read back by its own checks.
TEST(Dates, WhatIsWrittenIsReadBackInEveryLocale)
{
    // Day 14 can't be a month, so a locale that mixed up day and month would fail here and not
    // pass with another date.
    const struct { const char* locale; const char* format; const char* written; } cases[] = {
        {"C", "M/d/yyyy", "12/14/2026"},
        {"C.UTF-8", "M/d/yyyy", "12/14/2026"},
        {"en_US.UTF-8", "M/d/yyyy", "12/14/2026"},
        {"en_GB.UTF-8", "dd/MM/yyyy", "14/12/2026"},
        {"de_DE.UTF-8", "dd.MM.yyyy", "14.12.2026"},
    };
    ScriptedPrompter boxes;   // no "Invalid Date" anywhere
    for (const auto& c : cases) {
        LocaleScope scope(c.locale);
        EXPECT_EQ(ShortDateFormat(), c.format) << c.locale;
        const QDateTime day(QDate(2026, 12, 14), QTime(0, 0));
        const QString written = DateToText(day);
        EXPECT_EQ(written, c.written) << c.locale;
        EXPECT_EQ(TextToDate(written), day) << c.locale;
        // The time must survive too, seconds included, both as 1:05:07 PM and as 13:05:07.
        const QDateTime stamped(QDate(2026, 12, 14), QTime(13, 5, 7));
        EXPECT_EQ(TextToDate(DateToText(stamped)), stamped) << c.locale << " " << DateToText(stamped).toStdString();
        // CheckDate may rewrite its argument, so it gets a copy; a date already in the locale's
        // short form must come back unchanged.
        QString checked = written;
        EXPECT_TRUE(mdlQuorva::CheckDate(checked)) << c.locale;
        EXPECT_EQ(checked, written) << c.locale;
        QString search = written;
        // The search form is month/day/year in every locale of the table: "14.12.2026" under de_DE
        // becomes "12/14/2026".
        EXPECT_EQ(VerifyDate(search), "12/14/2026") << c.locale;
    }
    EXPECT_TRUE(boxes.seen().isEmpty());
    // Under C the month comes first, as typed on such a workstation.
    LocaleScope c("C");
    QString typed = "12/14/2026";
    EXPECT_TRUE(mdlQuorva::CheckDate(typed));
}

TEST(Dates, VerifyDateNormalisesForTheSearch)
{
    // The locale sets the order of day and month, but year-first text is taken under both.
    // Two-digit years fall in either century: 14 becomes 2014 and 45 becomes 1945. A time is
    // checked and then dropped, so "1:05 PM" passes while "25:00" spoils the whole text. Under
    // en_US "13/1/2014" is refused, not reread with the day first.
    const struct { const char* locale; const char* text; const char* result; } cases[] = {
        {"en_US", "05/01/2014", "5/1/2014"},
        {"en_US", "5/1/14", "5/1/2014"},
        {"en_US", "12/31/45", "12/31/1945"},
        {"en_US", " 5/1/2014 1:05 PM ", "5/1/2014"},
        {"en_US", "2014-05-01 13:05:00", "5/1/2014"},
        {"en_US", "2014-05-01", "5/1/2014"},
        {"en_US", "5-1-2014", "5/1/2014"},
        {"en_US", "13/1/2014", ""},
        {"en_US", "2/30/2014", ""},
        {"en_US", "5/1", ""},
        {"en_US", "5/1/2014 25:00", ""},
        {"en_US", "5/1/2014 1:05 XY", ""},
        {"en_US", "May", ""},
        {"en_US", "2014-13-01", ""},
        {"de_DE", "01.05.2014", "5/1/2014"},
        {"de_DE", "1.5.14", "5/1/2014"},
        {"de_DE", "13.1.2014", "1/13/2014"},
        {"de_DE", "31.12.2014 23:59:59", "12/31/2014"},
        {"de_DE", "5/13/2014", ""},
        {"de_DE", "2014-05-01", "5/1/2014"},
    };
    for (const auto& c : cases) {
        LocaleScope scope(c.locale);
        QString text = c.text;
        EXPECT_EQ(VerifyDate(text), c.result) << c.locale << " " << c.text;
        // On success the argument itself is rewritten to the search form; on refusal it keeps what
        // was typed, and only the empty return value tells the caller.
        EXPECT_EQ(text, *c.result ? QString(c.result) : QString(c.text)) << c.locale << " " << c.text;
    }
    QString empty;
    // Empty input gives the same empty result as a refused date, so a caller that must tell them
    // apart has to look at the text first.
    EXPECT_EQ(VerifyDate(empty), "");
}

// The quick way for the export file's dates answers exactly as the general parser does: the
// written forms, their edge values, and forms next to them that only the general parser takes or
// that neither takes.
TEST(Dates, ExportFormReadsAsTheGeneralParserReadsIt)
{
    // An expected value of {} is an invalid QDateTime and stands for a refusal. The year limit is
    // visible in the rows: 0100 is taken, 0099 is not.
    const struct { const char* text; QDateTime expected; } cases[] = {
        {"2015-01-01 08:00:01", QDateTime(QDate(2015, 1, 1), QTime(8, 0, 1))},
        {"2015-01-01", QDateTime(QDate(2015, 1, 1), QTime(0, 0))},
        {"2014-12-31 23:59:59", QDateTime(QDate(2014, 12, 31), QTime(23, 59, 59))},
        {"2024-02-29 00:00:00", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"0100-01-01", QDateTime(QDate(100, 1, 1), QTime(0, 0))},
        {"9999-12-31 23:59:59", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))},
        // Taken by the general parser only.
        {" 2015-01-01 08:00:01 ", QDateTime(QDate(2015, 1, 1), QTime(8, 0, 1))},
        {"2015-1-1", QDateTime(QDate(2015, 1, 1), QTime(0, 0))},
        {"2015-01-01T08:00:01", QDateTime(QDate(2015, 1, 1), QTime(8, 0, 1))},
        {"2015-01-01 8:00:01", QDateTime(QDate(2015, 1, 1), QTime(8, 0, 1))},
        {"2015-01-01 08:00", QDateTime(QDate(2015, 1, 1), QTime(8, 0))},
        {"2015-01-01 08:00:01 PM", QDateTime(QDate(2015, 1, 1), QTime(20, 0, 1))},
        {"2015-01-01  08:00:01", QDateTime(QDate(2015, 1, 1), QTime(8, 0, 1))},
        {"1/2/2015", QDateTime(QDate(2015, 1, 2), QTime(0, 0))},
        // Refused by both.
        {"2015-02-29", {}},
        {"2015-13-01", {}},
        {"2015-00-10", {}},
        {"2015-01-32 08:00:01", {}},
        {"2015-01-01 24:00:00", {}},
        {"2015-01-01 23:60:00", {}},
        {"2015-01-01 23:59:60", {}},
        {"0099-12-31", {}},
        {"0000-01-01 00:00:00", {}},
        {"2015/01/01 08:00:01", {}},
        {"2015-01-01 08:00:0x", {}},
        {"2015-01-01x08:00:01", {}},
        {"2015-01-01 08-00-01", {}},
        {"+015-01-01", {}},
        {"2015-01-0", {}},
        {"", {}},
    };
    // Fixes the order for "1/2/2015", which is January 2 only where the month comes first.
    LocaleScope us("en_US");
    for (const auto& c : cases) {
        const std::optional<QDateTime> general = detail::TextToDateGeneral(c.text);
        // Compares the optionals themselves, so a refusal by one parser and a date from the other
        // is a mismatch.
        EXPECT_EQ(TextToDate(c.text), general) << c.text;
        EXPECT_EQ(general.value_or(QDateTime()), c.expected) << c.text;
        // Needed beside the line before it, where an empty optional and one holding an invalid
        // date would look alike.
        EXPECT_EQ(general.has_value(), c.expected.isValid()) << c.text;
    }
    // Digits of other scripts are no export file's: the general parser decides.
    const QString arabic = QString::fromUtf8("\u0662\u0660\u0661\u0665-01-01");
    // Asks only for agreement, so it holds whether or not the general parser takes these digits.
    EXPECT_EQ(TextToDate(arabic), detail::TextToDateGeneral(arabic));
}

TEST(Dates, CheckDateRewritesOrTellsTheUser)
{
    {
        LocaleScope us("en_US");
        // The rewrite goes to the locale's short form: leading zeros go, the year gets four digits
        // and the time is dropped.
        QString text = "05/01/14 10:00";
        EXPECT_TRUE(mdlQuorva::CheckDate(text));
        EXPECT_EQ(text, "5/1/2014");
        QString empty;
        EXPECT_TRUE(mdlQuorva::CheckDate(empty));   // no box
    }
    {
        LocaleScope de("de_DE");
        QString text = "1.5.2014";
        EXPECT_TRUE(mdlQuorva::CheckDate(text));
        EXPECT_EQ(text, "01.05.2014");

        // Has to be in place with an answer queued before the bad date is checked, since CheckDate
        // then puts up a box.
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        g.App.Title = "Quorva";
        // Well formed for de_DE, but February has no 31st; the text must stay as typed after the
        // refusal.
        QString bad = "31.02.2014";
        EXPECT_FALSE(mdlQuorva::CheckDate(bad));
        EXPECT_EQ(bad, "31.02.2014");
        ASSERT_EQ(boxes.seen().size(), 1);
        EXPECT_EQ(boxes.seen()[0].text, "Invalid Date");
        EXPECT_EQ(boxes.seen()[0].title, "Quorva");
        EXPECT_EQ(boxes.seen()[0].style, ui::vbOKOnly);
    }
}

TEST(ReadField, ExportLinesWithQuotesCommasDatesAndEmptyFields)
{
    // The field #5/2/2014# below is read by the regional order, and the test expects May 2.
    LocaleScope us("en_US");
    QByteArray data = "\"Acme, Inc.\",#2014-05-01 13:05:00#,42\r\n"
                      "\"say \"\"hi\"\"\",\r\n"
                      "bare text,,\"caf\xe9\"\r\n"
                      "7.5,#5/2/2014#,\"multi\rline\"\r\n"
                      "last";
    // The same fields from an open file and from its bytes in memory.
    auto read = [&](auto& file) {
        QString text;
        QDateTime date;
        // Starts at a value that is not in the data, so a read that left it untouched would show.
        qint32 number = -1;
        mdlQuorva::ReadField(text, file);
        mdlQuorva::ReadField(date, file);
        mdlQuorva::ReadField(number, file);
        EXPECT_EQ(text, "Acme, Inc.");
        EXPECT_EQ(date, QDateTime(QDate(2014, 5, 1), QTime(13, 5)));
        EXPECT_EQ(number, 42);

        // Inside quotes a doubled quote stands for one quote character. The comma then opens a
        // field that the CR LF ends at once, which gives the empty text after it.
        mdlQuorva::ReadField(text, file);
        EXPECT_EQ(text, "say \"hi\"");
        mdlQuorva::ReadField(text, file);
        EXPECT_EQ(text, "");

        // The byte E9 is read as Windows-1252, hence the accented letter. The empty text in the
        // middle comes from the two commas in a row.
        const QString expected[] = {"bare text", "", QString::fromUtf8("caf\u00e9")};
        for (const QString& e : expected) {
            mdlQuorva::ReadField(text, file);
            EXPECT_EQ(text, e);
        }

        mdlQuorva::ReadField(number, file);
        EXPECT_EQ(number, 8);   // 7.5 to the even neighbour
        mdlQuorva::ReadField(date, file);
        EXPECT_EQ(date, QDateTime(QDate(2014, 5, 2), QTime(0, 0)));
        // a carriage return ends even a quoted field, and takes the next character with it
        mdlQuorva::ReadField(text, file);
        EXPECT_EQ(text, "multi");
        mdlQuorva::ReadField(text, file);
        // The l of "line" went with the carriage return. What remains doesn't begin with a quote,
        // so it is read as a bare field and its closing quote stays in the text.
        EXPECT_EQ(text, "ine\"");

        // the last line lacks its CR LF: input past the end of the file
        try {
            mdlQuorva::ReadField(text, file);
            ADD_FAILURE() << "no end-of-file failure";
        } catch (const RunError& e) {
            EXPECT_EQ(e.number, 62);
        }
    };
    // The buffer works on data itself and is opened read-only, so the second run below starts from
    // the same bytes.
    QBuffer file(&data);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    {
        // Both runs share the same checks, so only this note in a failure message tells which
        // source was being read.
        SCOPED_TRACE("a file");
        read(file);
    }
    mdlQuorva::FieldLine bytes{data};
    {
        SCOPED_TRACE("bytes in memory");
        read(bytes);
    }
}

// A line in memory reads field for field as the same bytes from a file: the same texts, the same
// place after each, and the same failure where the bytes end inside a field.
TEST(ReadField, BytesInMemoryReadAsTheFile)
{
    // Only agreement between the two readers is asked for, so no expected fields are listed.
    const QByteArray lines[] = {
        "\"IMG\",1,#2015-01-01 08:00:01#,\" \",\"4\"\r\n",
        "\"a\"\"b\",\"\"\"\",\"\"\r\n",              // doubled quotes, a quote alone, empty
        "\"after\"x,y\r\n",                          // text after the closing quote is kept
        "\"q\"\r\n#d#\r\nbare\r\n",                   // a closing delimiter before the line's end
        "#a#b#,#\r\n",                               // number signs as text and as delimiters
        "\"caf\xe9 \x80\x9f\",\xff,\x81\r\n",           // Windows-1252 bytes, undefined ones too
        "\r\n,\r\n",                                 // empty fields
        "\"cr\rx\",\"open",                           // a carriage return inside quotes; no end
        "bare\r",                                     // a carriage return without its line feed
        "\"",
        "",
    };
    for (const QByteArray& line : lines) {
        QByteArray data = line;
        QBuffer file(&data);
        file.open(QIODevice::ReadOnly);
        mdlQuorva::FieldLine memory{line};
        // There is no field count to keep: reading goes on until the bytes run out and a reader
        // throws error 62.
        for (int field = 0;; ++field) {
            std::optional<QString> fromFile, fromMemory;
            try {
                fromFile = mdlQuorva::ReadFieldText(file);
            } catch (const RunError& e) {
                EXPECT_EQ(e.number, 62);
            }
            try {
                fromMemory = mdlQuorva::ReadFieldText(memory);
            } catch (const RunError& e) {
                EXPECT_EQ(e.number, 62);
            }
            // A reader that threw leaves its optional empty, so this also demands that both fail
            // at the same field.
            EXPECT_EQ(fromMemory, fromFile) << line.toHex().constData() << " field " << field;
            // Checked after a failure as well, since both readers must stop at the same place even
            // then.
            EXPECT_EQ(memory.at, file.pos()) << line.toHex().constData() << " field " << field;
            // One failure is enough to stop; going on after a disagreement would compare different
            // fields.
            if (!fromFile || !fromMemory)
                break;
        }
    }
}

// Numbers read from a line in memory are the numbers read from the file, plain digits or not.
TEST(ReadField, NumbersInMemoryReadAsTheFile)
{
    // The digit strings step through nine and ten digits up to 2147483647, the largest 32-bit
    // value, and one past it, which must overflow in both readers. The rest are signs, blanks,
    // fractions, prefixes, quotes and a superscript two, none of them plain digits.
    const char* fields[] = {"0", "007", "42", "123456789", "999999999", "1234567890", "2147483647", "2147483648",
                            "-5", "+5", " 12", "1 2", "12abc", "7.5", "8.5", "1e3", "&H10", "&O17", "\"42\"",
                            "#42#", "", "\xb2"};
    for (const char* f : fields) {
        // The comma ends the field. Without it the read would run past the end and fail with 62,
        // where only an overflow, 6, is accepted.
        QByteArray data = QByteArray(f) + ",";
        QBuffer file(&data);
        file.open(QIODevice::ReadOnly);
        mdlQuorva::FieldLine memory{data};
        std::optional<qint32> fromFile, fromMemory;
        qint32 value = 0;
        try {
            mdlQuorva::ReadField(value, file);
            // Set only after the read returns, so an overflow leaves the optional empty and must
            // be matched by one from memory.
            fromFile = value;
        } catch (const RunError& e) {
            EXPECT_EQ(e.number, 6) << f;
        }
        try {
            mdlQuorva::ReadField(value, memory);
            fromMemory = value;
        } catch (const RunError& e) {
            EXPECT_EQ(e.number, 6) << f;
        }
        EXPECT_EQ(fromMemory, fromFile) << f;
    }
}

TEST(ReadField, BadDatesAndNumbersFailIntoTheCaller)
{
    // An empty date field is a failure, error 13, with or without number signs; it doesn't give an
    // empty date. The eleven-digit number is past the 32-bit range and gives 6.
    const struct { QByteArray line; qint32 error; bool date; } cases[] = {
        {"##,", 13, true}, {",", 13, true}, {"#not a date#,", 13, true}, {"99999999999,", 6, false},
    };
    for (const auto& c : cases) {
        QByteArray data = c.line;
        QBuffer file(&data);
        file.open(QIODevice::ReadOnly);
        QDateTime date;
        qint32 number = 0;
        try {
            if (c.date)
                mdlQuorva::ReadField(date, file);
            else
                mdlQuorva::ReadField(number, file);
            ADD_FAILURE() << c.line.constData();
        } catch (const RunError& e) {
            EXPECT_EQ(e.number, c.error) << c.line.constData();
        }
        // The failure comes only after the field and its comma have been read, so a caller that
        // catches it can go on with the next field.
        EXPECT_TRUE(file.atEnd()) << "the field is consumed all the same";
    }
}
