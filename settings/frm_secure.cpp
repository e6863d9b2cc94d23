// The server and database settings dialog: its layout, its life cycle and its events.

#include "settings/frm_secure.h"
#include "common/window_keys.h"
#include "common/child_frame.h"
#include "common/controls.h"
#include "common/error_frame.h"
#include "common/form_routines.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using mdlCommon::named;

namespace {

QLabel* label(QWidget* parent, const char* name, const char* caption)
{
    auto* l = named<QLabel>(parent, name);
    l->setText(caption);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QFormLayout* formOf(QGroupBox* frame)
{
    auto* form = new QFormLayout(frame);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return form;
}

// A box with its browse button beside it.
QWidget* withButton(QLineEdit* box, QPushButton* button)
{
    // The row starts without a parent and gets one when a form layout takes it in. Box and button
    // move from the dialog into the row, so they are shown and hidden with it.
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(box);
    button->setFixedWidth(30);
    h->addWidget(button);
    return row;
}

} // namespace

// The controls are created in the initialisers as children of the dialog and placed by
// buildLayout. The handlers are connected last, so signals raised while building, such as the tab
// change on adding the first tab, reach none of them.
frmSecure::frmSecure(mdlCommon::ChildFrame* frame, std::function<void()> reloadConfiguration, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      tabMain(named<QTabWidget>(this, "tabMain")), fraServer(named<QGroupBox>(this, "fraServer")),
      fraAccess(named<QGroupBox>(this, "fraAccess")), fraSQL(named<QGroupBox>(this, "fraSQL")),
      fraUser(named<QGroupBox>(this, "fraUser")),
      lblServerIni(label(this, "lblServerIni", "Server Configuration File:")),
      txtServerIni(named<QLineEdit>(this, "txtServerIni")), cmdServerIni(named<QPushButton>(this, "cmdServerIni")),
      lblDatabaseType(label(this, "lblDatabaseType", "Database Type:")),
      optAccess(named<QRadioButton>(this, "optAccess")), optSQL(named<QRadioButton>(this, "optSQL")),
      lblConnectionTimeout(label(this, "lblConnectionTimeout", "Connection Timeout:")),
      txtConnectionTimeout(named<QLineEdit>(this, "txtConnectionTimeout")),
      lblDataBase(label(this, "lblDataBase", "Database Name:")), txtDatabase(named<QLineEdit>(this, "txtDatabase")),
      cmdDataBase(named<QPushButton>(this, "cmdDataBase")),
      lblDatabasePassword(label(this, "lblDatabasePassword", "Database Password:")),
      txtDatabasePassword(named<QLineEdit>(this, "txtDatabasePassword")),
      lblServer(label(this, "lblServer", "Server (host[:port]):")), txtServer(named<QLineEdit>(this, "txtServer")),
      lblUserID(label(this, "lblUserID", "User ID:")), txtUserID(named<QLineEdit>(this, "txtUserID")),
      lblPassword(label(this, "lblPassword", "Password:")), txtPassword(named<QLineEdit>(this, "txtPassword")),
      lblName(label(this, "lblName", "User Name:")), txtName(named<QLineEdit>(this, "txtName")),
      grdUsers(named<QTableWidget>(this, "grdUsers")), cmdUpdate(named<QPushButton>(this, "cmdUpdate")),
      cmdCancel(named<QPushButton>(this, "cmdCancel")), cmdClip(named<QPushButton>(this, "cmdClip")),
      cmdEdit(named<QPushButton>(this, "cmdEdit")), m_frame(frame),
      m_reloadConfiguration(std::move(reloadConfiguration))
{
    setObjectName("frmSecure");
    setWindowTitle("Server Information");
    setModal(true);
    buildLayout();
    connectHandlers();
}

frmSecure::~frmSecure() = default;

void frmSecure::buildLayout()
{
    fraServer->setTitle("Server Info");
    fraAccess->setTitle("Access Info");
    fraSQL->setTitle("SQL Info");
    fraUser->setTitle("User Information");

    txtServerIni->setToolTip("Name of the Quorva Server Configuration File");
    cmdServerIni->setText("...");
    cmdServerIni->setToolTip("Click here to browse for configuration file");
    optAccess->setText("Access:");
    // Reversing the direction puts the round button to the right of its caption, in line with the
    // captions of the other rows.
    optAccess->setLayoutDirection(Qt::RightToLeft);
    optSQL->setText("PostgreSQL Server:");
    optSQL->setLayoutDirection(Qt::RightToLeft);
    txtConnectionTimeout->setToolTip("Amount of time to wait for a database connection");
    txtDatabase->setToolTip("Full path name of the Quorva database");
    cmdDataBase->setText("...");
    cmdDataBase->setToolTip("Click here to browse for data file");
    txtDatabasePassword->setToolTip("Password of the the Quorva database");
    txtDatabasePassword->setEchoMode(QLineEdit::Password);
    txtServer->setToolTip("Host name or address of the PostgreSQL server, with :port when it is not 5432; "
                        "the database there is named Quorva");
    txtUserID->setToolTip("Login on the PostgreSQL server");
    txtPassword->setToolTip("Password of the login (left empty, it is taken from your pgpass file)");
    txtPassword->setEchoMode(QLineEdit::Password);
    txtName->setToolTip("Enter the name of the user who uses this machine");
    // "*" for every character, whatever the style would use
    for (QLineEdit* box : {txtDatabasePassword, txtPassword})
        box->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");

    auto* server = formOf(fraServer);
    server->addRow(lblServerIni, withButton(txtServerIni, cmdServerIni));
    // Both options get this widget as their common parent. Radio buttons exclude each other among
    // siblings, so checking one clears the other.
    auto* types = new QWidget;
    auto* typeRow = new QHBoxLayout(types);
    typeRow->setContentsMargins(0, 0, 0, 0);
    typeRow->addWidget(optAccess);
    typeRow->addWidget(optSQL);
    typeRow->addStretch();
    mdlCommon::TabToCheckedOption(types);
    server->addRow(lblDatabaseType, types);
    txtConnectionTimeout->setMaximumWidth(60);
    server->addRow(lblConnectionTimeout, txtConnectionTimeout);

    auto* access = formOf(fraAccess);
    access->addRow(lblDataBase, withButton(txtDatabase, cmdDataBase));
    access->addRow(lblDatabasePassword, txtDatabasePassword);

    auto* sql = formOf(fraSQL);
    sql->addRow(lblServer, txtServer);
    sql->addRow(lblUserID, txtUserID);
    sql->addRow(lblPassword, txtPassword);

    auto* serverTab = new QWidget;
    auto* serverColumn = new QVBoxLayout(serverTab);
    serverColumn->addWidget(fraServer);
    serverColumn->addWidget(fraAccess);
    serverColumn->addWidget(fraSQL);
    serverColumn->addStretch();

    auto* user = formOf(fraUser);
    user->addRow(lblName, txtName);
    auto* userTab = new QWidget;
    auto* userColumn = new QVBoxLayout(userTab);
    userColumn->addWidget(fraUser);
    userColumn->addStretch();

    // The table is read-only and is selected by whole rows, one at a time. This leaves the double
    // click free for grdUsers_DblClick.
    grdUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    grdUsers->verticalHeader()->hide();
    grdUsers->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* usersTab = new QWidget;
    auto* usersColumn = new QVBoxLayout(usersTab);
    usersColumn->addWidget(grdUsers);

    tabMain->addTab(serverTab, "Server");
    tabMain->addTab(userTab, "User");
    tabMain->addTab(usersTab, "Users");

    cmdUpdate->setText("&Update");
    cmdUpdate->setToolTip("Update the information for this user");
    // Enter in a box presses this button.
    cmdUpdate->setDefault(true);
    cmdCancel->setText("&Cancel");
    cmdCancel->setToolTip("Don't changes this user");
    cmdClip->setText("Co&py to Clipboard");
    cmdEdit->setText("Disable Editing");
    // Stays in the layout and in the tab order while hidden, where it takes neither room nor
    // focus, so showing it later needs no further set-up.
    cmdEdit->hide();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdUpdate, cmdCancel, cmdClip, cmdEdit})
        buttons->addWidget(b);
    buttons->addStretch();

    auto* column = new QVBoxLayout(this);
    column->addWidget(tabMain);
    column->addLayout(buttons);

    // Comes after the tabs are filled, because Qt links only controls of the same window. The
    // order runs across all three tabs.
    mdlCommon::SetTabOrder({txtServerIni, cmdServerIni, optAccess, optSQL, txtConnectionTimeout, txtDatabase, cmdDataBase,
                            txtDatabasePassword, txtServer, txtUserID, txtPassword, txtName, grdUsers, cmdUpdate,
                            cmdCancel, cmdClip, cmdEdit});

    // 6975 x 5820 twips, or what the contents need when the font is larger
    const QSize twips(6975 / mdlCommon::kTwipsPerPixel, 5820 / mdlCommon::kTwipsPerPixel);
    // Measured last, since sizeHint counts only what has been laid out by then. Width and height
    // are compared separately, and the larger of each is used.
    setFixedSize(twips.expandedTo(sizeHint()));
}

void frmSecure::connectHandlers()
{
    // The server file and the user ID are left out: they are checked when the user leaves them,
    // not with each character.
    for (QLineEdit* box : {txtConnectionTimeout, txtDatabase, txtDatabasePassword, txtServer, txtPassword, txtName})
        connect(box, &QLineEdit::textChanged, this, [this] { CheckChange(); });
    // Raised by Enter as well as by leaving the box, so the check may run more than once for the
    // same text.
    connect(txtUserID, &QLineEdit::editingFinished, this, &frmSecure::txtUserID_Validate);
    // Changing the type toggles both options, one off and one on. Acting only on the one switched
    // on gives a single call per change.
    connect(optAccess, &QRadioButton::toggled, this, [this](bool on) { if (on) optAccess_Click(); });
    connect(optSQL, &QRadioButton::toggled, this, [this](bool on) { if (on) optSQL_Click(); });
    for (QLineEdit* box : {txtServerIni, txtConnectionTimeout, txtDatabase, txtDatabasePassword, txtServer, txtUserID,
                           txtPassword, txtName})
        box->installEventFilter(this);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmSecure::cmdUpdate_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSecure::cmdCancel_Click);
    connect(cmdClip, &QPushButton::clicked, this, &frmSecure::cmdClip_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &frmSecure::cmdEdit_Click);
    connect(cmdDataBase, &QPushButton::clicked, this, &frmSecure::cmdDataBase_Click);
    connect(cmdServerIni, &QPushButton::clicked, this, &frmSecure::cmdServerIni_Click);
    connect(tabMain, &QTabWidget::currentChanged, this, [this](int index) {
        // The signal carries only the new index, so the old one is kept in m_currentTab. Going
        // from tab 1 to tab 2 calls tabMain_Click(1) with m_currentTab already 2, so a handler
        // that reads the member sees the tab now shown.
        const int previous = m_currentTab;
        m_currentTab = index;
        tabMain_Click(previous);
    });
    connect(grdUsers, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { grdUsers_DblClick(row); });
}

// Selects the text of a box on entry and runs the checks on leaving it. No event is consumed here:
// each one goes on to the base class, so the boxes still handle their focus themselves.
bool frmSecure::eventFilter(QObject* watched, QEvent* e)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && e->type() == QEvent::FocusIn) {
        // after the click that gave the focus, which would place the cursor
        QTimer::singleShot(0, box, [box] { mdlCommon::SelectText(box); });
    } else if (box && e->type() == QEvent::FocusOut && !m_unloaded) {
        // the focus leaving for another control of a dialog that stays
        if (mdlCommon::LeftForAnotherControl(box, e)) {
            // This check runs at once, while that of the server file below waits for the event
            // loop.
            if (box == txtConnectionTimeout)
                txtConnectionTimeout_LostFocus();
            else if (box == txtServerIni) {
                // Update or the save question may come first and run the check themselves.
                m_serverIniLeft = true;
                // By the time this runs the dialog may have been closed or the check already done,
                // so both flags are tested again. With this as context, the call is dropped if the
                // dialog is deleted first.
                QTimer::singleShot(0, this, [this] {
                    if (!m_unloaded && m_serverIniLeft)
                        txtServerIni_Validate();
                });
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Returns true only when the values are there and the User tab has been selected. Values already
// loaded are kept, so a second call does not read them again.
bool frmSecure::Form_Load()
{
    bool loaded = false;
    mdlCommon::Procedure p("Form_Load", {objectName()});
    p.run([&] {
        if (!ValuesLoaded && !LoadValues())
            return;
        ValuesLoaded = true;
        // The tab signal is handled inside setCurrentIndex, so the flag is up exactly while
        // tabMain_Click runs for this switch and tells it from one made by the user.
        m_tabBySelf = true;
        tabMain->setCurrentIndex(1);
        m_tabBySelf = false;
        loaded = true;
    });
    return loaded;
}

// Loads before anything is shown. If that fails, the dialog never appears, but done is still
// called so that Form_Unload runs as after a normal close.
int frmSecure::exec()
{
    if (!Form_Load()) {
        done(Rejected);
        return Rejected;
    }
    // Centres the dialog on the part of the screen that task bars leave free. With 1920 x 1040
    // free from the corner and a dialog of 500 x 400, the centres are 959,519 and 249,199, which
    // places it at 710,320. The size is already fixed by buildLayout, so rect is valid before the
    // dialog is shown.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return QDialog::exec();
}

// Does nothing once Form_Load has filled the dialog; it loads only while ValuesLoaded is false.
void frmSecure::Form_Activate()
{
    mdlCommon::Procedure p("Form_Activate", {objectName()});
    p.run([&] {
        if (ValuesLoaded)
            return;
        if (LoadValues())
            ValuesLoaded = true;
    });
}

void frmSecure::changeEvent(QEvent* e)
{
    // Form_Unload clears ValuesLoaded, so without the test of m_unloaded an activation during
    // closing would load everything again.
    if (e->type() == QEvent::ActivationChange && !m_unloaded) {
        if (isActiveWindow())
            Form_Activate();
        else if (isVisible() && QApplication::activeModalWidget() == this)
            raise();   // stays in front of the program's other windows
    }
    QDialog::changeEvent(e);
}

// Closing passes through here whatever its result, and Form_Unload runs once. The flag is set
// before that call, so a nested done, or focus and activation events it causes, find the dialog
// already unloaded.
void frmSecure::done(int result)
{
    if (!m_unloaded) {
        m_unloaded = true;
        Form_Unload();
    }
    QDialog::done(result);
}

// Esc and the window's close button arrive here and so take the same path as the Cancel button.
// The dialog closes only if that handler ends it.
void frmSecure::reject() { cmdCancel_Click(); }

// The frame is optional and not owned. It is told while the dialog still exists, before
// QDialog::done, so the pointer it receives is valid during the call.
void frmSecure::Form_Unload()
{
    mdlCommon::Procedure p("Form_Unload", {objectName()});
    p.run([&] {
        ValuesLoaded = false;
        if (m_frame)
            m_frame->ChildUnload(this);
    });
}
