// The prompters: boxes answered without a user, and the printer set-up dialog of the programs.

#include "common/printers.h"
#include "common/process_state.h"
#include "platform/ui/answering_prompter.h"
#include "platform/ui/printer.h"
#include "tests/support/scripted_prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace ui;

namespace {

// Installs a prompter for the lifetime of the object.
struct Installed {
    Prompter* previous;
    explicit Installed(Prompter& p) : previous(setPrompter(&p)) {}
    ~Installed() { setPrompter(previous); }
};

} // namespace

TEST(AnsweringPrompter, ABoxAskedAgainWithoutAUserIsAnsweredWithItsEndingButton)
{
    struct {
        int style;
        int first, again;
    } cases[] = {
        {vbCritical | vbRetryCancel, vbRetry, vbCancel},
        {vbAbortRetryIgnore | vbDefaultButton2, vbRetry, vbAbort},
        {vbYesNo, vbYes, vbNo},
        {vbYesNoCancel | vbDefaultButton2, vbNo, vbCancel},
        {vbOKCancel, vbOK, vbCancel},
        {vbOKOnly, vbOK, vbOK},
    };
    for (const auto& c : cases) {
        AnsweringPrompter p({}, AnsweringPrompter::KeepSeen::No);
        Installed in(p);
        EXPECT_EQ(MsgBox("Server not found", c.style, "Quorva"), c.first) << c.style;
        EXPECT_EQ(MsgBox("Another question", c.style, "Quorva"), c.first) << c.style;
        EXPECT_EQ(MsgBox("Server not found", c.style, "Quorva"), c.again) << c.style;   // another box came between
        EXPECT_EQ(MsgBox("Server not found", c.style, "Quorva"), c.again) << c.style;
        EXPECT_EQ(MsgBox("Server not found", c.style, "Other title"), c.first) << c.style;
    }

    // an input box keeps its default text once, then is cancelled
    AnsweringPrompter p;
    Installed in(p);
    EXPECT_EQ(InputBox("Name?", "Quorva", "Smith"), QString("Smith"));
    EXPECT_EQ(InputBox("Name?", "Quorva", "Smith"), std::nullopt);

    // scripted answers are taken as they come; the rule holds once the script has run out
    p.clear();
    p.queue(vbRetry);
    p.queue(vbRetry);
    for (int expected : {vbRetry, vbRetry, vbRetry, vbCancel})
        EXPECT_EQ(MsgBox("Retry?", vbRetryCancel, "Quorva"), expected);
}

TEST(AnsweringPrompter, ARetryLoopWithNobodyToAnswerEndsAndNothingIsKept)
{
    QStringList lines;
    AnsweringPrompter p([&](const QString& line) { lines << line; }, AnsweringPrompter::KeepSeen::No);
    Installed in(p);
    int asked = 0;
    while (++asked < 1000 && MsgBox("The server settings file is not found!", vbCritical | vbRetryCancel, "Quorva") == vbRetry) {
    }
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(p.seen().isEmpty());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "MsgBox [Quorva] The server settings file is not found! (Retry Cancel)");
    EXPECT_EQ(lines[2], "  asked again with nobody to answer it: ended");

    // far more different boxes than it remembers: the first is then new again
    for (int i = 0; i < 100; ++i)
        MsgBox(QString("Box %1").arg(i), vbRetryCancel, "Quorva");
    EXPECT_EQ(MsgBox("The server settings file is not found!", vbCritical | vbRetryCancel, "Quorva"), vbRetry);
    EXPECT_TRUE(p.seen().isEmpty());
}

namespace {

struct PrinterSetupDialog : ::testing::Test {
    QString p1 = qEnvironmentVariable("QUORVA_TEST_PRINTER");
    QString p2 = qEnvironmentVariable("QUORVA_TEST_PRINTER2");
    void SetUp() override
    {
        if (p1.isEmpty() || p2.isEmpty())
            GTEST_SKIP() << "no print queues: start them with tools/services (QUORVA_TEST_PRINTER, QUORVA_TEST_PRINTER2)";
        ASSERT_EQ(inputSlots(p2).join(",").toStdString(), "Tray1,Tray2") << "tools/services gives the second queue two bins";
        ASSERT_TRUE(selectPrinter(p1));
    }

    // Runs `answer` on the dialog as soon as it is shown; a dialog it leaves open is cancelled.
    static void whenShown(std::function<void(QDialog*)> answer)
    {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, answer] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                timer->stop();
                timer->deleteLater();
                answer(d);
                if (d->isVisible())
                    d->reject();
            }
        });
        timer->start(10);
    }
};

} // namespace

TEST_F(PrinterSetupDialog, SetUpOffersPrinterAndBinAndTheChoiceBecomesCurrent)
{
    Installed in(dialogPrompter());
    qint16 from = 7, to = 7, copies = 7;
    QString shownPrinter, okText, title;
    whenShown([&](QDialog* d) {
        title = d->windowTitle();
        auto* printer = d->findChild<QComboBox*>("cboPrinter");
        auto* bin = d->findChild<QComboBox*>("cboBin");
        auto* buttons = d->findChild<QDialogButtonBox*>("buttons");
        ASSERT_TRUE(printer && bin && buttons);
        shownPrinter = printer->currentText();
        okText = buttons->button(QDialogButtonBox::Ok)->text();
        EXPECT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
        printer->setCurrentText(p2);
        EXPECT_EQ(bin->count(), 3);   // the printer's own bin, Tray1, Tray2
        bin->setCurrentIndex(2);
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(mdlCommon::GetPrinter(nullptr, 0, from, to, copies));
    EXPECT_EQ(title.toStdString(), "Print Setup");
    EXPECT_EQ(shownPrinter.toStdString(), p1.toStdString());
    EXPECT_EQ(okText.remove('&').toStdString(), "OK");
    EXPECT_EQ(currentPrinterName().toStdString(), p2.toStdString());
    EXPECT_EQ(currentPaperBin(), 2);

    // opened again: preset to the current printer and bin; Cancel changes nothing
    int shownBin = -1;
    whenShown([&](QDialog* d) {
        shownPrinter = d->findChild<QComboBox*>("cboPrinter")->currentText();
        shownBin = d->findChild<QComboBox*>("cboBin")->currentIndex();
        d->findChild<QComboBox*>("cboPrinter")->setCurrentText(p1);
        d->reject();
    });
    EXPECT_FALSE(mdlCommon::GetPrinter(nullptr, 0, from, to, copies));
    EXPECT_EQ(shownPrinter.toStdString(), p2.toStdString());
    EXPECT_EQ(shownBin, 2);
    EXPECT_EQ(currentPrinterName().toStdString(), p2.toStdString());
    EXPECT_EQ(currentPaperBin(), 2);
}

TEST_F(PrinterSetupDialog, ThePrintDialogsPaperSourceIsTheBin)
{
    // the print dialog leaves the printer's chosen options on its print engine, as CUPS options
    const auto cupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
    QPrinter printer(QPrinterInfo::printerInfo(p2));
    struct {
        QStringList options;
        int bin;
    } cases[] = {
        {{"InputSlot", "Tray2"}, 2},
        {{"Duplex", "None", "InputSlot", "Tray1"}, 1},
        {{"InputSlot", "NoSuchTray"}, 5},
        {{}, 5},
    };
    for (const auto& c : cases) {
        printer.printEngine()->setProperty(cupsOptions, c.options);
        EXPECT_EQ(chosenPaperBin(printer, 5), c.bin) << c.options.join(' ').toStdString();
    }
}

// A box with a short text is still wide enough for the desktop to show its title.
TEST(MessageBoxes, AShortTextLeavesRoomForTheTitle)
{
    Installed in(dialogPrompter());
    int width = 0, titleWidth = 0;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            width = d->width();
            QFont bold = d->font();
            bold.setBold(true);
            titleWidth = QFontMetrics(bold).horizontalAdvance(d->windowTitle());
            d->accept();
        }
    });
    timer->start(10);
    Box box;
    box.title = "Quorva";
    box.text = "Done";
    dialogPrompter().message(box);
    // the title beside a caption's icon and three buttons
    EXPECT_GE(width, titleWidth + 4 * QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
}
