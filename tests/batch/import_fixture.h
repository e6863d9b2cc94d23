#pragma once
// Import cases on both engines: the schema made, a settings file, a data folder, an export folder
// and a folder of images to import; documents are real bi-level TIFF or PDF files.

#include "tests/database/database_fixture.h"
#include "tests/support/text_printing.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <ostream>

class ImportTest : public SchemaTest {
protected:
    void prepare() override;
    void TearDown() override;

    // A document file of `pages` pages, each `height` pixels high at `dpi`; with index fields
    // (heat, part, P/O, vendor, manufacturer) on its first page when `fields` is not empty.
    static void MakeDocument(const QString& path, int pages = 1, int height = 300, double dpi = 200,
                             const QStringList& fields = {});
    static QByteArray Bytes(const QString& path);
    static void WriteBytes(const QString& path, const QByteArray& bytes);
    // Each document of `numbers` is found in its folder, as a file, by a second installation that
    // shares these server settings (its own settings file and data folder).
    void expectFoundBySecondInstallation(const QList<int>& numbers);
    // A data folder no row names yet, made for the case.
    QString newFolder(const QString& name);
    // Number of rows of a query with one bound value.
    int count(const QString& sql, const QVariantList& values = {});

    QString m_data, m_export, m_images;
    QLocale m_locale;
};
