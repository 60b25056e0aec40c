// Private to the layer: the Qt widget that shows one HWND. Its event
// handlers only turn Qt events into queued WM_* messages.
#pragma once

#include <QTimer>
#include <QWidget>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Win32Types.h"

class WindowWidget final : public QWidget
{
public:
    WindowWidget(HWND hwnd, QWidget* parent);
    // The window is going away: events that still arrive are dropped.
    void Detach() { hwnd_ = nullptr; }
    // Tells the program where the window is now (WM_MOVE, with the client
    // area's origin; the program asks for the frame's place), and keeps
    // the frame's place it was told of.
    void AnnouncePlace();
    QPoint AnnouncedFrame() const { return announcedFrame_; }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void Post(UINT message, WPARAM wParam, LPARAM lParam, bool input = false);
    void PostMouse(UINT message, QMouseEvent* e);
    // Keys whose release the window never got (the window system gave it
    // elsewhere, e.g. while the window was made anew for full screen) are
    // released as if their release had come.
    void ReleaseKeysLetGo();
    // A top-level window's client area was moved by the program: the window
    // system is asked for that place and reports it when it gets to it
    // (kept when asked while the window has no frame that the layer knows
    // of).
    void NoteAskedPlace();
    // Whether a place the window system reports is its answer to one kept;
    // that one and those asked before it are answered.
    bool TakeAnswer(QPoint place);

    HWND hwnd_;
    QPoint announcedFrame_;
    // The client-area places the program asked for without a frame, oldest
    // first, whose report may still come (only the last few: Qt reports no
    // place that it already holds, so some are never taken).
    std::vector<QPoint> placesAsked_;
    // The virtual key each held key (by scan code) went down as: its
    // release names the same key even when Shift changed its symbol.
    std::unordered_map<quint32, UINT> heldKeys_;
    // Keys (by scan code) that the check released while their press was
    // the last this window saw: their own release is not posted again.
    std::unordered_set<quint32> letGo_;
    // While keys are held, the keyboard is read now and then to find
    // releases that went elsewhere.
    QTimer heldCheck_;
};

// The virtual-key code of a Qt key (0 when it has none).
UINT VirtualKeyOf(int qtKey, bool keypad);
// The Qt key that gives a virtual-key code (0 for none; the punctuation
// keys, known by their place on the keyboard, have none), and whether it
// lies on the keypad.
int QtKeyOf(UINT vk, bool* keypad);

// Turns one window flag of a top-level widget on or off. For such a change
// Qt makes a shown window anew (hides it and shows it again), which takes
// the activation from it for good (the window gets keys but no longer
// counts as the foreground, so the program ignores its input) and loses the
// releases of keys held meanwhile; the desktop the program was made for
// changes a shown window's frame and topmost state in place. A shown window
// is therefore changed through its platform window.
void SetTopLevelFlag(QWidget* w, Qt::WindowType flag, bool on);
