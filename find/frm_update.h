#pragma once
// The mass field update window: pairs of an old and a new value for one index field (typed, or
// read from a value-pair file), counted on request, then every old value replaced by its new
// value throughout table Info. The whole replacement is one transaction: it happens entirely or,
// after a failure or Cancel during the run, not at all. The field is taken only from the five
// entries of the field list; a text that names none of them is refused. A top-level window that
// closing releases; it writes no setting.

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

// The layout of the window for an outer size in twips (minimums applied).
struct UpdateLayout {
    int width = 0, height = 0;          // the outer size after the minimums
    int gridWidth = 0, gridHeight = 0;
    int buttonsTop = 0, checkLeft = 0;  // cmdUpdate +1320, cmdCancel +2640
    int column0 = 0, column2 = 0;
};
UpdateLayout ComputeUpdateLayout(int width, int height, int frameWidthAllowance, int frameHeightAllowance);

class frmUpdate : public QWidget {
    Q_OBJECT
public:
    explicit frmUpdate(QWidget* parent = nullptr);

    QLabel* const lblField;
    QComboBox* const cboField;
    QLabel* const lblInputFile;
    QLineEdit* const txtInputFile;
    QPushButton* const cmdInputFile;
    QPushButton* const cmdRetrieve;
    QLabel* const lblOldValue;
    QLineEdit* const txtOldValue;
    QLabel* const lblNewValue;
    QLineEdit* const txtNewValue;
    QPushButton* const cmdAdd;
    QTableWidget* const grdInput;
    QPushButton* const cmdCheck;
    QPushButton* const cmdUpdate;
    QPushButton* const cmdCancel;
    QProgressBar* const prgUpdate;

    QString FieldName;
    bool Busy = false;
    bool Cancelled = false;

public Q_SLOTS:
    void cmdInputFile_Click();
    void cmdRetrieve_Click();
    void cmdAdd_Click();
    void grdInput_Click(int row, int column);
    void cmdCheck_Click();
    void cmdUpdate_Click();
    void cmdCancel_Click();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    void ClearGrid();
    void Resize();
    void GetFieldName();
    bool CheckInput();
    void CheckForData(int row, int column);
    void appendPair(const QString& oldValue, const QString& newValue);
    void Check();
};
