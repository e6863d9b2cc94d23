#pragma once
// A walk over the windows of a program on the screen: each window, box and menu it shows is
// grabbed where it stands and kept as a picture; a step fails when the inside of what it showed
// is one colour or has nothing drawn on it, when a viewer shows no page, or when a window reaches
// past the edge of the screen. A failing step is told and the walk goes on, so one run names
// every window that is not drawn.

#include "tests/onscreen/on_screen_program.h"
#include "tests/onscreen/pictures.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

// How long the programs may take, on a machine that runs the other tests beside this one (a CI
// runner of two cores takes many times as long as an idle machine): for a window, box or menu
// to come after its keys, and for what came to be drawn.
inline constexpr int kComeMs = 60'000;
inline constexpr int kDrawnMs = 20'000;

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
    // Gives a window the keys, as a click on it would, before they are pressed: the window
    // manager gives a new window the focus, but on a busy machine keys can come before it has.
    // A fatal failure when it does not get them.
    void giveKeysTo(const QString& id);
    // Presses the keys that open a drop-down menu of a window of the process, looks at the menu
    // and closes it with Escape.
    void lookAtMenu(const QString& step, const QString& keys, qint64 pid, const QString& window);
    // Presses the keys that open a window inside the frame (a child window of the main window),
    // and looks at the part of the frame that changed: the child window. The frame's picture is
    // kept whole.
    void lookAtChild(const QString& step, const QString& frameId, const QStringList& keys);
    // The part of the frame's inside that changed since `before`, once it has settled, judged as
    // a window; the frame's picture is kept whole.
    void lookAtChange(const QString& step, const QString& frameId, const QImage& before, Shows shows = Shows::Something);
    // The frame's inside as it stands now, settled.
    static QImage insideOf(const QString& id);
    // The program whose windows the walk looks at: a step that fails says how it stands (ended,
    // crashed, what it wrote) and which window had the keys.
    void follow(OnScreenProgram& program) { m_program = &program; }
    std::string how();

    std::optional<PictureFolder> m_pictures;
    OnScreenProgram* m_program = nullptr;
};
