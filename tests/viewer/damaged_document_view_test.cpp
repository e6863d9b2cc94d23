// The viewer on a stored document damaged each way a site meets it: every page it shows is a page
// of the document, never a blank or black one in place of what could not be read, and what it
// cannot show it says, naming the document or its page and why. The sound twin shows every page without a box.

#include "tests/support/damaged_documents.h"
#include "tests/support/scripted_prompter.h"
#include "tests/viewer/viewer_fixture.h"
#include "platform/image/image_view.h"

#include <QFile>
#include <QPointer>

#include <optional>

using damaged::Fault;

namespace {

// One colour over the whole page (sampled on a grid): what a page that was not read looks like.
bool blank(const QImage& page)
{
    if (page.isNull())
        return true;
    const QRgb first = page.pixel(0, 0);
    for (int y = 0; y < page.height(); y += std::max(1, page.height() / 64))
        for (int x = 0; x < page.width(); x += std::max(1, page.width() / 64))
            if (page.pixel(x, y) != first)
                return false;
    return true;
}

} // namespace

TEST_F(ViewerTest, ADamagedDocumentShowsNoBlankPageAndIsNamedWithWhy)
{
    struct Case {
        std::optional<Fault> fault;
        Fault kind;
    };
    QList<Case> cases;
    for (const damaged::Kind& kind : damaged::kinds())
        cases.append(Case{kind.fault, kind.fault});
    cases.append(Case{std::nullopt, Fault::GreyLzwStripCut});
    cases.append(Case{std::nullopt, Fault::PdfJpegRandom});
    for (Fault twin : damaged::decoderTwins())
        cases.append(Case{std::nullopt, twin});
    qint32 image = 100;
    for (const Case& c : cases) {
        ++image;
        const std::string name = c.fault ? damaged::kindOf(*c.fault).name : std::string("sound, as ") + damaged::kindOf(c.kind).name;
        SCOPED_TRACE(name);
        const QString file = damaged::storedName(image, c.kind);
        const QString path = m_inst.path("data/" + file);
        QString error;
        ASSERT_TRUE(c.fault ? damaged::write(*c.fault, path, &error) : damaged::writeSound(c.kind, path, &error))
            << error.toStdString();
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        QPointer<frmView> v = openViewer(path, image);
        // Every page it offers, each shown as a page of the document.
        QStringList blankPages, shown;
        for (int page = 1; v && page <= v->PageCount; ++page) {
            if (page > 1)
                v->SetPage(page);
            settle();
            if (v)
                shown << QString::number(v->CurPage);
            if (v && v->CurPage == page && blank(v->imcMain->image()))
                blankPages << QString::number(page);
        }
        QStringList said;
        for (const ui::Box& box : boxes.seen())
            said << box.text;
        EXPECT_EQ(blankPages, QStringList()) << "pages shown blank; said: " << said.join(" | ").toStdString();
        // Pages whole at the start of a file with a hole after them are a sound document to view:
        // only its pages are read.
        if (!c.fault || *c.fault == Fault::Sparse3GB || damaged::kindOf(*c.fault).sound) {
            EXPECT_EQ(said, QStringList());
            ASSERT_TRUE(v);
            EXPECT_EQ(v->PageCount, damaged::kindOf(c.kind).soundPages);
        } else {
            // Each box names the document and why it cannot be read whole, as the jobs say it,
            // never with a run-time error number.
            const QString all = said.join(" | ");
            EXPECT_FALSE(said.isEmpty()) << "pages shown: " << shown.join(", ").toStdString();
            const QString named = QString("Document %1 (image number %2) cannot be read whole: ").arg(path).arg(image);
            for (const QString& box : said) {
                EXPECT_TRUE(box.startsWith(named)) << box.toStdString();
                EXPECT_FALSE(box.contains("Error Number")) << box.toStdString();
            }
        }
        if (v)
            v->close();
        settle();
        QFile::remove(path);   // the sparse file goes at once
    }
}
