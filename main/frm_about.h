#pragma once
// The About box of Quorva: the product, its copyright and the versions of the programs and of the
// libraries the system runs on, as found on this workstation.

#include <QLabel>
#include <QTableWidget>
#include <QWidget>

class frmAbout : public QWidget {
    Q_OBJECT
public:
    // The one About box, created on first use.
    static frmAbout* instance();

    QLabel* const Picture1;
    QLabel* const lblHead;
    QTableWidget* const grdVersion;
    QLabel* const lblCopyright;

    // One row of the version grid.
    struct Component {
        QString name;
        QString package;   // the system package it comes in; "" for this system's own programs
    };
    static QList<Component> Components();

private:
    explicit frmAbout(QWidget* parent = nullptr);
    void Form_Load();
    void fitColumns();
    void fitCopyright();
    void changeEvent(QEvent* e) override;
    // The box takes the focus as it opens, so that its keys are its own.
    void showEvent(QShowEvent* e) override;
    // Escape closes the box.
    void keyPressEvent(QKeyEvent* e) override;
};

namespace mdlQuorva {
// Registers the main program's own windows by name.
void RegisterForms();
} // namespace mdlQuorva
