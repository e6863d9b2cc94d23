#include "batch/batch_forms.h"
#include "batch/frm_batch.h"
#include "common/form_registry.h"

#include <QPointer>

namespace batch {

void RegisterForms(mdlCommon::ChildFrame& frame)
{
    // A frame that is a Qt object is watched, so that a window is never made for a frame that is gone.
    auto* object = dynamic_cast<QObject*>(&frame);
    const QPointer<QObject> alive(object);
    mdlCommon::RegisterForm("frmBatch", [&frame, alive, watched = object != nullptr]() -> QWidget* {
        return watched && !alive ? nullptr : new frmBatch(frame);
    });
}

} // namespace batch
