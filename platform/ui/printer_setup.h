#pragma once
// The printer set-up dialog: a printer and its paper bin, confirmed with OK.

#include "platform/ui/prompter.h"

class QWidget;

namespace ui {

// Shows the set-up dialog over `parent`, preset to `initial`'s printer and bin. The printers are
// the installed ones; the bins are "the printer's own" (0) and the printer's paper sources in
// order (1, 2, ...). OK gives `initial` with the chosen printer and bin; Cancel gives nothing.
std::optional<PrinterChoice> showPrinterSetup(QWidget* parent, const QString& title, const PrinterChoice& initial);

} // namespace ui
