#pragma once
// What a picture of a window shows, judged as a user would at a glance: a window whose inside is
// one colour (black, or blank) shows nothing; a window that draws no text or line shows nothing
// either. The pictures are kept for whoever looks at a failure.

#include <QImage>
#include <QRect>
#include <QString>

// "" when the inside of a window (its frame and title bar left out) shows something; otherwise
// what is wrong with it, in the form "one colour (#000000 on 100% of it)".
QString InsideFaults(const QImage& inside);
inline bool ShowsSomething(const QImage& inside) { return InsideFaults(inside).isEmpty(); }
// "" when the picture of a viewer shows its document's page: a quarter of it or more is paper
// white (the viewer's own background is grey); otherwise what it shows instead.
QString PageFaults(const QImage& viewer);

// Where two pictures of one area differ the most: the bounding box of the largest connected
// part of the pixels that changed (a window that came into a frame, not a button that changed
// state beside it); an empty rectangle when nothing changed.
QRect ChangedPart(const QImage& before, const QImage& after);

// The folder the pictures of a run are written to: emptied of the last run's pictures when made.
class PictureFolder {
public:
    explicit PictureFolder(const QString& folder);
    // Writes the picture as "<number>-<name>.png", numbered in the order taken; returns its path.
    QString keep(const QString& name, const QImage& picture);
    QString folder() const { return m_folder; }

private:
    QString m_folder;
    int m_taken = 0;
};
