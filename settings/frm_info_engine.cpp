// The settings dialog's engine: the bound controls loaded from, compared with and saved to the
// local settings file through their settings tags; the dialog's load, its Apply state and its
// save; the OK, Cancel and Apply buttons.

#include "settings/frm_info.h"
#include "settings/frm_info_rules.h"
#include "common/error_frame.h"
#include "common/form_routines.h"
#include "common/numbers.h"
#include "common/process_state.h"
#include "common/scrambler.h"
#include "common/settings_file.h"
#include "database/next_name.h"
#include "database/options.h"
#include "database/records.h"
#include "platform/scan/scan_source.h"
#include "platform/sys/paths.h"
#include "platform/door/safe_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

using namespace mdlCommon;

namespace {

// The controls the engine binds, in the dialog's order.
QList<QWidget*> boundKinds(QWidget* dialog)
{
    QList<QWidget*> controls;
    const auto all = dialog->findChildren<QWidget*>();
    for (QWidget* w : all)
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
            controls << w;
    return controls;
}

// What a text box stores: its text, scrambled when the tag says so.
QString storedForm(const QLineEdit* box, bool encrypt)
{
    const QString text = infoRules::SettingText(box->text());
    return encrypt ? Encrypt(text, "") : text;
}

} // namespace

void frmInfo::GetTags(QWidget* ctl, QString& section, QString& item, QString& value, bool& encrypt)
{
    Procedure p("GetTags", {ctl ? ctl->objectName() : QString()});
    p.run([&] {
        const QString tag = TagOf(ctl);
        section = GetTag(tag, "Section");
        item = GetTag(tag, "Item");
        value = GetTag(tag, "Value");
        encrypt = GetTag(tag, "Encrypt") == "True";
    });
}

void frmInfo::LoadFields()
{
    Procedure p("LoadFields");
    p.run([&] {
        for (QWidget* ctl : boundKinds(this)) {
            QString section, item, value;
            bool encrypt = false;
            GetTags(ctl, section, item, value, encrypt);
            if (section.isEmpty())
                continue;
            p.step("Loading " + ctl->objectName() + " from " + section + "/" + item);
            const QString stored = GetIni(g.IniFile, section, item);
            if (auto* box = qobject_cast<QLineEdit*>(ctl))
                box->setText(encrypt ? Decrypt(stored, "") : stored);
            else if (auto* check = qobject_cast<QCheckBox*>(ctl)) {
                if (IsTrue(stored))
                    check->setChecked(true);
            } else if (auto* opt = qobject_cast<QRadioButton*>(ctl)) {
                if (stored == value)
                    opt->setChecked(true);
            }
        }
    });
}

bool frmInfo::CheckFields()
{
    bool changed = false;
    Procedure p("CheckFields");
    p.run([&] {
        for (QWidget* ctl : boundKinds(this)) {
            QString section, item, value;
            bool encrypt = false;
            GetTags(ctl, section, item, value, encrypt);
            if (section.isEmpty())
                continue;
            const QString stored = GetIni(g.IniFile, section, item);
            if (auto* box = qobject_cast<QLineEdit*>(ctl)) {
                if (storedForm(box, encrypt) != stored)
                    changed = true;
            } else if (auto* check = qobject_cast<QCheckBox*>(ctl)) {
                if (check->checkState() != (IsTrue(stored) ? Qt::Checked : Qt::Unchecked))
                    changed = true;
            } else if (auto* opt = qobject_cast<QRadioButton*>(ctl)) {
                if (opt->isChecked() != (stored == value))
                    changed = true;
            }
        }
    });
    return changed;
}

bool frmInfo::SaveFields()
{
    Procedure p("SaveFields");
    return p.run([&] {
        for (QWidget* ctl : boundKinds(this)) {
            QString section, item, value;
            bool encrypt = false;
            GetTags(ctl, section, item, value, encrypt);
            if (section.isEmpty())
                continue;
            p.step("Saving " + ctl->objectName() + " to " + section + "/" + item);
            if (auto* box = qobject_cast<QLineEdit*>(ctl))
                PutIni(g.IniFile, section, item, storedForm(box, encrypt), false);
            else if (auto* check = qobject_cast<QCheckBox*>(ctl))
                PutIni(g.IniFile, section, item, check->isChecked() ? "True" : "False", false);
            else if (auto* opt = qobject_cast<QRadioButton*>(ctl); opt && opt->isChecked())
                PutIni(g.IniFile, section, item, value, false);
        }
        SaveGrid();
    });
}

void frmInfo::LoadValues()
{
    Procedure p("LoadValues");
    p.run([&] {
        LoadingValues = true;
        p.step("Reading the next image number");
        mdlDataAccess::ReadOptions(false);
        m_loadedNextName = mdlDataAccess::dtvOptions.NextName;
        // Documents stored under numbers beyond the counter (imported ones) move the next number on.
        m_shownNextName = mdlDataAccess::NextImageNumber(m_loadedNextName).value_or(m_loadedNextName);
        PutIni(g.IniFile, "Info", "NextName", QString::number(m_shownNextName), false);
        LoadFields();
        LoadPrinterCombo();
        LoadDrvMapCombo();
        LoadFaxDevices(false);
        p.step("Reading the scanning device");
        txtDevice->setText(DefaultSource(txtDevice->text()));
        if (LeadingNumber(txtFindRecs->text()) == 0)
            txtFindRecs->setText("100");
        if (LeadingNumber(txtFontSize->text()) == 0)
            txtFontSize->setText("8");
    });
    // whatever failed, the dialog's own changes count again from here
    LoadingValues = false;
    CheckChange();
}

QString frmInfo::DefaultSource(const QString& stored)
{
    // The source a pass opens: the configured one, else the first the scanner layer lists. A
    // scanner that is absent now keeps its name.
    if (!stored.isEmpty())
        return stored;
    const QStringList sources = scan::openScanner()->Sources();
    return sources.isEmpty() ? QString() : sources.first();
}

void frmInfo::CheckChange()
{
    Procedure p("CheckChange");
    p.run([&] {
        if (LoadingValues)
            return;
        bool changed = CheckFields();
        p.step("Checking the drive map");
        if (infoRules::WholeEntries(g.DrvMap).join(QString()) != DrvMapEntries().join(QString()))
            changed = true;
        p.step("Checking the printers");
        const auto differs = [](const QString& inForce, const QComboBox* list) {
            const QString shown = inForce.isEmpty() && list->count() > 0 ? list->itemText(0) : inForce;
            return shown != list->currentText();
        };
        if (differs(g.ClientPrinter, cboPrinter) || differs(g.ServerPrinter, cboServerPrinter))
            changed = true;
        cmdApply->setEnabled(changed);
    });
}

bool frmInfo::Save()
{
    bool saved = false;
    Procedure p("Save");
    p.run([&] {
        p.step("Checking the next image number");
        const std::optional<qint32> wanted = infoRules::ImageNumber(txtNxtimg->text());
        if (!wanted) {
            mdlCommon::MsgBox("The Next Image Number must be a whole number from 1 to 2147483647.", ui::vbExclamation,
                   "Next Image Number");
            sstMain->setCurrentIndex(0);
            txtNxtimg->setFocus();
            return;
        }
        p.step("Checking the mail and fax servers");
        QLineEdit* faulty = nullptr;
        if (const QString why = CheckMailAndFaxServers(&faulty); !why.isEmpty()) {
            mdlCommon::MsgBox(why + " The settings were not saved.", ui::vbExclamation, "Change System Information");
            sstMain->setCurrentWidget(sstMain->widget(faulty == txtFaxServer ? 2 : 3));
            faulty->setFocus();
            return;
        }
        p.step("Checking " + g.IniFile);
        const QString local = sys::nativePath(g.IniFile);
        if (sys::isReadOnly(local) || !QFileInfo(QFileInfo(local).absolutePath()).isDir()) {
            mdlCommon::MsgBox("The " + g.IniFile + " file cannot be written. The settings were not saved.", ui::vbCritical);
            return;
        }
        bool complete = SaveFields();

        if (*wanted != m_shownNextName) {
            p.step("Setting the next image number");
            qint32 current = 0;
            switch (mdlDataAccess::SetNextName(m_loadedNextName, *wanted, current, false)) {
            case mdlDataAccess::CounterChange::Set:
                m_loadedNextName = *wanted;
                m_shownNextName = mdlDataAccess::NextImageNumber(*wanted).value_or(*wanted);
                // a number that a stored document has is passed over by the next scan: the box says so
                if (m_shownNextName != *wanted) {
                    mdlCommon::MsgBox("Stored documents already have image numbers up to "
                                          + QString::number(m_shownNextName - 1) + ", so the next document gets "
                                          + QString::number(m_shownNextName) + ", not " + QString::number(*wanted) + ".",
                                      ui::vbExclamation, "Next Image Number");
                    txtNxtimg->setText(QString::number(m_shownNextName));
                }
                break;
            case mdlDataAccess::CounterChange::Moved:
                m_loadedNextName = current;
                m_shownNextName = mdlDataAccess::NextImageNumber(current).value_or(current);
                mdlCommon::MsgBox("The next image number was changed on another workstation to "
                           + QString::number(m_shownNextName)
                           + " while this window was open, so it was not set to " + QString::number(*wanted)
                           + ". Check the number and save again.",
                       ui::vbExclamation, "Next Image Number");
                txtNxtimg->setText(QString::number(m_shownNextName));
                complete = false;
                break;
            case mdlDataAccess::CounterChange::Failed:
                complete = false;
                break;
            }
            // the mirror holds the counter as this window last knew it
            PutIni(g.IniFile, "Info", "NextName", QString::number(m_shownNextName), false);
        }

        p.step("Saving the drive map");
        PutIni(g.IniFile, "Info", "DrvMap", DrvMapEntries().join(QString()), false);
        p.step("Saving the printers");
        const QString printer = cboPrinter->currentIndex() <= 0 ? QString() : cboPrinter->currentText();
        PutIni(g.IniFile, "Info", "Printer", printer, false);
        g.ClientPrinter = printer;
        const QString server = cboServerPrinter->currentIndex() <= 0 ? QString() : cboServerPrinter->currentText();
        PutIni(g.IniFile, "Info", "ServerPrinter", server, false);
        g.ServerPrinter = server;
        g.ClientPrinterMissing.clear();   // the settings name these printers now
        g.ServerPrinterMissing.clear();
        saved = complete;
    });
    CheckChange();
    return saved;
}

void frmInfo::cmdOK_Click()
{
    if (!validateFocused())
        return;
    if (Save())
        done(Accepted);
}

void frmInfo::cmdCancel_Click()
{
    if (!validateFocused())
        return;
    done(Rejected);
}

void frmInfo::cmdApply_Click()
{
    if (!validateFocused())
        return;
    Save();
    if (m_reloadConfiguration)
        m_reloadConfiguration();
    cmdApply->setEnabled(false);
}

void frmInfo::done(int result)
{
    if (!m_unloaded) {
        m_unloaded = true;
        Form_Unload();
    }
    QDialog::done(result);
}

// The close box and Escape close without saving.
void frmInfo::reject() { done(Rejected); }

void frmInfo::Form_Unload()
{
    Procedure p("Form_Unload", {objectName()});
    p.run([&] {
        if (m_reloadConfiguration)
            m_reloadConfiguration();
    });
}
