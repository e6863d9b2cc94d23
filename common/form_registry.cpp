#include "common/form_registry.h"
#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/run_error.h"

#include <QDialog>
#include <QPointer>
#include <QHash>
#include <QWidget>

namespace mdlCommon {
namespace {

QHash<QString, FormFactory>& registry()
{
    static QHash<QString, FormFactory> forms;
    return forms;
}

} // namespace

void RegisterForm(const QString& name, FormFactory factory) { registry().insert(name, std::move(factory)); }

bool IsFormRegistered(const QString& name) { return registry().contains(name); }

void UnregisterForm(const QString& name) { registry().remove(name); }

QStringList RegisteredFormNames()
{
    QStringList names = registry().keys();
    names.sort();
    return names;
}

QWidget* CreateForm(const QString& name)
{
    const auto it = registry().constFind(name);
    return it == registry().constEnd() ? nullptr : (*it)();
}

void ShowModalByName(const QString& name, QWidget* owner)
{
    QPointer<QWidget> form = CreateForm(name);
    if (!form)
        throw RunError(rt::NoSuchMember, "No window named " + name);
    if (owner && !form->parentWidget())
        form->setParent(owner, form->windowFlags() | Qt::Window);
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* dialog = qobject_cast<QDialog*>(form.data())) {
        dialog->exec();
        return;
    }
    if (form->isWindow())
        form->setWindowModality(Qt::ApplicationModal);
    form->show();
    qint32 handle = WindowHandle(form);
    ModalCheck(handle);
}

} // namespace mdlCommon

namespace mdlQuorva {

QWidget* ShowInstance(const QString& formName)
{
    QWidget* form = nullptr;
    mdlCommon::Procedure p("ShowInstance", {formName});
    p.run([&] {
        form = mdlCommon::CreateForm(formName);
        if (!form)
            throw RunError(rt::NoSuchMember, "No window named " + formName);
        form->show();
    });
    return form;
}

} // namespace mdlQuorva
