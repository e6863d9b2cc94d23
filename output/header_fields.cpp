/*
 * Builds the label and box pairs for the header values and hides or orders them as a group for the
 * window that owns them. HeaderRows is the single list of what counts as a header row, and the
 * hiding and tab-order methods both walk it. Whether the rows are offered depends on the global
 * AddMessageOn, read at each call.
 */
#include "output/header_fields.h"
#include "output/form_controls.h"
#include "common/process_state.h"

#include <QLabel>
#include <QLineEdit>

namespace output {
namespace {

using mdlCommon::named;

// The fax and e-mail dialogs without their header column, in twips.
constexpr int kWithoutColumn = 6825;

// Makes a box with its tool tip in one expression, so that the const pointer members can be set in
// the initializer list.
QLineEdit* box(QWidget* form, const char* name, const char* tip)
{
    auto* b = named<QLineEdit>(form, name);
    b->setToolTip(QString::fromLatin1(tip));
    return b;
}

} // namespace

// The controls are created in the order the members are declared, whatever the order of this list,
// so moving a declaration changes the starting tab order. The company pair is made in both modes;
// the mode changes its wording and whether HeaderRows includes it.
HeaderFields::HeaderFields(QWidget* form, Company company, const char* partDescLabel)
    : lblComp(named<QLabel>(form, "lblComp", company == CompanyAtTop ? "To Company:" : "Company Name:")),
      txtComp(box(form, "txtComp",
                  company == CompanyAtTop ? "To company name to add to message on top of MTR."
                                          : "Company name of person to send to")),
      lblOrder(named<QLabel>(form, "lblOrder", "Order #:")),
      txtOrder(box(form, "txtOrder", "Sales order number to add to message on top of MTR.")),
      lblCustPO(named<QLabel>(form, "lblCustPO", "Customer P/O #:")),
      txtCustPO(box(form, "txtCustPO", "Customer P/O number to add to message on top of MTR.")),
      lblInvoice(named<QLabel>(form, "lblInvoice", "Invoice #:")),
      txtInvoice(box(form, "txtInvoice", "Invoice number to add to message on top of MTR.")),
      lblLineNum(named<QLabel>(form, "lblLineNum", "Line #:")),
      txtLineNum(box(form, "txtLineNum", "Invoice line number to add to message on top of MTR.")),
      lblPartDesc(named<QLabel>(form, partDescLabel, "Part Description:")),
      txtPartDesc(box(form, "txtPartDesc", "Part description to add to message on top of MTR.")),
      lblQuantity(named<QLabel>(form, "lblQuantity", "Quantity:")),
      txtQuantity(box(form, "txtQuantity", "Invoice quantity to add to message on top of MTR.")),
      lblHeat(named<QLabel>(form, "lblHeat", "Heat #:")),
      txtHeat(box(form, "txtHeat", "Heat number to add to message on top of MTR.")),
      lblTag(named<QLabel>(form, "lblTag", "Tag #:")),
      txtTag(box(form, "txtTag", "Tag number to add to message on top of MTR.")),
      m_company(company)
{
}

std::vector<HeaderFields::Row> HeaderFields::HeaderRows() const
{
    std::vector<Row> rows;
    // An addressee's company belongs to the recipient rows, so it has to stay usable when the
    // header rows are hidden.
    if (m_company == CompanyAtTop)
        rows.push_back({lblComp, txtComp});
    rows.insert(rows.end(), {{lblOrder, txtOrder},
                             {lblCustPO, txtCustPO},
                             {lblInvoice, txtInvoice},
                             {lblLineNum, txtLineNum},
                             {lblPartDesc, txtPartDesc},
                             {lblQuantity, txtQuantity},
                             {lblHeat, txtHeat},
                             {lblTag, txtTag}});
    return rows;
}

// Hides but never shows: when header lines are on, the rows are left just as they are.
bool HeaderFields::OfferHeaderRows() const
{
    if (g.AddMessageOn)
        return true;
    for (const Row& r : HeaderRows()) {
        r.label->setVisible(false);
        r.box->setVisible(false);
        r.box->setEnabled(false);
    }
    return false;
}

void HeaderFields::OfferHeaderColumn(QWidget* window, QWidget* statusLine) const
{
    if (OfferHeaderRows())
        return;
    // The status line keeps the 90 twips by which it is narrower than the window: 6825 - 90 =
    // 6735.
    window->setFixedWidth(px(kWithoutColumn));
    statusLine->resize(px(kWithoutColumn - 90), statusLine->height());
}

void HeaderFields::TabHeaderRowsAfter(QWidget* previous) const
{
    // Each call places one box right after the one before, so the chain has to be built from the
    // top. For an addressee's company it runs from previous to txtOrder, txtCustPO and on to
    // txtTag, leaving txtComp where it was.
    for (const Row& r : HeaderRows()) {
        QWidget::setTabOrder(previous, r.box);
        previous = r.box;
    }
}

} // namespace output
