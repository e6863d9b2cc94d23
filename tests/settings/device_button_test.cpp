// The scanning device's "..." button with SANE's test device: a double click, or a second click
// while the device search runs, makes one search and one chooser.

#include "tests/settings/info_fixture.h"
#include "tests/support/sane_test_device.h"
#include "tests/support/second_press.h"
#include "platform/scan/scan_source.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

// Answers every source chooser that shows with the line `choice`, counting them.
class ChooserAnswerer {
public:
    explicit ChooserAnswerer(QString choice) : m_choice(std::move(choice))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    int shown = 0;

private:
    void poll()
    {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || d->objectName() != "dlgSelectSource" || !d->isVisible() || d->property("answered").toBool())
            return;
        d->setProperty("answered", true);
        ++shown;
        auto* list = d->findChild<QListWidget*>("lstSources");
        const QList<QListWidgetItem*> found = list->findItems(m_choice, Qt::MatchExactly);
        if (!found.isEmpty())
            list->setCurrentItem(found[0]);
        QTimer::singleShot(0, d, &QDialog::accept);
    }
    QString m_choice;
    QTimer m_timer;
};

} // namespace

TEST_F(InfoTest, TheDeviceButtonSearchesOnceWhateverTheSecondPress)
{
    if (!useSaneTestDevice())
        GTEST_SKIP() << "SANE's test backend (libsane1) is not installed";
    scan::setScannerFactory({});   // the real scanner layer, not the fixture's scripted source
    setIni("Info", "Device", "test:0");
    frmInfo* f = openInfo();
    for (int i = 0; i < f->sstMain->count(); ++i)   // the Scanning tab, clicked
        if (f->sstMain->widget(i)->isAncestorOf(f->cmdDevice))
            QTest::mouseClick(f->sstMain->tabBar(), Qt::LeftButton, {}, f->sstMain->tabBar()->tabRect(i).center());
    ASSERT_TRUE(f->cmdDevice->isVisible());
    for (SecondPress second : {SecondPress::DoubleClick, SecondPress::Click}) {
        SCOPED_TRACE(describe(second));
        f->txtDevice->setText("test:0");
        ChooserAnswerer chooser("test:1");
        clickWithSecondPress(f->cmdDevice, second);
        QTest::qWait(100);   // a press that came after the search would run now
        EXPECT_EQ(chooser.shown, 1);
        EXPECT_EQ(f->txtDevice->text(), "test:1");
    }
    // The button works again once the search is over.
    f->txtDevice->setText("test:0");
    ChooserAnswerer chooser("test:1");
    QTest::mouseClick(f->cmdDevice, Qt::LeftButton);
    EXPECT_EQ(chooser.shown, 1);
    EXPECT_EQ(f->txtDevice->text(), "test:1");
}
