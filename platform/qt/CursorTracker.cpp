// Where the pointer is on the screen, read as the window system reports it.
//
// Asking the X server (QCursor::pos) is a round trip, and the engine asks
// several times in every frame. While the pointer is over one of the
// program's windows the server reports every move to that window anyway, so
// the position is taken from those reports; the server is asked only while
// the pointer is elsewhere (or before the first report), and then at most
// every few frames.
#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/qt/WindowInternal.h"

namespace {

class CursorTracker final : public QObject
{
public:
    QPoint Position()
    {
        std::erase_if(m_under, [](const QPointer<QWindow>& w) { return w.isNull() || !w->isVisible(); });
        if (m_known && !m_under.empty())
            return m_position;
        // Elsewhere the server is asked, but not in every frame: a move into
        // one of the windows is reported at once, so an answer a few
        // milliseconds old only places the pointer somewhere outside them.
        const auto now = std::chrono::steady_clock::now();
        if (!m_asked || now - m_askedAt >= kAskAgain) {
            m_answer = QCursor::pos();
            m_askedAt = now;
            m_asked = true;
        }
        return m_answer;
    }

    void Forget()
    {
        m_known = false;
        m_asked = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!watched->isWindowType())
            return false;
        auto* window = static_cast<QWindow*>(watched);
        switch (e->type()) {
        case QEvent::Enter:
            if (std::find(m_under.begin(), m_under.end(), window) == m_under.end())
                m_under.emplace_back(window);
            Note(static_cast<QEnterEvent*>(e)->globalPosition());
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            std::erase_if(m_under, [window](const QPointer<QWindow>& w) { return w == window; });
            m_asked = false;
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // Reports from the window system only: a move that Qt makes up
            // itself may carry a position of its own reckoning.
            if (e->spontaneous()) {
                auto* mouse = static_cast<QMouseEvent*>(e);
                Note(mouse->globalPosition());
                // A report also tells whether the pointer is over the window
                // (a drag that holds a button goes on reporting outside it).
                const bool inside = QRectF(QPointF(0, 0), window->size()).contains(mouse->position());
                std::erase_if(m_under, [window](const QPointer<QWindow>& w) { return w == window; });
                if (inside)
                    m_under.emplace_back(window);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Note(QPointF global)
    {
        m_position = global.toPoint();
        m_known = true;
    }

    static constexpr std::chrono::milliseconds kAskAgain{50};

    std::vector<QPointer<QWindow>> m_under; // windows the pointer is over
    QPoint m_position;                       // from the last report
    bool m_known = false;
    QPoint m_answer; // the server's last answer, and when it was given
    std::chrono::steady_clock::time_point m_askedAt;
    bool m_asked = false;
};

CursorTracker* Tracker()
{
    static CursorTracker* tracker = nullptr;
    if (tracker == nullptr && QCoreApplication::instance() != nullptr) {
        tracker = new CursorTracker();
        QCoreApplication::instance()->installEventFilter(tracker);
    }
    return tracker;
}

} // namespace

namespace platform_internal {

QPoint CursorPosition()
{
    CursorTracker* tracker = Tracker();
    return tracker != nullptr ? tracker->Position() : QCursor::pos();
}

void ForgetCursorPosition()
{
    if (CursorTracker* tracker = Tracker())
        tracker->Forget();
}

} // namespace platform_internal
