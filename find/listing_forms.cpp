#include "find/listing_forms.h"
#include "find/frm_ascii.h"
#include "find/frm_export.h"
#include "find/frm_list.h"
#include "find/frm_update.h"
#include "common/child_frame.h"
#include "common/form_registry.h"

#include <QApplication>
#include <QPointer>

namespace find {

namespace {

// One instance of the window at a time: a second opening brings the open one up.
template <class Form>
QWidget* OneInstance(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && qobject_cast<Form*>(w)) {
            w->raise();
            w->activateWindow();
            return w;
        }
    return new Form();
}

} // namespace

void RegisterListingForms(mdlCommon::ChildFrame& frame)
{
    (void)frame;   // these windows stand on their own, outside the frame
    mdlCommon::RegisterForm("frmExport", [] { return OneInstance<frmExport>("frmExport"); });
    mdlCommon::RegisterForm("frmUpdate", [] { return OneInstance<frmUpdate>("frmUpdate"); });
    mdlCommon::RegisterForm("frmList", [] { return OneInstance<frmList>("frmList"); });
    mdlCommon::RegisterForm("frmAscii", [] { return OneInstance<frmAscii>("frmAscii"); });
}

} // namespace find
