#pragma once
// A walk over the windows of a program on the screen: each window, box and menu it shows is
// grabbed where it stands and kept as a picture; a step fails when the inside of what it showed
// is one colour or has nothing drawn on it, when a viewer shows no page, or when a window reaches
// past the edge of the screen. A failing step is told and the walk goes on, so one run names
// every window that is not drawn.

#include "tests/onscreen/pictures.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

class OnScreenTest : public ::testing::Test {
public:
    // What a window shows once it is drawn: something (a text or a line), or, in a viewer, the
    // document's page as well.
    enum class Shows { Something, APage };

protected:
    void SetUp() override;

    // Looks at a window (an X window id) once it is drawn: keeps its picture (frame and title bar
    // with it), judges its inside and checks that the whole frame is on the screen.
    void lookAt(const QString& step, const QString& id, Shows shows = Shows::Something);
    // Waits for a visible window of the process whose title matches and looks at it; its id, ""
    // when none came (the step fails).
    QString expectWindow(const QString& step, const QString& titlePattern, qint64 pid, Shows shows = Shows::Something);
    // Presses the keys that open a drop-down menu of the process, looks at the menu and closes it
    // with Escape.
    void lookAtMenu(const QString& step, const QString& keys, qint64 pid);
    // Presses the keys that open a window inside the frame (a child window of the main window),
    // and looks at the part of the frame that changed: the child window. The frame's picture is
    // kept whole.
    void lookAtChild(const QString& step, const QString& frameId, const QStringList& keys);
    // The part of the frame's inside that changed since `before`, once it has settled, judged as
    // a window; the frame's picture is kept whole.
    void lookAtChange(const QString& step, const QString& frameId, const QImage& before, Shows shows = Shows::Something);
    // The frame's inside as it stands now, settled.
    static QImage insideOf(const QString& id);

    std::optional<PictureFolder> m_pictures;
};
