#pragma once
// The header-value rows that the print, fax and e-mail dialogs and the many-document chooser
// show while header lines are added to output copies (AddMessageOn): to company, order, customer
// P/O, invoice, line, part description, quantity, heat and tag. The controls are children of the
// window under the names the message routines read them by (mdlCommon::SetMessageFields), each
// box with its tool tip; they start empty, as every job starts with empty header values.
//
// A window takes the rows as its second base, after its Qt base, so that they are members of the
// window under their own names. They are made first, label before box, top row first; a window
// whose tab order puts other controls first moves them into their place (TabHeaderRowsAfter).
//
//   class frmPrint : public QDialog, public output::HeaderFields { ... };
//   frmPrint::frmPrint(...) : QDialog(...), HeaderFields(this, HeaderFields::CompanyAtTop) ...
//   if (!OfferHeaderRows()) ...   // at load: hidden without header lines; close up their place

#include <vector>

class QLabel;
class QLineEdit;
class QWidget;

namespace output {

struct HeaderFields {
    // Where the to-company box stands: at the top of the header rows ("To Company:"), or among
    // the fax and e-mail dialogs' recipient rows as the addressee's company ("Company Name:"),
    // which is also the header's to-company value.
    enum Company { CompanyAtTop, AddresseeCompany };

    // `partDescLabel` names the part-description label (the e-mail dialog's has a longer name).
    HeaderFields(QWidget* form, Company company, const char* partDescLabel = "lblPartDesc");

    QLabel* const lblComp;
    QLineEdit* const txtComp;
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
    // The header rows, from the top (the addressee's company is not one of them).
    std::vector<Row> HeaderRows() const;
    // At load: true with header lines added to output copies (AddMessageOn); otherwise every
    // header row is hidden and its box disabled (Tab and the checks pass them by), and false
    // is returned for the window to close up their place.
    bool OfferHeaderRows() const;
    // The same for the fax and e-mail dialogs, whose header rows form a column at the right:
    // without header lines `window` is narrowed to the column left of it and `statusLine`, which
    // spans the window, with it.
    void OfferHeaderColumn(QWidget* window, QWidget* statusLine) const;
    // Puts the header boxes, top row first, in the window's tab order right after `previous`.
    void TabHeaderRowsAfter(QWidget* previous) const;

private:
    const Company m_company;
};

} // namespace output
