/*
 * Ties each import window's name to a function that brings up the window already open or builds a
 * new one.
 */
#include "batch/import_forms.h"
#include "batch/frm_import.h"
#include "batch/frm_import_tif.h"
#include "common/child_frame.h"
#include "common/form_registry.h"

#include <QApplication>

namespace batch {

namespace {

template <class Form>
QWidget* OneInstance(const char* name)
{
    // Found by object name and class together, so a form must set its registered name on itself,
    // as frmImportTif does, or each opening would build another.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && qobject_cast<Form*>(w)) {
            w->raise();
            w->activateWindow();
            return w;
        }
    return new Form();
}

} // namespace

void RegisterImportForms(mdlCommon::ChildFrame& frame)
{
    (void)frame;   // the import windows stand on their own, outside the frame
    mdlCommon::RegisterForm("frmImport", [] { return OneInstance<frmImport>("frmImport"); });
    mdlCommon::RegisterForm("frmImportTif", [] { return OneInstance<frmImportTif>("frmImportTif"); });
}

} // namespace batch
