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

} // namespace output
