#pragma once
// Viewers inside the main window on a fresh installation, and documents whose pages can be told
// apart: page n carries a black block whose place depends on n.

#include "main/mdi_main.h"
#include "tests/support/installation.h"
#include "viewer/frm_view.h"

#include <QImage>
#include <QPointer>
#include <gtest/gtest.h>

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    mdiMain* frame();
    // Writes a document of `pages` pages (TIF or PDF by the name) into the data folder; page 1
    // carries the index fields H1, P1, PO1, V1, M1. `landscape` lists pages wider than high.
    QString makeDocument(const QString& name, int pages, QList<int> landscape = {});
    // Opens a viewer on the document as View does, and waits for its first paint. A document
    // named as a stored one (TR and its number) gets its Images row first, and that number.
    frmView* openViewer(const QString& path, qint32 imageNumber = 1);
    // Adds the Images row of a document in the path's folder unless the number has one.
    static void storeRow(qint32 imageNumber, const QString& path);
    // Lets the events that are due run.
    static void settle();
    static bool waitFor(const std::function<bool()>& done, int ms = 20000);

public:
    // The place of page n's block, and the page number found in an image (0 when none).
    static QRect blockOf(int n, QSize page);
    static int pageNumberIn(const QImage& page);

protected:
    // Draws a mark on the page the viewer shows and puts it into its edit state.
    static void mark(frmView* v);

    Installation m_inst;
    QPointer<mdiMain> m_frame;
};
