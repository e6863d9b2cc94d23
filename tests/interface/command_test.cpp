// Decoding of the interface command: letters and keywords, the saved command, the image list and
// the summary of the header values.

#include "common/process_state.h"
#include "database/connection.h"
#include "database/options.h"
#include "database/records.h"
#include "interface/command.h"
#include "interface/interface_state.h"
#include "tests/interface/interface_fixture.h"
#include "tests/support/scripted_prompter.h"

#include <QFile>

#include <cstdio>
#include <gtest/gtest.h>

using mdlInterface::gi;

namespace {

// Puts a command through the decoder and checks the values it leaves in the shared states g and
// gi, the list of images for the job, and the command saved for the next run. A command is either
// a string of items, where a quote is followed by a letter and its value, or the name of a file
// with keyword lines. Tests call decode for the decoding alone, or GetInfo where its verdict and
// message boxes matter. A Site has to exist first, as it provides the settings, the data and the
// saved command. Items missing from a command are filled from the saved one, so many tests start
// with "XY, which prevents that.
void decode(const QString& commandLine, bool searchAlways = true)
{
    mdlInterface::SetCommandLine(commandLine);
    mdlInterface::GetCommand(searchAlways);
}

// Reads the file with its closing CR LF, which the expected texts therefore include. Latin-1 turns
// each byte into one character, so no byte is lost in a comparison.
QString saved() { return QString::fromLatin1(Installation::readFile(mdlInterface::SavedCommandPath())); }

} // namespace

TEST(InterfaceCommand, EveryKeywordOfACommandFileReachesItsValue)
{
    Site site;
    // The lines at the end are there to be passed over: the second Job, a name with blanks around
    // it, a line without a name and one without "=". The empty "Tag=" and "Part=" do not clear T9
    // and PA1, which were read before them.
    const QString file = site.inst.writeFile("order.cmd",
        "[Command]\r\nEmailToAddress=a@x.test\r\nEmailFromAddress=b@x.test\r\nToCompany=Acme\r\nOrder=SO1\r\n"
        "PartDesc=Bolt\r\nToFaxNo=555\r\nTag=T9\r\nHeat=H1\r\nImgNum=12\r\njob=print\r\nUserMessage=hi\r\n"
        "LineNum=3\r\nMfg=M1\r\nInvoice=N7\r\nPO=P/O1\r\nPart=PA1\r\nQuantity=40\r\nFromName=Ann\r\n"
        "Message=Ref;1\r\nToName=Bob\r\nCustPO=CP\r\nVend=V1\r\nCopies=2\r\nPages=1-2\r\nRespond=N\r\n"
        "Job=FAX\r\n Heat = ignored\r\nTag=\r\n=x\r\nPart=\r\nno item here\r\n");
    decode(file);
    EXPECT_EQ(gi.CommandFile, file);
    EXPECT_EQ(gi.CmdEmailToAddress, "a@x.test");
    EXPECT_EQ(gi.CmdEmailFromAddress, "b@x.test");
    EXPECT_EQ(g.MsgToCompany, "Acme");
    EXPECT_EQ(g.MsgOrder, "SO1");
    EXPECT_EQ(g.MsgPartDesc, "Bolt");
    EXPECT_EQ(gi.CmdToFaxNo, "555");
    EXPECT_EQ(g.MsgTag, "T9");
    EXPECT_EQ(g.MsgHeat, "H1");
    EXPECT_EQ(gi.CurImageNum, "12");
    EXPECT_EQ(g.CurImageNum, 12);
    EXPECT_EQ(gi.CmdJob, "PRINT") << "the first Job line counts, its value upper-cased";
    EXPECT_EQ(g.MsgUserMessage, "hi");
    EXPECT_EQ(g.MsgLineNum, "3");
    EXPECT_EQ(gi.CmdMfg, "M1");
    EXPECT_EQ(g.MsgInvoice, "N7");
    EXPECT_EQ(gi.CmdPO, "P/O1");
    EXPECT_EQ(g.MsgPart, "PA1");
    EXPECT_EQ(g.MsgQuantity, "40");
    EXPECT_EQ(gi.CmdFromName, "Ann");
    EXPECT_EQ(gi.CmdMessage, "Ref,1") << "a semicolon is written as a comma";
    EXPECT_EQ(gi.CmdToName, "Bob");
    EXPECT_EQ(g.MsgCustPO, "CP");
    EXPECT_EQ(gi.CmdVend, "V1");
    EXPECT_EQ(g.Copies, 2);
    EXPECT_EQ(gi.CmdPages, "1-2");
    EXPECT_TRUE(gi.CmdRespond) << "a command file always asks for the exit status";
    // The image number names the document itself, so it becomes the whole list and the heat in the
    // same file starts no search.
    EXPECT_EQ(gi.JobImageList, QStringList{"12"});
    // The file is saved in the letter form, its items in the order of its lines. "XY and "ZY are
    // put in front: the first keeps older items out, the second asks for the reply.
    EXPECT_TRUE(saved().startsWith("\"XY\"ZY\"Aa@x.test\"Bb@x.test\"CAcme"));
}

TEST(InterfaceCommand, ALineWithBlanksAroundTheNameIsPassedOver)
{
    Site site;
    decode(site.inst.writeFile("a.cmd", "Job = PRINT\r\nImgNum=5\r\n"));
    // The name read from the first line is "Job " with its blank, which is no keyword; reading
    // goes on with the next line.
    EXPECT_EQ(gi.CmdJob, "");
    EXPECT_EQ(gi.CurImageNum, "5");
}

// A CR alone ends a line (and the value on it) as CR LF and LF do, also in a file whose other lines
// end with CR LF: the rest of the line is a line of its own.
TEST(InterfaceCommand, ValuesOfAFileLoseTheirLineBreaksAndQuotes)
{
    Site site;
    QByteArray text = "Message=one \"q\"\rtwo\r\nJob=ADD";
    // Appended by itself because a string literal handed over as a char pointer would end at the
    // NUL.
    text += '\0';
    text += "X\r\nHeat=H1\rPart=P1\r\n";
    decode(site.inst.writeFile("b.cmd", text));
    // A double quote starts an item in the saved command, so inside a value it becomes two
    // apostrophes. The text after the CR, "two", is a line without "=" and is dropped.
    EXPECT_EQ(gi.CmdMessage, "one ''q''");
    EXPECT_EQ(g.MsgHeat, "H1");
    EXPECT_EQ(g.MsgPart, "P1");
    EXPECT_EQ(gi.CmdJob, "ADD X") << "a NUL becomes a blank";
    const QString line = saved();
    // A line break left inside a value would show here as a second line.
    EXPECT_EQ(line.count("\r\n"), 1) << line.toStdString();
    EXPECT_TRUE(line.endsWith("\r\n"));
}

// A new item replaces the saved one of the same letter, whatever its case: "I7"jremove over
// "JADD"I5"HH1 inherits just the heat. Only a capital Y after X starts afresh, and only in the new
// command: an "XY that comes from the saved one is carried along without dropping the rest. The
// /d= switch is cut off when it stands before the first item; within an item it is part of the
// value.
TEST(InterfaceCommand, TheSavedCommandFillsWhatANewCommandLacks)
{
    struct Case {
        const char* name;
        const char* before;    // saved command file ("" = none)
        const char* command;
        const char* job, *image, *heat;
        bool respond;
        const char* after;     // saved command afterwards
    } cases[] = {
        {"no saved command", nullptr, "\"JADD\"I5", "ADD", "5", "", false, "\"JADD\"I5"},
        {"empty saved command", "", "\"JADD\"I5", "ADD", "5", "", false, "\"JADD\"I5"},
        {"new items win", "\"JADD\"I5\"HH1", "\"I7\"jremove", "REMOVE", "7", "H1", false, "\"I7\"jremove\"HH1"},
        {"an empty command runs the last again", "\"JADD\"I5\"HH1", "", "ADD", "5", "H1", false, "\"JADD\"I5\"HH1"},
        {"X Y starts afresh", "\"JADD\"I5\"HH1", "\"XY\"JPATH", "PATH", "", "", false, "\"XY\"JPATH"},
        {"x y does not", "\"JADD\"I5\"HH1", "\"Xy\"JPATH", "PATH", "5", "H1", false, "\"Xy\"JPATH\"I5\"HH1"},
        {"Z is inherited", "\"XY\"ZY\"JPATH\"I3", "\"I4", "PATH", "4", "", true, "\"I4\"XY\"ZY\"JPATH"},
        {"z y is no reply", nullptr, "\"Zy\"JPATH", "PATH", "", "", false, "\"Zy\"JPATH"},
        {"values keep their blanks", nullptr, "\"JPRINT \"I 9", "PRINT ", " 9", "", false, "\"JPRINT \"I 9"},
        {"the switch before the first item", nullptr, "/d=x.log \"JADD\"I5", "ADD", "5", "", false, "\"JADD\"I5"},
        {"the switch alone runs the last again", "\"JADD\"I5\"HH1", "/d=x.log", "ADD", "5", "H1", false, "\"JADD\"I5\"HH1"},
        {"the switch is part of an item", nullptr, "\"JADD /d=x.log", "ADD /D=X.LOG", "", "", false, "\"JADD /d=x.log"},
    };
    for (const Case& c : cases) {
        // A new Site for each case, since every decode writes the saved command and would feed the
        // next case.
        Site site;
        // A null "before" leaves the file out, while an empty one creates it with no bytes; both
        // have to act as no saved command.
        if (c.before)
            site.inst.writeFile("quorva.INP", QByteArray(c.before) + (QByteArray(c.before).isEmpty() ? "" : "\r\n"));
        ScriptedPrompter boxes;
        decode(c.command);
        EXPECT_EQ(gi.CmdJob, c.job) << c.name;
        EXPECT_EQ(gi.CurImageNum, c.image) << c.name;
        EXPECT_EQ(g.MsgHeat, c.heat) << c.name;
        EXPECT_EQ(gi.CmdRespond, c.respond) << c.name;
        EXPECT_EQ(saved(), QString(c.after) + "\r\n") << c.name;
        EXPECT_TRUE(boxes.seen().isEmpty()) << c.name;
    }
}

// Each run brings one new item and inherits the others. The last run sends I10, which stands in
// front, and the inherited I9 has to go; if it were kept, the line would gain an item with every
// run.
TEST(InterfaceCommand, TheSavedCommandDoesNotGrowFromRunToRun)
{
    Site site;
    decode("\"XY\"JADD\"I5\"HH1\"PP1");
    for (int i = 0; i < 5; ++i)
        decode("\"I" + QString::number(6 + i));
    EXPECT_EQ(saved(), "\"I10\"XY\"JADD\"HH1\"PP1\r\n");
}

TEST(InterfaceCommand, CopiesAreRoundedAndAValueBeyondSixteenBitsRunsNoJob)
{
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Rounding comes before the
    // range check, so 32767.4 still fits and 32767.5 does not. The range check comes before the
    // lift to 1: -32768 fits and becomes 1, while -32769 is an error although it is just as far
    // from a useful count.
    const struct { const char* w; qint16 copies; } cases[] = {
        {"", 1}, {"0", 1}, {"-3", 1}, {"2.5", 2}, {"3.5", 4}, {"7", 7}, {"abc", 1}, {"32767", 32767}, {"32767.4", 32767},
        {"-32768", 1},
        // beyond the 16-bit range: the GetCommand box, and no job (0 stands for that here)
        {"32767.5", 0}, {"40000", 0}, {"-32769", 0}, {"99999", 0}, {"1e300", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        Site site;
        mdlInterface::SetCommandLine("\"XY\"JPRINT\"I5\"W" + QString(c.w));
        ScriptedPrompter boxes;
        if (c.copies == 0)
            boxes.queue(ui::vbOK);
        EXPECT_EQ(mdlInterface::GetInfo(true), c.copies != 0);
        if (c.copies != 0) {
            EXPECT_EQ(g.Copies, c.copies);
            continue;
        }
        EXPECT_TRUE(boxes.onlyText().contains("Procedure: GetCommand")) << boxes.onlyText().toStdString();
    }
}

// Whatever is no command string names a command file. One that is not there, is no regular file
// (never opened: a FIFO would hold the run) or cannot be read runs nothing: the saved command
// neither runs again nor changes, and the status says why.
TEST(InterfaceCommand, ACommandFileThatCannotBeReadRunsNothing)
{
    Site site;
    const auto [missing, folder, fifo, unreadable] = MakeUnusableCommandFiles(site);
    // The trace switch is taken off at either end before the line is used as a file name. A line
    // with text before its first quote is not read as items: the whole of it is taken for a file
    // name.
    const struct { const char* name; QString line, file, why; } cases[] = {
        {"not there", missing, missing, " is not there."},
        {"not there, after the trace switch", "/d=" + site.inst.path("t.log") + " " + missing, missing, " is not there."},
        {"not there, before the trace switch", missing + " /d=t.log", missing, " is not there."},
        {"text before the first item", "lead \"JPRINT", "lead \"JPRINT", " is not there."},
        {"a folder", folder, folder, " cannot be read: it is a folder."},
        {"a FIFO", fifo, fifo, " cannot be read: it is not a regular file."},
        {"unreadable", unreadable, unreadable, " cannot be read: Permission denied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is empty where a file without read permission cannot be had, for instance for a
        // user whom permissions do not hold back.
        if (c.file.isEmpty()) {
            std::fprintf(stderr, "case '%s' left out: no file here that this user cannot read\n", c.name);
            continue;
        }
        // Written anew for each case with a command that could run, so that falling back to it
        // would show as job ADD.
        site.inst.writeFile("quorva.INP", "\"JADD\"I5\"HH2\r\n");
        // The reason is added behind the text already there, so the expected status starts with
        // this "Error".
        g.StatusMessage = "Error";
        mdlInterface::SetCommandLine(c.line);
        ScriptedPrompter boxes;
        boxes.queue(ui::vbOK);
        EXPECT_FALSE(mdlInterface::GetInfo(true));
        EXPECT_TRUE(boxes.onlyText().contains("Procedure: BuildCommand")) << boxes.onlyText().toStdString();
        EXPECT_EQ(gi.CmdJob, "") << "the saved command does not run again";
        EXPECT_EQ(gi.CommandFile, "");
        EXPECT_EQ(g.StatusMessage, "Error - The command file " + c.file + c.why);
        EXPECT_EQ(saved(), "\"JADD\"I5\"HH2\r\n");
        EXPECT_EQ(mdlInterface::JobOfCommandFile(c.line), "");
    }
}

// The item Y goes before the DefaultPages setting, and that before "All". The settings are read
// again with each decode, so the change made in between counts at once. "XY keeps pages from an
// earlier command out of the result.
TEST(InterfaceCommand, PagesComeFromTheCommandOrTheDefaults)
{
    Site site;
    decode("\"XY\"JADD");
    EXPECT_EQ(gi.CmdPages, "All");
    site.setIni("Info", "DefaultPages", "1");
    site.setIni("Interface", "LastMessage", "REF-7");
    decode("\"XY\"JADD");
    EXPECT_EQ(gi.CmdPages, "1");
    EXPECT_EQ(gi.LastMessage, "REF-7");
    decode("\"XY\"JADD\"Y2-3");
    EXPECT_EQ(gi.CmdPages, "2-3");
}

// The two rules are not opposites. Zero needs the whole text to be a number, blanks aside: "0.0"
// counts and "0abc" does not. Above zero goes by the leading number, so "5x" counts. An empty
// text, "abc" and "-1" are neither.
TEST(InterfaceCommand, ImageNumberRules)
{
    const struct { const char* text; bool zero, above; } cases[] = {
        {"", false, false}, {"0", true, false}, {" 0 ", true, false}, {"0.0", true, false}, {"0abc", false, false},
        {"abc", false, false}, {"5", false, true}, {"5x", false, true}, {"-1", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mdlInterface::CountsAsZero(c.text), c.zero) << c.text;
        EXPECT_EQ(mdlInterface::GreaterThanZero(c.text), c.above) << c.text;
    }
}

// A document is placed by its newest entry. Document 1 has 5 January, document 3 has 4 January and
// document 2 has 3 January, which gives 1, 3, 2. Document 3 has two entries of the same day and
// still comes once; document 4 has another heat.
TEST(InterfaceCommand, TheSearchListsEachDocumentOnceNewestFirst)
{
    Site site;
    site.addDocument(1, "H1", "P1", " ", QDate(2014, 1, 1));
    site.addEntry(1, "H1", "P2", " ", QDate(2014, 1, 5));
    site.addDocument(2, "H1", "P3", " ", QDate(2014, 1, 3));
    site.addEntry(2, "H1", "P4", " ", QDate(2014, 1, 2));
    site.addDocument(3, "H1", "P5", " ", QDate(2014, 1, 4));
    site.addEntry(3, "H1", "P6", " ", QDate(2014, 1, 4));
    site.addDocument(4, "H2", "P1");
    decode("\"XY\"JPRINT\"HH1");
    EXPECT_EQ(gi.JobImageList, (QStringList{"1", "3", "2"}));
    EXPECT_EQ(gi.CurImageNum, "1");

    decode("\"XY\"JVIEW\"HH9");
    // A search that finds nothing leaves one entry, "0", and not an empty list.
    EXPECT_EQ(gi.JobImageList, QStringList{"0"});
    EXPECT_EQ(gi.CurImageNum, "0");

    decode("\"XY\"JFAX\"I3\"HH1");
    EXPECT_EQ(gi.JobImageList, QStringList{"3"}) << "an image number of 1 or more is used alone";
}

TEST(InterfaceCommand, AssumeWildSearchesByBeginningAndKeepsTheStar)
{
    Site site;
    site.addDocument(7, "12345", "P1");
    site.addDocument(8, "99123", "P1");
    site.setIni("Info", "AssumeWild", "True");
    // The number 0 counts as none given, so the heat is searched for. 123 becomes "123*", which
    // fits 12345 from its beginning; 99123 has the same digits at its end and is left out.
    decode("\"XY\"JPRINT\"H123\"I0");
    EXPECT_EQ(gi.JobImageList, QStringList{"7"});
    EXPECT_EQ(g.MsgHeat, "123*");
}

TEST(InterfaceCommand, WithoutSearchingTheListHoldsTheCommandsImageNumber)
{
    Site site;
    site.addDocument(7, "H1", "P1");
    site.setIni("Info", "DontCheckMissing", "True");
    decode("\"XY\"JPRINT\"HH1", false);
    // The command has no image number, so the list holds one empty text. The next call differs in
    // the argument alone and does search.
    EXPECT_EQ(gi.JobImageList, QStringList{""});
    decode("\"XY\"JPRINT\"HH1", true);
    EXPECT_EQ(gi.JobImageList, QStringList{"7"});
}

// The same command with a heat that is nowhere decodes without complaint; it is GetInfo that turns
// the missing document into a box and a false result, so that no job is run.
TEST(InterfaceCommand, GetInfoSaysWhenNoDocumentFitsTheRecord)
{
    Site site;
    mdlInterface::SetCommandLine("\"XY\"JVIEW\"HH9");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(mdlInterface::GetInfo(true));
    EXPECT_EQ(boxes.onlyText(), "No MTR's were found with this criteria");
    EXPECT_EQ(boxes.seen()[0].title, g.App.Title);
}

TEST(InterfaceCommand, BuildMessageKeepsWhatEveryMessageShares)
{
    Site site;
    decode("\"XY\"JFAX\"I1\"DSO1\"HH1\"GT1\"PP1\"SRef 9\"Q5");
    // Messages are parted by ";;". Heat, part and quantity agree in both and are written; the
    // order differs (SO1, SO2) and the tag is missing from the second. The reference comes from
    // the command's S item, not from the messages. The lines have an order of their own: part
    // stands before heat although the items come the other way round.
    const QString text = mdlInterface::BuildMessage("\"DSO1\"HH1\"GT1\"PP1\"Q5;;\"DSO2\"HH1\"PP1\"Q5");
    EXPECT_EQ(text, "Part: P1\rHeat: H1\rQuantity: 5\rReference: Ref 9\r\r");
    EXPECT_EQ(g.MsgOrder, "") << "differing orders empty the order for the rest of the run";
    EXPECT_EQ(g.MsgTag, "") << "a message without the tag empties it";

    // Decoding again restores the order and tag that the call above emptied. The company and the K
    // text are in the message but get no line in the result.
    decode("\"XY\"JFAX\"I1\"DSO1\"UCP\"NI1\"LL1\"PP1\"HH1\"EDesc\"Q5\"GT1\"CAcme\"Kfree\"SR");
    EXPECT_EQ(mdlInterface::BuildMessage("\"DSO1\"UCP\"NI1\"LL1\"PP1\"HH1\"EDesc\"Q5\"GT1\"CAcme\"Kfree"),
              "Sales Order #: SO1\rPurchase Order #: CP\rInvoice #: I1\rLine #: L1\rPart: P1\rHeat: H1\r"
              "Part Desc: Desc\rQuantity: 5\rTag: T1\rReference: R\r\r");
}

TEST(InterfaceCommand, AProgramNewerThanItsDataRunsNoJob)
{
    Site site;
    // Setting the value changes the copy in memory; UpdateOptions then has to store it, as the
    // check compares the program with its data.
    mdlDataAccess::dtvOptions.Version = "1.00.0000";
    mdlDataAccess::UpdateOptions(false, true);
    site.inst.writeFile("quorva.INP", "\"JADD\"I5\r\n");
    mdlInterface::SetCommandLine("\"XY\"JPATH\"I5");
    ScriptedPrompter boxes;
    boxes.queue(ui::vbOK);
    EXPECT_FALSE(mdlInterface::GetInfo(true));
    EXPECT_EQ(boxes.onlyText(), "This program has a later revision than the database\rRun Quorva to update!");
    EXPECT_EQ(boxes.seen()[0].title, "Invalid Revision");
    EXPECT_EQ(boxes.seen()[0].style, ui::vbCritical);
    EXPECT_EQ(gi.CmdJob, "") << "nothing was decoded";
    // The check comes before decoding, so even a command with "XY leaves the saved one as it was.
    EXPECT_EQ(saved(), "\"JADD\"I5\r\n");
}

// A heat sent longer than its column was stored cut by ADD. Sent whole it finds the document (it
// is cut as ADD cut it); sent as a pattern whose text before the "*" alone fills the column, it
// finds the document as the Find window finds it from the same pattern. A heat whose cut falls on
// a blank (stored with a blank as its last letter) is found from the heat sent whole.
TEST(InterfaceCommand, AHeatPatternSentLongerThanItsColumnFindsTheDocumentStoredCut)
{
    Site site;
    mdlDataAccess::GetInfoFieldLengths();
    // 57 letters in all: "HEAT-", fifty sevens and "-B". The first 50 are stored, that is "HEAT-"
    // and 45 sevens.
    const QString heat = "HEAT-" + QString(50, '7') + "-B";
    site.addDocument(7, heat, "P1");
    ASSERT_EQ(site.rows("SELECT [Heat #] FROM [Info]").value(0).value(0).toString(), heat.left(50));
    site.addDocument(8, QString(49, 'A') + " BCD", "P1");   // stored with a blank as its last letter
    // The pattern has 53 letters before its star, three more than the column holds. Compared
    // uncut, it could not fit the 50 stored letters.
    for (const QString& sent : {heat, heat.left(53) + "*"}) {
        SCOPED_TRACE(sent.toStdString());
        decode("\"XY\"JPRINT\"H" + sent + "\"I0");
        EXPECT_EQ(gi.JobImageList, QStringList{"7"});
    }
    decode("\"XY\"JPRINT\"H" + QString(49, 'A') + " BCD\"I0");
    EXPECT_EQ(gi.JobImageList, QStringList{"8"}) << "a cut that falls on a blank";
}

// A heat pattern of "?" sent longer than its column finds the document stored cut; the message
// shows the heat as sent, not as it was compared.
TEST(InterfaceCommand, AQuestionMarkHeatSentLongerThanItsColumnFindsTheDocumentAndShowsAsSent)
{
    Site site;
    mdlDataAccess::GetInfoFieldLengths();
    const QString heat = "HEAT-" + QString(50, '7') + "-B";
    site.addDocument(7, heat, "P1");
    // The "?" stands where the stored heat has its "-", and the length is again 57, so the pattern
    // too has to be cut to 50 before it can fit.
    const QString sent = "HEAT?" + QString(50, '7') + "-B";
    decode("\"XY\"JPRINT\"H" + sent + "\"I0");
    EXPECT_EQ(gi.JobImageList, QStringList{"7"});
    EXPECT_EQ(g.MsgHeat, sent);
}
