// The input-method contexts over Qt's input method: a context per top-level
// window that switches its text fields' Qt::WA_InputMethodEnabled, and the
// test hook that plays a composition into the focused field.
#include "platform/Imm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QWidget>
#include <map>
#include <memory>

#include "platform/qt/ImmInternal.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/WindowInternal.h"
#include "platform/qt/WindowWidget.h"

struct HIMC__
{
    HWND window = nullptr;
    bool open = true;
};

namespace {

using platform_internal::IsLive;

std::map<HWND, std::unique_ptr<HIMC__>>& Contexts()
{
    static std::map<HWND, std::unique_ptr<HIMC__>> contexts;
    return contexts;
}

HWND TopLevelOf(HWND hwnd)
{
    while (IsLive(hwnd) && (hwnd->style & WS_CHILD) && hwnd->parent)
        hwnd = hwnd->parent;
    return IsLive(hwnd) ? hwnd : nullptr;
}

bool IsContext(HIMC context)
{
    if (!context)
        return false;
    for (const auto& [window, owned] : Contexts())
        if (owned.get() == context)
            return IsLive(window);
    return false;
}

void ApplyToField(QLineEdit* edit, bool open)
{
    edit->setAttribute(Qt::WA_InputMethodEnabled, open && !edit->isReadOnly());
}

// A text field answers Qt::ImEnabled from its own state alone; while its
// window's method is closed the gate answers no for it and drops any
// composition that still arrives.
class InputMethodGate final : public QObject
{
public:
    InputMethodGate(HWND item, QLineEdit* edit) : QObject(edit), item_(item), edit_(edit) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (!IsLive(item_) || platform_internal::InputMethodOpenFor(item_))
            return false;
        if (e->type() == QEvent::InputMethod)
            return true;
        if (e->type() != QEvent::InputMethodQuery)
            return false;
        auto* query = static_cast<QInputMethodQueryEvent*>(e);
        const Qt::InputMethodQueries queries = query->queries();
        for (uint i = 0; i < 32; ++i) {
            const auto q = static_cast<Qt::InputMethodQuery>(int(queries & (1u << i)));
            if (q)
                query->setValue(q, q == Qt::ImEnabled ? QVariant(false) : edit_->inputMethodQuery(q));
        }
        query->accept();
        return true;
    }

private:
    HWND item_;
    QLineEdit* edit_;
};

// Every text field of the context's window follows its status; the input
// method is told that the focused object changed its mind.
void Apply(const HIMC__& context)
{
    for (HWND w : platform_internal::LiveWindows())
        if (w != context.window && TopLevelOf(w) == context.window && w->widget)
            for (QLineEdit* edit : w->widget->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
                ApplyToField(edit, context.open);
    if (QInputMethod* method = QGuiApplication::inputMethod())
        method->update(Qt::ImEnabled);
}

} // namespace

namespace platform_internal {

bool InputMethodOpenFor(HWND hwnd)
{
    auto it = Contexts().find(TopLevelOf(hwnd));
    return it == Contexts().end() || it->second->open;
}

void ApplyInputMethodTo(HWND item, QLineEdit* edit)
{
    if (!edit->property("veskInputMethodGate").toBool()) {
        edit->installEventFilter(new InputMethodGate(item, edit));
        edit->setProperty("veskInputMethodGate", true);
    }
    ApplyToField(edit, InputMethodOpenFor(item));
}

void DropInputContextOf(HWND hwnd)
{
    Contexts().erase(hwnd);
}

} // namespace platform_internal

HIMC ImmGetContext(HWND hwnd)
{
    HWND top = TopLevelOf(hwnd);
    if (!top)
        return nullptr;
    auto& slot = Contexts()[top];
    if (!slot) {
        slot = std::make_unique<HIMC__>();
        slot->window = top;
    }
    return slot.get();
}

BOOL ImmReleaseContext(HWND, HIMC context)
{
    return IsContext(context) ? TRUE : FALSE;
}

BOOL ImmSetOpenStatus(HIMC context, BOOL open)
{
    if (!IsContext(context))
        return FALSE;
    // A composition under way when the method closes is kept, not lost.
    if (!open && context->open)
        if (QInputMethod* method = QGuiApplication::inputMethod())
            method->commit();
    context->open = open != FALSE;
    Apply(*context);
    return TRUE;
}

BOOL ImmGetOpenStatus(HIMC context)
{
    return IsContext(context) && context->open ? TRUE : FALSE;
}

bool InjectComposition(const std::string& preedit, const std::string& commit)
{
    if (!EnsureQtApplication())
        return false;
    QObject* focus = QGuiApplication::focusObject();
    if (!focus)
        return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    if (!query.value(Qt::ImEnabled).toBool())
        return false;
    const QString text = QString::fromStdString(preedit);
    QList<QInputMethodEvent::Attribute> attributes;
    attributes.append(QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(text.size()), 1, QVariant()));
    QInputMethodEvent event(text, attributes);
    event.setCommitString(QString::fromStdString(commit));
    QCoreApplication::sendEvent(focus, &event);
    return true;
}
