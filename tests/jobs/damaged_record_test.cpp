// Every job of the job programs meets every way a stored document can be damaged: a record of three
// documents whose middle one is damaged or being deleted faxes, mails and prints nothing, the
// status names the document, and the program ends with 1; the same record sound goes whole, and
// so does a record whose middle document is sound in a form a stricter reader would refuse. VIEW
// shows one document, so it is asked for the damaged one and names it in a box.

#include "tests/database/held_delete.h"
#include "tests/jobs/jobs_fixture.h"
#include "tests/jobs/program_watch.h"
#include "tests/output/mail_support.h"
#include "tests/support/damaged_documents.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cctype>
#include <optional>

using damaged::Fault;

namespace {

// The rows' damage: a maker's fault, another process deleting the document, or none; the record's
// documents are of the kind the maker damages (a sound record: grey TIFFs or JPEG PDFs).
struct Damage {
    std::optional<Fault> fault;
    bool beingDeleted = false;
    Fault kind = Fault::GreyLzwStripCut;
    bool twin = false;   // the sound document a decoder's fault is made in
    std::string name() const
    {
        if (beingDeleted)
            return "being deleted";
        if (twin)
            return std::string("sound twin of ") + damaged::kindOf(kind).name;
        return fault ? damaged::kindOf(*fault).name : std::string("sound ") + damaged::kindOf(kind).extension;
    }
    // Nothing in the record is damaged: every job sends it whole.
    bool sound() const { return !beingDeleted && (!fault || damaged::kindOf(*fault).sound); }
};

QList<Damage> damages()
{
    QList<Damage> all;
    for (const damaged::Kind& kind : damaged::kinds())
        all.append(Damage{kind.fault, false, kind.fault});
    all.append(Damage{std::nullopt, true});
    all.append(Damage{});
    all.append(Damage{std::nullopt, false, Fault::PdfJpegRandom});
    for (Fault twin : damaged::decoderTwins())
        all.append(Damage{std::nullopt, false, twin, true});
    return all;
}

enum class Attach { Original, PdfCopy };

struct Job {
    const char* program;   // "qvaipf" or "rorizu"
    const char* job;
    Attach attach = Attach::Original;
};

const Job kJobs[] = {
    {"qvaipf", "FAX"},   {"qvaipf", "EMAIL"}, {"qvaipf", "EMAIL", Attach::PdfCopy}, {"qvaipf", "PRINT"},
    {"rorizu", "FAX"},   {"rorizu", "EMAIL"}, {"rorizu", "EMAIL", Attach::PdfCopy}, {"rorizu", "PRINT"},
    {"rorizu", "VIEW"},
};

// The largest file in the site's temporary folder.
qint64 largestTemporaryFile(const JobSite& site)
{
    qint64 largest = 0;
    for (QDirIterator it(site.temp, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        largest = std::max(largest, QFileInfo(it.next()).size());
    return largest;
}

class DamagedRecord : public MailJobTest, public ::testing::WithParamInterface<int> {
protected:
    // Images first, first + 1 and first + 2 of heat `heat`, dated so that the middle one is the
    // second of the record either way round; documents of the damage's kind, the middle one damaged.
    // Their file names.
    QStringList addRecord(const QString& heat, qint32 first)
    {
        const Damage& d = damage();
        const Fault kind = d.kind;
        const bool pdf = QString(damaged::kindOf(kind).extension) == "PDF";
        QStringList names;
        for (qint32 i = 0; i < 3; ++i) {
            const qint32 image = first + i;
            site.addDocument(image, heat, "P1", " ", QDate(2014, 1, 1 + i));
            if (pdf) {
                site.exec("UPDATE [Images] SET [Type] = 'P' WHERE [Image #] = ?", {image});
                QFile::remove(site.data + damaged::storedName(image, Fault::Text));
            }
            const QString name = damaged::storedName(image, kind);
            QString error;
            const bool written = i == 1 && d.fault ? damaged::write(kind, site.data + name, &error)
                                                   : damaged::writeSound(kind, site.data + name, &error);
            EXPECT_TRUE(written) << error.toStdString();
            names << name;
        }
        return names;
    }
    const Damage& damage() const
    {
        static const QList<Damage> all = damages();
        return all[GetParam()];
    }
};

TEST_P(DamagedRecord, NoJobSendsPrintsOrShowsPartOfIt)
{
    const Damage& d = damage();
    const QString printer = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    site.setIni("Info", "ServerPrinter", printer);   // qvaipf's
    site.setIni("Info", "Printer", printer);         // rorizu's
    qint32 first = 101;
    for (const Job& job : kJobs) {
        // A file whose pages are whole and lie before a 3 GB hole faxes and is viewed whole (only
        // its pages are read); as an attachment it is over the size limit, and it is larger than
        // a print copy may be.
        const bool sparse = d.fault == Fault::Sparse3GB;
        const bool whole = d.sound()
            || (sparse && !(QString(job.job) == "EMAIL" && job.attach == Attach::Original) && QString(job.job) != "PRINT");
        const QString what = QString("%1 %2%3").arg(job.program, job.job, job.attach == Attach::PdfCopy ? " (PDF copy)" : "");
        SCOPED_TRACE(what.toStdString());
        const QString jobName = job.job;
        if (jobName == "PRINT" && printer.isEmpty()) {
            ADD_FAILURE() << "no print queue: start it with tools/services (QUORVA_TEST_PRINTER)";
            continue;
        }
        const QString heat = QString("H%1").arg(first);
        const QStringList names = addRecord(heat, first);
        const qint32 middle = first + 1;
        first += 10;
        // By its file or its number, and why: more than the name.
        const auto namesTheDocument = [&](const QString& said) {
            return (said.contains(names[1]) || said.contains(QString("image %1").arg(middle))) && said.size() > 40;
        };
        std::unique_ptr<HeldDelete> deletion;
        if (d.beingDeleted) {
            deletion = std::make_unique<HeldDelete>(middle);
            ASSERT_TRUE(deletion->held());
        }
        site.setIni("Info", "PDF", job.attach == Attach::PdfCopy ? "True" : "");
        site.setIni("Interface", "Job", "from an earlier run");
        site.clearFaxes();
        const QString reference = jobName == "PRINT" ? uniqueReference("Damaged") : uniqueSubject("Damaged");
        QStringList lines{"Job=" + jobName, "Message=" + reference, "ToFaxNo=555-1234", "EmailToAddress=buyer@example.test"};
        lines << (jobName == "VIEW" ? QString("ImgNum=%1").arg(middle) : "Heat=" + heat);
        const QString command = site.commandFile("job.cmd", lines);
        PrintWatch watch;
        if (!printer.isEmpty())
            watch = PrintWatch(printer, qEnvironmentVariable("QUORVA_TEST_PDF_OUT"));

        if (jobName == "VIEW") {
            // Until its first box, or a while without one when the page it opens on is sound: a damaged
            // page 2 is said when it is turned to (the viewer's own test turns the pages).
            const bool pageOneSound = whole || sparse || (d.fault && damaged::kindOf(*d.fault).laterPage);
            const Viewed viewed = viewUntilTheFirstBox(site, command, pageOneSound ? 8'000 : 60'000);
            if (pageOneSound) {
                EXPECT_TRUE(viewed.boxes.isEmpty()) << viewed.err.toStdString();
            } else {
                ASSERT_FALSE(viewed.boxes.isEmpty()) << viewed.err.toStdString();
                // The viewer's box names the page of the document on screen.
                static const QRegularExpression page("[Pp]age \\d+ (is damaged|could not be drawn)");
                EXPECT_TRUE(namesTheDocument(viewed.boxes[0]) || viewed.boxes[0].contains(page)) << viewed.boxes[0].toStdString();
            }
        } else {
            const ProgramRun run = QString(job.program) == "qvaipf" ? site.run({command}) : RunRorizu(site, {command});
            const QString status = site.ini("Interface", "Job");
            EXPECT_FALSE(run.crashed) << run.err.toStdString();
            const QList<Received> mailed = receivedWith(maildir, reference);
            const QList<FaxJobSeen> faxed = site.faxes();
            QStringList titles{"Cover Sheet " + reference};
            titles += names;
            const QStringList printed = printer.isEmpty() ? QStringList() : watch.submitted(titles);
            if (whole) {
                EXPECT_EQ(status, "OK") << run.err.toStdString();
                EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
                if (jobName == "FAX") {
                    ASSERT_EQ(faxed.size(), 1);
                    EXPECT_EQ(faxed[0].pages, 3 * damaged::kindOf(d.kind).soundPages);
                } else if (jobName == "EMAIL") {
                    ASSERT_EQ(mailed.size(), 1);
                    EXPECT_EQ(mailed[0].attachmentOrder.size(), 3);
                } else {
                    // The cover sheet's job carries the first page of the newest (the third) document.
                    for (const QString& title : {titles[0], names[0], names[1]})
                        EXPECT_FALSE(printed.filter(title).isEmpty()) << printed.join(", ").toStdString();
                }
            } else {
                EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
                EXPECT_TRUE(namesTheDocument(status)) << status.toStdString();
                EXPECT_TRUE(status.contains(jobName == "PRINT" ? "nothing was printed" : "nothing was sent")) << status.toStdString();
                EXPECT_TRUE(faxed.isEmpty());
                EXPECT_TRUE(mailed.isEmpty());
                EXPECT_EQ(printed, QStringList());
                EXPECT_EQ(site.ini("Interface", "EmailFiles"), "") << "nothing of the record was queued";
            }
        }
        // The 3 GB document was neither copied nor read whole.
        EXPECT_LT(largestTemporaryFile(site), 16 << 20) << "bytes of a file in the temporary folder";
        if (deletion)
            EXPECT_TRUE(deletion->commit());
        site.clearFaxes();
    }
}

INSTANTIATE_TEST_SUITE_P(MailJobTest, DamagedRecord, ::testing::Range(0, int(damages().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name;
                             for (char c : damages()[info.param].name())
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

} // namespace
