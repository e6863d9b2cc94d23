// A workstation whose settings file the user may not change (an administrator set it read-only):
// the windows keep working without a word about the sizes they could not save.

#include "tests/find/find_fixture.h"
#include "tests/support/scripted_prompter.h"
#include "find/frm_find.h"
#include "common/process_state.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

class ReadOnlySettings : public FindTest {};
QUORVA_BOTH_ENGINES(ReadOnlySettings);

// The Find window is moved and closed with its End button: the window's place is not saved, the
// file stays as it was, and no box is shown (the window sizes are no job's result).
TEST_P(ReadOnlySettings, ClosingAWindowShowsNoBoxAboutItsSize)
{
    const QByteArray before = "[Info]\r\nDataDir=/data\r\n";
    const QString path = m_inst.writeFile("Quorva.ini", before);
    frmFind* f = openFind();
    QApplication::setActiveWindow(f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    f->move(f->pos() + QPoint(40, 30));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    {
        ScriptedPrompter boxes;
        boxes.allowDefaults();
        QTest::mouseClick(f->cmdEnd, Qt::LeftButton);
        QTest::qWait(50);
        EXPECT_TRUE(boxes.seen().isEmpty()) << boxes.seen().size() << " boxes, the first: "
                                            << (boxes.seen().isEmpty() ? std::string() : boxes.seen()[0].text.toStdString());
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(Installation::readFile(path), before);
}
