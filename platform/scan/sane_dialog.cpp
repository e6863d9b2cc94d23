// The scanner's own settings dialog for SANE devices, built from the options the device offers.
#include "platform/scan/sane_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>

namespace scan {

// Builds a modal form with one editor per option, in list order, and writes the answers back into
// the same list once the user accepts. Editors and options are matched by index alone, so the list
// has to keep its size and order while the dialog is up. On cancel it returns before the
// write-back, leaving the options as they came in.
bool showSourceDialog(const QString& deviceName, QList<DialogOption>& options)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("dlgScanner");
    dialog.setWindowTitle(deviceName);
    auto* form = new QFormLayout(&dialog);
    QList<QWidget*> editors;
    for (const DialogOption& o : options) {
        if (o.kind == DialogOption::Choice) {
            auto* box = new QComboBox(&dialog);
            box->setObjectName(QString::fromLatin1(o.name));
            box->addItems(o.choices);
            box->setCurrentText(o.current);
            form->addRow(o.title, box);
            editors << box;
        } else {
            auto* spin = new QDoubleSpinBox(&dialog);
            spin->setObjectName(QString::fromLatin1(o.name));
            spin->setDecimals(0);
            // The range goes in before the value because the box cuts a value to its range: 300
            // would shrink to the default maximum of about 100.
            spin->setRange(o.min, o.max);
            spin->setValue(o.value);
            form->addRow(o.title, spin);
            editors << spin;
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    for (int i = 0; i < options.size(); ++i) {
        DialogOption& o = options[i];
        if (auto* box = qobject_cast<QComboBox*>(editors[i])) {
            // Compared before the overwrite, while the old value is still there; a choice changed
            // and changed back counts as unchanged.
            o.changed = box->currentText() != o.current;
            o.current = box->currentText();
        } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editors[i])) {
            o.changed = spin->value() != o.value;
            o.value = spin->value();
        }
    }
    return true;
}

} // namespace scan
