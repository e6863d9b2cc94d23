#pragma once
// The fax control window: one of the fax control's four queues listed (pending, sending, sent,
// failed), with deleting, re-sending a fax (possibly to another number) from a copy of its job
// file, and printing the listed queue as a log. A child window of its frame; its File and View
// menus stand in the frame's menu bar while it is active.

#include "platform/fax/fax_types.h"

#include <QWidget>

#include <array>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPainter;
class QTimer;

namespace fax {
class FaxControl;
class FaxList;
} // namespace fax
namespace mdlCommon { class ChildFrame; }

namespace output {

class frmFaxct : public QWidget {
    Q_OBJECT
public:
    explicit frmFaxct(mdlCommon::ChildFrame& frame, QWidget* parent = nullptr);
    ~frmFaxct() override;

    // The column text used when [Fax] ControlColumns is empty.
    static const QString& DefaultColumns();

    fax::FaxList* const FaxMan1;
    std::array<QLabel*, 4> lblTitle;
    QMenu* const mnuFile;
    QAction* const mnuDelete;
    QAction* const mnuDeleteAll;
    QAction* const mnuResend;
    QAction* const mnuPrint;
    QAction* const mnuExit;
    QMenu* const mnuViewMenu;
    std::array<QAction*, 4> mnuView;
    QTimer* const Timer1;

    qint16 TickCount = 0;
    QString ReFaxNumber;

    fax::FaxControl& FaxControl() { return *m_fax; }

public Q_SLOTS:
    void mnuView_Click(int index);
    void mnuDelete_Click();
    void mnuDeleteAll_Click();
    void mnuResend_Click();
    void FaxMan1_Event20(int index);
    void mnuPrint_Click();
    void mnuExit_Click();
    void Timer1_Timer();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    void Form_Unload();
    void Resize();
    void GetReFaxNumber();
    void ReFax();
    // Prints the page header (starting a new page first when asked); `page` is the page number.
    void PrintHeader(QPainter& painter, bool newPage, int page, int& y);
    void showQueue(int index);
    // Asks before faxes are deleted ("Are you sure you want to delete " + what + "?").
    bool confirmDelete(const QString& what);
    // Deletes the rows (from the last down) and tells which could not be deleted.
    void deleteRows(const QList<int>& rows);

    mdlCommon::ChildFrame& m_frame;
    std::unique_ptr<fax::FaxControl> m_fax;
    fax::FaxItem m_reFaxItem;   // the fax the re-send prompt asked about
    bool InResize = false;
    bool m_unloaded = false;
};

} // namespace output
