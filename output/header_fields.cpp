#include "output/header_fields.h"
#include "output/form_controls.h"

#include <QLabel>
#include <QLineEdit>

namespace output {
namespace {

QLineEdit* box(QWidget* form, const char* name, const char* tip)
{
    auto* b = named<QLineEdit>(form, name);
    b->setToolTip(QString::fromLatin1(tip));
    return b;
}

} // namespace

HeaderFields::HeaderFields(QWidget* form, ToCompany toCompany, const char* partDescLabel)
    : lblComp(toCompany == WithToCompany ? named<QLabel>(form, "lblComp", "To Company:") : nullptr),
      txtComp(toCompany == WithToCompany
                  ? box(form, "txtComp", "To company name to add to message on top of MTR.")
                  : nullptr),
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
      txtTag(box(form, "txtTag", "Tag number to add to message on top of MTR."))
{
}

std::vector<HeaderFields::Row> HeaderFields::Rows() const
{
    std::vector<Row> rows;
    if (lblComp)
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

void HeaderFields::Hide() const
{
    for (const Row& r : Rows()) {
        r.label->setVisible(false);
        r.box->setVisible(false);
    }
}

void HeaderFields::HideAndDisable() const
{
    for (const Row& r : Rows()) {
        r.label->setVisible(false);
        r.box->setVisible(false);
        r.box->setEnabled(false);
    }
}

} // namespace output
