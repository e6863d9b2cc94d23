// The export file as the import takes it apart: the field reader's ways, documents with their
// entries, lines that do not read (by number, their document left out whole), blank lines.

#include "batch/import_export_file.h"
#include "common/read_field.h"

#include <QBuffer>
#include <gtest/gtest.h>

using importfile::ReadExportFile;

namespace {

// Reads exactly `fields` values one after another from a single buffer. Record ends are not marked
// in the result, so a count larger than one record's fields runs on into the next line.
QStringList Texts(QByteArray bytes, int fields)
{
    // QBuffer works on the array it is given, not on a copy, so `bytes` has to outlive `in`; as a
    // by-value parameter it does.
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QStringList out;
    for (int i = 0; i < fields; ++i)
        out << mdlQuorva::ReadFieldText(in);
    return out;
}

TEST(ImportExportFile, TheReaderKeepsItsWays)
{
    // A comma inside quotes belongs to the value; "" reads as "; a quote followed by other
    // characters is lost; a CR ends a field, quoted or not.
    EXPECT_EQ(Texts("\"a,b\",\"say \"\"hi\"\"\",\"x\"y\",\"cut\r\n", 4),
              QStringList({"a,b", "say \"hi\"", "xy", "cut"}));
    // The LF after the CR must not show up as an empty field or at the front of the next value:
    // the second read gives "next".
    EXPECT_EQ(Texts("42\r\n\"next\"\r\n", 2), QStringList({"42", "next"}));
}

TEST(ImportExportFile, DocumentsWithTheirEntries)
{
    const QByteArray file = "\"IMG\",7,#2014-05-01 10:32:15#,\"G\",\"4\"\r\n"
                            "\"INF\",7,\"H1\",\"P,1\",\"PO \"\"7\"\"\",\"V\",\"M\",#2014-05-03#\r\n"
                            "\"INF\",7,\"H2\",\"P2\",\" \",\" \",\" \",#2014-05-04 08:00:01#\r\n"
                            "\r\n"
                            "\"IMG\",9,#2014-06-01#,\" \",\"P\"\r\n"
                            "\r\n";
    const auto items = ReadExportFile(file);
    // Blank lines make no item, so six lines give two. The check is fatal because the items are
    // indexed below.
    ASSERT_EQ(items.size(), 2u);
    const importfile::Document& a = items[0].document;
    EXPECT_FALSE(items[0].bad);
    EXPECT_EQ(a.number, 7);
    EXPECT_EQ(a.entryDate, QDateTime(QDate(2014, 5, 1), QTime(10, 32, 15)));
    EXPECT_EQ(a.size, "G");
    EXPECT_EQ(a.type, "4");
    ASSERT_EQ(a.entries.size(), 2);
    EXPECT_EQ(a.entries[0].Part, "P,1");
    EXPECT_EQ(a.entries[0].PO, "PO \"7\"");
    EXPECT_EQ(a.entries[1].EntryDate, QDateTime(QDate(2014, 5, 4), QTime(8, 0, 1)));
    EXPECT_EQ(items[1].document.number, 9);
    EXPECT_EQ(items[1].document.type, "P");
    EXPECT_TRUE(items[1].document.entries.isEmpty());

    // No records is not an error: neither an empty file nor blank lines alone give a bad item.
    EXPECT_TRUE(ReadExportFile("").empty());
    EXPECT_TRUE(ReadExportFile("\r\n\r\n").empty());
}

TEST(ImportExportFile, LinesThatDoNotReadLeaveTheirDocumentOutWhole)
{
    struct Case {
        const char* name;
        QByteArray file;
        std::vector<int> documents;   // numbers of the documents read, in order
        std::vector<int> badLines;
    };
    // Each piece is one whole line with its own CR LF, so the order of joining fixes the line
    // numbers expected below.
    const QByteArray img1 = "\"IMG\",1,#2014-05-01#,\" \",\"4\"\r\n";
    const QByteArray inf1 = "\"INF\",1,\"H\",\"P\",\"O\",\"V\",\"M\",#2014-05-01#\r\n";
    const QByteArray img2 = "\"IMG\",2,#2014-05-01#,\" \",\"4\"\r\n";
    const QByteArray inf2 = "\"INF\",2,\"H\",\"P\",\"O\",\"V\",\"M\",#2014-05-01#\r\n";
    const Case cases[] = {
        {"a bad date in an entry", img1 + "\"INF\",1,\"H\",\"P\",\"O\",\"V\",\"M\",#no date#\r\n" + inf1 + img2,
         {2}, {2}},
        {"a CR inside a text cuts the record", img1 + "\"INF\",1,\"H\",\"P\r\n\",\"O\",\"V\",\"M\",#2014-05-01#\r\n" +
                                                  img2 + inf2,
         {2}, {2, 3}},
        {"too many fields", img1 + "\"INF\",1,\"H\",\"P\",\"O\",\"V\",\"M\",#2014-05-01#,\"extra\"\r\n" + img2, {2}, {2}},
        {"a broken IMG line drops its entries", "\"IMG\",1,#2014-13-45#,\" \",\"4\"\r\n" + inf1 + img2, {2}, {1}},
        {"an entry without its IMG record", inf1 + img2 + inf2, {2}, {1}},
        {"the last line without its line end", img1 + inf1 + img2.chopped(2), {1}, {3}},
        {"a number too large", img1 + "\"IMG\",99999999999,#2014-05-01#,\" \",\"4\"\r\n" + img2, {1, 2}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> documents, badLines;
        for (const importfile::Item& item : ReadExportFile(c.file)) {
            if (item.bad) {
                badLines.push_back(item.badLine.line);
                // Only the presence of a reason is checked, so its wording can change freely.
                EXPECT_FALSE(item.badLine.reason.isEmpty());
            } else {
                documents.push_back(item.document.number);
            }
        }
        // Good and bad items are compared as separate lists; how they interleave is not checked.
        EXPECT_EQ(documents, c.documents);
        EXPECT_EQ(badLines, c.badLines);
    }
}

} // namespace

// The menu opens the import windows by name, one of each at a time.
#include "batch/frm_import.h"
#include "batch/frm_import_tif.h"
#include "batch/import_forms.h"
#include "common/child_frame.h"
#include "common/form_registry.h"
#include "common/process_state.h"
#include "tests/support/installation.h"
#include "tests/support/no_frame.h"
#include "tests/support/scripted_prompter.h"

namespace {

TEST(ImportForms, OpenedByNameOneOfEachAtATime)
{
    Installation inst;
    g.IniFile = inst.path("Quorva.ini");
    ScriptedPrompter boxes;
    NoFrame frame;
    // CreateForm finds the windows by name, so registration has to come first.
    batch::RegisterImportForms(frame);
    QWidget* a = mdlCommon::CreateForm("frmImport");
    QWidget* b = mdlCommon::CreateForm("frmImportTif");
    // The cast gives null for a missing window as well as for one of another class, which guards
    // the calls below.
    ASSERT_TRUE(qobject_cast<frmImport*>(a));
    ASSERT_TRUE(qobject_cast<frmImportTif*>(b));
    EXPECT_EQ(a->windowTitle(), "Import");
    EXPECT_EQ(b->windowTitle(), "Import From Images");
    // While the first window exists, a second request returns that same pointer.
    EXPECT_EQ(mdlCommon::CreateForm("frmImport"), a);
    // One delete covers both requests for "frmImport", and the windows go while `frame` and `inst`
    // still exist.
    delete a;
    delete b;
}

} // namespace
