#include "capture/capture_forms.h"
#include "capture/frm_barcode.h"
#include "capture/frm_scan.h"
#include "common/form_registry.h"

#include <QPointer>

namespace capture {

void RegisterForms(mdlCommon::ChildFrame& frame)
{
    // A frame that is a Qt object is watched, so that a window is never made for a frame that is gone.
    auto* object = dynamic_cast<QObject*>(&frame);
    const QPointer<QObject> alive(object);
    mdlCommon::RegisterForm("frmScan", [&frame, alive, watched = object != nullptr]() -> QWidget* {
        if (watched && !alive)
            return nullptr;
        return new frmScan(frame);
    });
    mdlCommon::RegisterForm("frmBarcode", [&frame, alive, watched = object != nullptr]() -> QWidget* {
        return watched && !alive ? nullptr : new frmBarcode(frame);
    });
}

} // namespace capture
