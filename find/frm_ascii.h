#pragma once
// The text listing: the index entries of an entry-date range written as a fixed-width text file
// through the report definition qvaascii.rpt (qvaasciisql.rpt on the database server). The new
// list is written beside the old one and replaces it only when it is complete: a failure shows
// the error box, keeps the old list and leaves the window open. The file name is remembered in
// [Info] "AsciiName". A top-level window that closes after a listing.

#include "platform/report/report_control.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class frmAscii : public QWidget {
    Q_OBJECT
public:
    explicit frmAscii(QWidget* parent = nullptr);

    QLabel* const lblFrom;
    QLineEdit* const txtFrom;
    QLabel* const lblTo;
    QLineEdit* const txtTo;
    QLabel* const lblName;
    QLineEdit* const txtName;
    QPushButton* const cmdFileName;
    QPushButton* const cmdPrint;
    QPushButton* const cmdCancel;
    report::ReportControl rptAscii;

public Q_SLOTS:
    void cmdFileName_Click();
    void cmdPrint_Click();
    void cmdCancel_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
};
