/*
 * Builds a modal form with a printer list and a bin list, runs it, and turns an accepted form back
 * into a PrinterChoice. The bin list follows the printer list: it is filled once for the preset
 * printer, then refilled by a signal whenever the printer changes. A bin is passed around as its
 * row number, so row 0 has to stay the printer's own bin.
 */
#include "platform/ui/printer_setup.h"
#include "platform/ui/printer.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {
namespace {

void fillBins(QComboBox* bins, const QString& printer, int chosen)
{
    bins->clear();
    bins->addItem("Printer's own paper bin");
    bins->addItems(inputSlots(printer));
    // With two slots the list has three rows, so a chosen 2 is kept while 3 or -1 falls back to
    // row 0.
    bins->setCurrentIndex(chosen >= 0 && chosen < bins->count() ? chosen : 0);
}

} // namespace

std::optional<PrinterChoice> showPrinterSetup(QWidget* parent, const QString& title, const PrinterChoice& initial)
{
    QDialog d(parent);
    d.setObjectName("dlgPrinterSetup");
    d.setWindowTitle(title);
    auto* cboPrinter = new QComboBox(&d);
    cboPrinter->setObjectName("cboPrinter");
    auto* cboBin = new QComboBox(&d);
    cboBin->setObjectName("cboBin");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    buttons->setObjectName("buttons");

    auto* form = new QFormLayout;
    form->addRow("&Printer:", cboPrinter);
    form->addRow("Paper &bin:", cboBin);
    auto* layout = new QVBoxLayout(&d);
    layout->addLayout(form);
    layout->addWidget(buttons);

    cboPrinter->addItems(installedPrinters());
    cboPrinter->setCurrentIndex(std::max(0, cboPrinter->findText(initial.printer)));
    // A bin number counts one printer's slots, so the preset bin is used only if the preset
    // printer was found.
    fillBins(cboBin, cboPrinter->currentText(), cboPrinter->currentText() == initial.printer ? initial.bin : 0);
    // another printer starts on its own bin
    QObject::connect(cboPrinter, &QComboBox::currentTextChanged, &d,
                     [cboBin](const QString& printer) { fillBins(cboBin, printer, 0); });
    buttons->button(QDialogButtonBox::Ok)->setEnabled(cboPrinter->count() > 0);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);

    if (d.exec() != QDialog::Accepted || cboPrinter->currentText().isEmpty())
        return std::nullopt;
    PrinterChoice c = initial;
    c.printer = cboPrinter->currentText();
    c.bin = std::max(0, cboBin->currentIndex());
    return c;
}

} // namespace ui
