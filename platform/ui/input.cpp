/*
 * Turns Qt input events into Windows-style messages and offers them to the PreTranslateMessage of
 * framework windows before Qt delivers them. Keyboard cues are also tracked here. An
 * application-wide event filter, installed by EnsurePreTranslateFilter, remembers whether the last
 * press came from the keyboard or the mouse. It converts key, mouse and context-menu events with
 * MessageFromInputEvent. It then walks from the nearest CWnd up to its top-level window, and a
 * TRUE from any of them swallows the event. The cues are a dynamic property on the top-level
 * window: ShowCues sets it, AfxKeyboardCuesShown reads it, and InitKeyboardCues turns it on for a
 * new window when the keyboard was used last.
 */
#include "platform/ui/wnd.h"

#include "platform/ui/wndprivate.h"

#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

using namespace ui_detail;

namespace {

// Letters and digits map to their ASCII characters by offset: Qt::Key_C is Key_A + 2, so it gives
// 'A' + 2 = 'C'. Function keys map by the same offset, so Key_F3 gives VK_F1 + 2. Any key not
// listed gives 0.
UINT VirtualKeyFromQt(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return UINT('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return UINT('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + UINT(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    default: return 0;
    }
}

// Builds the wParam key-state flags of a mouse message. Alt has no flag here.
WPARAM KeyStateFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    WPARAM w = 0;
    if (buttons & Qt::LeftButton) w |= MK_LBUTTON;
    if (buttons & Qt::RightButton) w |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) w |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) w |= MK_SHIFT;
    if (mods & Qt::ControlModifier) w |= MK_CONTROL;
    return w;
}

// Coordinates are truncated to whole pixels before packing, with x in the low word and y in the
// high word.
LPARAM PointParam(const QPointF& p)
{
    return MAKELPARAM(int(p.x()), int(p.y()));
}

}  // namespace

namespace ui_detail {

// Turns an input event into the message the windowing system would queue.
bool MessageFromInputEvent(QWidget* widget, QEvent* event, MSG* msg)
{
    // This is the widget Qt aimed at. The filter replaces it with the nearest CWnd's window before
    // pre-translation.
    msg->hwnd = widget;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(event);
        const bool press = event->type() == QEvent::KeyPress;
        // Alt held down, or Alt itself, makes the system-key variants, as the windowing system
        // does for menu keys.
        const bool alt = (ke->modifiers() & Qt::AltModifier) || ke->key() == Qt::Key_Alt;
        msg->message = alt ? (press ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (press ? WM_KEYDOWN : WM_KEYUP);
        msg->wParam = VirtualKeyFromQt(ke->key());
        // A repeat count of one, with the other lParam bits left zero.
        msg->lParam = 1;
        return true;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        // Only the left and right buttons make messages. A right double-click falls into the
        // right-button branch as WM_RBUTTONDOWN, and a middle-button event is not converted at
        // all.
        if (event->type() == QEvent::MouseMove)
            msg->message = WM_MOUSEMOVE;
        else if (me->button() == Qt::LeftButton)
            msg->message = event->type() == QEvent::MouseButtonRelease    ? WM_LBUTTONUP
                           : event->type() == QEvent::MouseButtonDblClick ? WM_LBUTTONDBLCLK
                                                                          : WM_LBUTTONDOWN;
        else if (me->button() == Qt::RightButton)
            msg->message = event->type() == QEvent::MouseButtonRelease ? WM_RBUTTONUP : WM_RBUTTONDOWN;
        else
            return false;
        msg->wParam = KeyStateFlags(me->buttons(), me->modifiers());
        msg->lParam = PointParam(me->position());
        return true;
    }
    case QEvent::ContextMenu: {
        auto* ce = static_cast<QContextMenuEvent*>(event);
        msg->message = WM_CONTEXTMENU;
        // wParam carries the widget, and lParam carries screen coordinates taken from the event's
        // global position.
        msg->wParam = WPARAM(widget);
        msg->lParam = MAKELPARAM(ce->globalPos().x(), ce->globalPos().y());
        return true;
    }
    default:
        return false;
    }
}

}  // namespace ui_detail

namespace {

constexpr char kCuesProperty[] = "afxKeyboardCues";
// The filter sets this on every key press and clears it on every mouse press; InitKeyboardCues
// reads it.
bool g_lastInputWasKey = false;

// The keys with which Windows' dialog manager shows the keyboard cues.
bool RevealsCues(const QKeyEvent* ke)
{
    switch (ke->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Alt:
        return true;
    default:
        return false;
    }
}

// Nothing in this file ever clears the property, so every call after the first returns at once.
void ShowCues(QWidget* window)
{
    if (window->property(kCuesProperty).toBool())
        return;
    window->setProperty(kCuesProperty, true);
    // Qt's own styles draw focus frames by this attribute.
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    // Repaints the focused widget so that its focus frame appears at once, not at its next paint.
    if (QWidget* focus = window->focusWidget())
        focus->update();
}

// The nearest window of the event's own top-level window. A message box or
// picker parented to a dialog runs its own loop on Windows: the dialog never
// sees its input.
CWnd* NearestWnd(QWidget* widget)
{
    // Returns null when no framework window sits between the widget and its top-level window, and
    // the event then passes through untouched.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (CWnd* p = CWnd::FromHandlePermanent(w))
            return p;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// Every input event passes the PreTranslateMessage of its windows before it
// is delivered, as the message loop does on Windows.
class PreTranslateFilter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* event) override
    {
        // Objects that are not widgets are never pre-translated.
        if (!obj->isWidgetType())
            return false;
        // This first switch only keeps the bookkeeping. The second switch picks the event types
        // that become messages.
        switch (event->type()) {
        case QEvent::KeyPress:
            g_lastInputWasKey = true;
            break;
        case QEvent::MouseButtonPress:
            g_lastInputWasKey = false;
            break;
        // Focus changes are not turned into messages.
        case QEvent::FocusIn: {
            // A click takes Qt's attribute away; the cues stay, as on Windows.
            QWidget* window = static_cast<QWidget*>(obj)->window();
            if (window->property(kCuesProperty).toBool())
                window->setAttribute(Qt::WA_KeyboardFocusChange, true);
            return false;
        }
        default:
            break;
        }
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
        }
        auto* widget = static_cast<QWidget*>(obj);
        CWnd* pWnd = NearestWnd(widget);
        if (!pWnd)
            return false;
        MSG msg;
        if (!MessageFromInputEvent(widget, event, &msg))
            return false;
        // PreTranslateMessage sees the framework window's own handle, not whichever child widget
        // Qt targeted.
        msg.hwnd = pWnd->m_hWnd;
        // Returning true stops Qt from delivering the event to the widget.
        if (CWndEvents::PreTranslate(pWnd, &msg)) {
            event->accept();
            return true;
        }
        // Cues appear only for keys that no window consumed, so a Tab that a PreTranslateMessage
        // handles reveals nothing.
        if (event->type() == QEvent::KeyPress && RevealsCues(static_cast<QKeyEvent*>(event)))
            ShowCues(widget->window());
        return false;
    }
};

}  // namespace

namespace ui_detail {

void EnsurePreTranslateFilter()
{
    // The static pointer makes the install happen once. Without an application object, nothing
    // happens, and a later call can still install the filter. Making qApp the parent means the
    // filter is deleted with the application.
    static PreTranslateFilter* filter = nullptr;
    if (!filter && qApp) {
        filter = new PreTranslateFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

void InitKeyboardCues(QWidget* window)
{
    // A window opened by a keystroke starts with its cues shown, like the window that had them.
    if (g_lastInputWasKey)
        ShowCues(window);
}

}  // namespace ui_detail

bool AfxKeyboardCuesShown(const QWidget* widget)
{
    // A null widget gives false.
    return widget && widget->window()->property(kCuesProperty).toBool();
}

BOOL CWndEvents::PreTranslate(CWnd* pWnd, MSG* pMsg)
{
    // Asks every attached CWnd from pWnd's window outward, innermost first. The walk stops after
    // the top-level window, and a null pWnd gives FALSE.
    for (QWidget* w = pWnd ? pWnd->m_hWnd : nullptr; w; w = w->parentWidget()) {
        if (CWnd* p = CWnd::FromHandlePermanent(w))
            if (p->PreTranslateMessage(pMsg))
                return TRUE;
        if (w->isWindow())
            break;
    }
    return FALSE;
}
