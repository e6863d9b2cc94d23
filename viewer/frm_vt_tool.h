#pragma once
// The common part of the drawing tools' settings dialogs ("Line Properties", "Rectangle
// Properties", "Text Properties"): a fixed tool window kept on top, modal over the window that
// opened it, filled from the drawing settings when it is created and centred over CallingForm.
// There is no OK or Cancel: every way of closing it (close box, Escape) takes what it shows into
// the drawing settings and writes their keys to [Draw] of the local settings file.

#include <QDialog>

class QLineEdit;

namespace mdlCommon {
class ChildFrame;
}

namespace viewer {

class ToolDialog : public QDialog {
    Q_OBJECT
public:
    // Every closing ends here, once: the values go into the settings.
    void done(int result) override;

protected:
    // `owner` is the window the dialog stands over (its transient parent); sizes in twips.
    ToolDialog(mdlCommon::ChildFrame& frame, QWidget* owner, const char* name, const QString& caption,
               int widthTwips, int heightTwips);
    // The derived dialog calls this at the end of its constructor: fills the controls (fill())
    // and centres the window over CallingForm.
    void Form_Load();
    virtual void fill() = 0;
    // Takes the controls' values into the drawing settings and writes their keys.
    virtual void store() = 0;
    void changeEvent(QEvent* e) override;

private:
    void Form_Unload();
    mdlCommon::ChildFrame& m_frame;
    bool m_unloaded = false;
};

// A width box: every change of its text rewrites it at once with ClampWidth of it.
void KeepWidthClamped(QLineEdit* box);
// The leading number of the text (0 when none), rounded half to even, kept within 1 to 100.
qint16 ClampWidth(const QString& text);

// Writes one key of [Draw] to the local settings file: numbers as decimal text, truth values as
// "True" or "False".
void PutDraw(const QString& key, const QString& value);
void PutDrawNumber(const QString& key, qint64 value);
void PutDrawFlag(const QString& key, bool value);

// Registers "frmVTLin", "frmVTRec" and "frmVTStm": each opening builds a new dialog over
// CallingForm.
void RegisterToolForms(mdlCommon::ChildFrame& frame);

} // namespace viewer
