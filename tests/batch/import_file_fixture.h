#pragma once
// The Import window's cases: documents put in the export folder as the Export window leaves them,
// and the window run on that folder and the data folder. The cases run on both engines; the
// engines are instantiated once, in import_test.cpp.

#include "batch/frm_import.h"
#include "database/records.h"
#include "find/export_file.h"
#include "common/image_names.h"
#include "tests/batch/import_fixture.h"

#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTime>
#include <functional>

class ImportFileTest : public ImportTest {
protected:
    // A document in the export folder as the export leaves it: its file and its two lines.
    void exported(qint32 number, QByteArray& file, const QStringList& heats = {"H"}, bool withFile = true)
    {
        mdlDataAccess::ImageRec image;
        image.ImageNo = number;
        image.EntryDate = QDateTime(QDate(2014, 5, 1), QTime(10, 0, number % 60));
        image.Size = "A";
        image.Type = "4";
        file += exportfile::ImgLine(image);
        for (const QString& heat : heats) {
            mdlDataAccess::InfoRec e;
            e.Heat = heat;
            e.Part = "P" + QString::number(number);
            e.PO = "PO";
            e.Vend = "V";
            e.Mfg = "M";
            e.EntryDate = QDateTime(QDate(2014, 5, 2), QTime());
            exportfile::AppendInfLine(file, number, e);
        }
        if (withFile)
            MakeDocument(mdlCommon::GetPath(m_export, mdlCommon::GetImageName(number, QString("4"))), 1 + number % 2);
    }
    void writeExport(const QByteArray& file) { WriteBytes(m_export + "/QUORVA.EXP", file); }

    // Opens the window on the export folder and the data folder and presses Import.
    QPointer<frmImport> runImport(const std::function<void(frmImport*)>& setUp = {})
    {
        QPointer<frmImport> w = new frmImport();
        w->txtImportDir->setText(m_export);
        w->txtImportFile->setText(m_export + "/QUORVA.EXP");
        w->txtDataDir->setText(m_data);
        if (setUp)
            setUp(w);
        QTest::mouseClick(w->cmdImport, Qt::LeftButton);
        return w;
    }
    QList<int> storedNumbers() const
    {
        QList<int> n;
        for (const QVariantList& r : const_cast<ImportFileTest*>(this)->rows("SELECT [Image #] FROM [Images] ORDER BY [Image #]"))
            n << r[0].toInt();
        return n;
    }
};
