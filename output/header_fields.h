#pragma once
// The header-value rows that the print, fax and e-mail dialogs and the many-document chooser
// show while header lines are added to output copies (AddMessageOn): order, customer P/O,
// invoice, line, part description, quantity, heat and tag, and on the print windows the
// to-company row above them. The controls are children of the window under the names the
// message routines read them by (mdlCommon::SetMessageFields), each box with its tool tip.
// The window places them; they are made label before box, top row first, so that they take
// their place in the window's tab order where the window makes them.
//
//   headerFields(this, output::HeaderFields::WithToCompany)   // in the window's member list

#include <vector>

class QLabel;
class QLineEdit;
class QWidget;

namespace output {

struct HeaderFields {
    enum ToCompany { WithoutToCompany, WithToCompany };

    // `partDescLabel` names the part-description label (the e-mail dialog's has a longer name).
    HeaderFields(QWidget* form, ToCompany toCompany, const char* partDescLabel = "lblPartDesc");

    QLabel* const lblComp;      // null without the to-company row
    QLineEdit* const txtComp;   // null without the to-company row
    QLabel* const lblOrder;
    QLineEdit* const txtOrder;
    QLabel* const lblCustPO;
    QLineEdit* const txtCustPO;
    QLabel* const lblInvoice;
    QLineEdit* const txtInvoice;
    QLabel* const lblLineNum;
    QLineEdit* const txtLineNum;
    QLabel* const lblPartDesc;
    QLineEdit* const txtPartDesc;
    QLabel* const lblQuantity;
    QLineEdit* const txtQuantity;
    QLabel* const lblHeat;
    QLineEdit* const txtHeat;
    QLabel* const lblTag;
    QLineEdit* const txtTag;

    struct Row {
        QLabel* label;
        QLineEdit* box;
    };
    // The rows there are, from the top.
    std::vector<Row> Rows() const;
    // Hides every row.
    void Hide() const;
    // Hides every row and disables the boxes (Tab and the checks then pass them by).
    void HideAndDisable() const;
};

} // namespace output
