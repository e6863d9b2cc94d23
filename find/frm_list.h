#pragma once
// The range listing: from-to ranges of the five index fields and the entry date become a
// selection formula; the sort option chooses the report definition (QVA<word>.RPT, or
// QVA<word>SQL.RPT on the database server); the report goes to a preview window or the printer.
// A top-level window that closing releases; it stays open after a print.

#include "platform/report/report_control.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmList : public QWidget {
    Q_OBJECT
public:
    explicit frmList(QWidget* parent = nullptr);

    QLabel* const lblFrom;
    QLabel* const lblTo;
    QLabel* const lblHeat;
    QLineEdit* const txtFromHeat;
    QLineEdit* const txtToHeat;
    QLabel* const lblPart;
    QLineEdit* const txtFromPart;
    QLineEdit* const txtToPart;
    QLabel* const lblPO;
    QLineEdit* const txtFromPO;
    QLineEdit* const txtToPO;
    QLabel* const lblVend;
    QLineEdit* const txtFromVend;
    QLineEdit* const txtToVend;
    QLabel* const lblMfg;
    QLineEdit* const txtFromMfg;
    QLineEdit* const txtToMfg;
    QLabel* const lblDate;
    QLineEdit* const txtFromDate;
    QLineEdit* const txtToDate;
    QGroupBox* const fraSort;
    QRadioButton* const optHeat;
    QRadioButton* const optPart;
    QRadioButton* const optPO;
    QRadioButton* const optVend;
    QRadioButton* const optMfg;
    QRadioButton* const optDate;
    QCheckBox* const ckbWindow;
    QPushButton* const cmdPrint;
    QPushButton* const cmdEnd;
    report::ReportControl rptList;

    QString Formula;

public Q_SLOTS:
    void cmdPrint_Click();
    void cmdEnd_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void AddToCRPQ(const QString& fieldName, QLineEdit* txtFrom, QLineEdit* txtTo);
};
