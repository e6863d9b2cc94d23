/*
 * Checks how image file names are built from a number, a type and a prefix, and how they are taken
 * apart again into number, folder, type and a renamed copy. Tables of cases are compared exactly
 * with what each routine returns. The shared g.SaveExtension supplies the type when a caller
 * passes none, so the first test sets it before each group that relies on it. Input that makes no
 * name is checked through a scripted message box, whose answer is queued before the call that
 * shows it.
 */
#include "common/image_names.h"
#include "common/process_state.h"
#include "tests/support/scripted_prompter.h"

#include <gtest/gtest.h>

using namespace mdlCommon;

namespace {
// Compared letter for letter with the start of the box, so it has to change together with the text
// the routines show.
const char* const kBoxStart = "An error has occured.\r\n\tProcedure: ";
}

TEST(ImageNames, NamesFromNumbers)
{
    g.SaveExtension = ".TIF";
    // Numbers are padded to six digits up to 999999, to nine from 1000000 on, and a ten-digit
    // number stands as it is. Only a capital "P" gives .PDF; the row with a null type takes its
    // extension from the setting above.
    const struct { qint64 number; const char* type; const char* prefix; const char* name; } cases[] = {
        {0, "4", nullptr, "TR000000.TIF"},
        {42, "4", nullptr, "TR000042.TIF"},
        {999999, "4", nullptr, "TR999999.TIF"},
        {1000000, "4", nullptr, "TR001000000.TIF"},
        {1234567, "P", nullptr, "TR001234567.PDF"},
        {999999999, "4", nullptr, "TR999999999.TIF"},
        {1000000000, "4", nullptr, "TR1000000000.TIF"},   // all ten digits kept
        {2147483647, "P", nullptr, "TR2147483647.PDF"},
        {42, "P", "OR", "OR000042.PDF"},
        {42, "p", nullptr, "TR000042.TIF"},
        {42, "", nullptr, "TR000042.TIF"},
        {42, nullptr, nullptr, "TR000042.TIF"},
    };
    for (const auto& c : cases) {
        // Keeps a missing type apart from an empty one: null becomes nullopt, while "" is passed
        // on as a string and gives .TIF.
        const auto type = c.type ? std::optional<QString>(c.type) : std::nullopt;
        const auto prefix = c.prefix ? std::optional<QString>(c.prefix) : std::nullopt;
        EXPECT_EQ(GetImageName(QVariant(c.number), type, prefix), c.name) << c.number;
        // The name without its frame, as the import makes many at a time.
        EXPECT_EQ(prefix.value_or("TR") + ImageNameTail(qint32(c.number), type.value_or(GetType())), c.name) << c.number;
    }
    // Text is converted with its blanks ignored, and a fraction is rounded: 41.5 gives 42.
    EXPECT_EQ(GetImageName(QVariant(QString(" 42 ")), "4"), "TR000042.TIF");
    EXPECT_EQ(GetImageName(QVariant(41.5), "4"), "TR000042.TIF");

    g.SaveExtension = ".PDF";
    EXPECT_EQ(GetImageName(42), "TR000042.PDF");
    EXPECT_EQ(GetType(), "P");
    // The setting is compared with case, so ".pdf" does not count as PDF here.
    g.SaveExtension = ".pdf";
    EXPECT_EQ(GetType(), "4");
}

TEST(ImageNames, NumbersThatMakeNoNameShowTheBox)
{
    const struct { QVariant number; int error; } cases[] = {
        {QVariant(-1), 5}, {QVariant(qint64(3000000000LL)), 6}, {QVariant(QString("abc")), 13}, {QVariant(), 94},
    };
    for (const auto& c : cases) {
        // A new prompter for each case, so onlyText() sees the box of that case alone.
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_EQ(GetImageName(c.number, "4"), "");
        EXPECT_TRUE(boxes.onlyText().startsWith(QString(kBoxStart) + "GetImageName\r\n\tExtra Info: \r\n\tError Number: " +
                                                QString::number(c.error)))
            << boxes.onlyText().toStdString();
    }
}

TEST(ImageNames, NamesTakenApart)
{
    // Whatever stands before the digits is replaced, whatever the length of the new prefix; false
    // drops the folder from the result.
    const struct { const char* path; const char* prefix; bool folder; const char* result; } renames[] = {
        {"C:\\Data\\2014_05\\TR000042.TIF", "OR", true, "C:\\Data\\2014_05\\OR000042.TIF"},
        {"C:\\Data\\2014_05\\TR000042.TIF", "OR", false, "OR000042.TIF"},
        {"TR001234567.PDF", "TP", false, "TP001234567.PDF"},
        {"/srv/quorva/data/TR000042.TIF", "TM", true, "/srv/quorva/data/TM000042.TIF"},
        {"TR000042.TIF", "ORIG", true, "ORIG000042.TIF"},
        {"000042.TIF", "OR", false, "OR000042.TIF"},
    };
    for (const auto& c : renames)
        EXPECT_EQ(GetNewName(c.path, c.prefix, c.folder), c.result) << c.path;

    const struct { const char* path; qint32 number; } numbers[] = {
        {"C:\\Data\\TR001234567.PDF", 1234567}, {"TR000042.TIF", 42}, {"/d/TR1000000000.TIF", 1000000000},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(GetImageNumber(c.path), c.number) << c.path;

    // The separator follows the folder's own style, and one already at the end is not doubled.
    const struct { const char* folder; const char* name; const char* path; } joins[] = {
        {"C:\\Temp", "TP000042.TIF", "C:\\Temp\\TP000042.TIF"},
        {"C:\\Temp\\", "TP000042.TIF", "C:\\Temp\\TP000042.TIF"},
        {"/tmp/quorva", "TP000042.TIF", "/tmp/quorva/TP000042.TIF"},
        {"/tmp/quorva/", "TP000042.TIF", "/tmp/quorva/TP000042.TIF"},
        {"", "x.TIF", "/x.TIF"},
    };
    for (const auto& c : joins)
        EXPECT_EQ(GetPath(c.folder, c.name), c.path) << c.folder;

    const struct { const char* path; const char* dir; } dirs[] = {
        {"C:\\Temp\\TP000042.TIF", "C:\\Temp"}, {"TR000042.TIF", ""}, {"C:\\T\\a.b", "C:"},
        {"/tmp/quorva/TP000042.TIF", "/tmp/quorva"}, {"/x.TIF", ""},
    };
    for (const auto& c : dirs)
        EXPECT_EQ(GetDir(c.path), c.dir) << c.path;

    // Case is ignored here, unlike in GetExtension below, but the ending must be exactly .pdf:
    // "x.pdfx" is no PDF.
    const struct { const char* path; const char* type; } types[] = {
        {"C:\\Data\\TR000042.PDF", "P"}, {"c:\\data\\tr000042.pdf", "P"}, {"C:\\Data\\TR000042.TIF", "4"},
        {"report.doc", "4"}, {"a.Pdf", "P"}, {"", "4"}, {"x.pdfx", "4"},
    };
    for (const auto& c : types)
        EXPECT_EQ(GetFileType(c.path), c.type) << c.path;
    EXPECT_EQ(GetExtension("P"), ".PDF");
    EXPECT_EQ(GetExtension("p"), ".TIF");
}

TEST(ImageNames, NamesWithoutAPrefixShowTheBox)
{
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_EQ(GetImageNumber("000042.TIF"), 0);
    EXPECT_TRUE(boxes.onlyText().startsWith(QString(kBoxStart) + "GetImageNumber\r\n"));

    // Forgets the first box, so onlyText() speaks of the second.
    boxes.clear();
    boxes.queue(ui::vbOK);
    // The new name still comes back although the box was shown.
    EXPECT_EQ(GetNewName("000042.TIF", "OR", true), "OR000042.TIF");
    EXPECT_TRUE(boxes.onlyText().startsWith(QString(kBoxStart) + "GetNewName\r\n"));
}
