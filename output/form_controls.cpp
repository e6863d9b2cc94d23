#include "output/form_controls.h"

namespace output {

void PlaceControls(QWidget* form, const Place* places, int count)
{
    for (int i = 0; i < count; ++i) {
        const Place& place = places[i];
        auto* w = form->findChild<QWidget*>(place.name);
        Q_ASSERT(w);
        w->setGeometry(px(place.left), px(place.top), px(place.width), px(place.height));
        w->setVisible(true);
        w->setEnabled(true);
    }
}

void SetHeaderToolTips(QWidget* form)
{
    static const std::pair<const char*, const char*> tips[] = {
        {"txtOrder", "Sales order number to add to message on top of MTR."},
        {"txtCustPO", "Customer P/O number to add to message on top of MTR."},
        {"txtInvoice", "Invoice number to add to message on top of MTR."},
        {"txtLineNum", "Invoice line number to add to message on top of MTR."},
        {"txtPartDesc", "Part description to add to message on top of MTR."},
        {"txtQuantity", "Invoice quantity to add to message on top of MTR."},
        {"txtHeat", "Heat number to add to message on top of MTR."},
        {"txtTag", "Tag number to add to message on top of MTR."},
    };
    for (const auto& [name, tip] : tips)
        if (auto* box = form->findChild<QWidget*>(name))
            box->setToolTip(tip);
}

} // namespace output
