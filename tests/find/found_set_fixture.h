#pragma once
// Cases of the windows that act on the found set: the Find fixture with those windows registered,
// stored documents with their files, and a database that refuses one change on request.

#include "tests/find/find_fixture.h"
#include "common/form_registry.h"

#include <QString>
#include <QStringList>

class FoundSetTest : public FindTest {
protected:
    void prepare() override;
    void TearDown() override;

    // A document with an Images row, `entries` index entries "H<n>-<i>|P<n>-<i>|PO<n>|V|M|date"
    // and its file (and original copy when `original`) of `pages` pages in `folder`.
    void addStoredDocument(qint32 image, const QString& folder, int entries = 1, bool original = false,
                           int pages = 2);
    // The stored file names of a document: "TR000042.TIF" ...
    static QString trName(qint32 image, const QString& ext = "TIF");
    static QString orName(qint32 image, const QString& ext = "TIF");
    // The Images row's Path, Volume ID and Type, "-" when there is none.
    QString imageRow(qint32 image);
    qint64 entryCount(qint32 image);
    // From now on the database refuses `operation` ("UPDATE" or "DELETE") on [table] for the
    // rows of that image number.
    void refuse(const QString& operation, const QString& table, qint32 image);
    // The files of a folder (hidden ones too), sorted.
    static QStringList filesIn(const QString& folder);
    // Lets deferred deletions run (windows closed with WA_DeleteOnClose).
    static void settle();

    template <class W>
    W* open(const char* name)
    {
        auto* w = qobject_cast<W*>(mdlCommon::CreateForm(QString::fromLatin1(name)));
        if (w)
            w->show();
        return w;
    }
};
