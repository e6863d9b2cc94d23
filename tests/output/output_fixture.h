#pragma once
// A temporary installation for the output engine: settings file, temporary folder, documents.

#include "tests/support/installation.h"
#include "tests/support/scripted_prompter.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <gtest/gtest.h>

// Writes a document of text pages (200 dpi; the sizes in inches) to `path`.
void writeTextDocument(const QString& path, const QList<QSizeF>& pages);

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a document of text pages (200 dpi; the sizes in inches) and returns its path.
    QString makeDocument(const QString& name, const QList<QSizeF>& pages);
    QString makeDocument(const QString& name, int pageCount) { return makeDocument(name, QList<QSizeF>(pageCount, {8.5, 11})); }
    // The pages of a document file as the engine reads them.
    static QList<QImage> pagesOf(const QString& path);
    // The files of the output folder.
    static QStringList outputFiles();
    void setIni(const QString& section, const QString& key, const QString& value);

    Installation inst;
    QString docs;   // folder of the stored documents
};
