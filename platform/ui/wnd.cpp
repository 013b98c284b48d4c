#include "platform/ui/wnd.h"

#include "platform/ui/dialog.h"
#include "platform/shell/drop.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Widget to CWnd, for windows taken over by a CWnd (UI thread only).
QHash<QWidget*, CWnd*>& PermanentMap()
{
    static QHash<QWidget*, CWnd*> map;
    return map;
}

// Wrappers made on demand for controls no member took over.
std::map<QWidget*, std::unique_ptr<CWnd>>& TemporaryMap()
{
    static std::map<QWidget*, std::unique_ptr<CWnd>> map;
    return map;
}

HCURSOR g_currentCursor = nullptr;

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

LPARAM PointParam(const QPointF& p)
{
    return MAKELPARAM(int(p.x()), int(p.y()));
}

// Turns an input event into the message the windowing system would queue.
bool MessageFromInputEvent(QWidget* widget, QEvent* event, MSG* msg)
{
    msg->hwnd = widget;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(event);
        const bool press = event->type() == QEvent::KeyPress;
        const bool alt = (ke->modifiers() & Qt::AltModifier) || ke->key() == Qt::Key_Alt;
        msg->message = alt ? (press ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (press ? WM_KEYDOWN : WM_KEYUP);
        msg->wParam = VirtualKeyFromQt(ke->key());
        msg->lParam = 1;
        return true;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseMove)
            msg->message = WM_MOUSEMOVE;
        else if (me->button() == Qt::LeftButton)
            msg->message = event->type() == QEvent::MouseButtonRelease ? WM_LBUTTONUP
                : event->type() == QEvent::MouseButtonDblClick        ? WM_LBUTTONDBLCLK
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
        msg->wParam = WPARAM(widget);
        msg->lParam = MAKELPARAM(ce->globalPos().x(), ce->globalPos().y());
        return true;
    }
    default:
        return false;
    }
}

// The nearest window of the event's own top-level window. A message box or
// picker parented to a dialog runs its own loop on Windows: the dialog never
// sees its input.
CWnd* NearestWnd(QWidget* widget)
{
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
        if (!obj->isWidgetType())
            return false;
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
        msg.hwnd = pWnd->m_hWnd;
        if (CWndEvents::PreTranslate(pWnd, &msg)) {
            event->accept();
            return true;
        }
        return false;
    }
};

void EnsurePreTranslateFilter()
{
    static PreTranslateFilter* filter = nullptr;
    if (!filter && qApp) {
        filter = new PreTranslateFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

}  // namespace

// Delivers a widget's events to its CWnd.
class CWndEventBridge : public QObject {
public:
    explicit CWndEventBridge(CWnd* pWnd) : m_pWnd(pWnd) {}
    bool eventFilter(QObject* obj, QEvent* event) override
    {
        if (obj != m_pWnd->m_hWnd)
            return false;
        return m_pWnd->OnWidgetEvent(event);
    }
    CWnd* m_pWnd;
    QMetaObject::Connection destroyed;
};

bool AfxIsUiThread()
{
    return !qApp || QThread::currentThread() == qApp->thread();
}

namespace {

// Calls waiting for the UI thread. The hand-over goes through a standard
// mutex so that thread checkers see it; Qt only wakes the UI thread.
struct UiCall {
    const std::function<void()>* fn;
    bool done = false;
    std::function<void()> posted;  // owned by the queue; nobody waits for it
};
std::mutex g_uiCallsMutex;
std::condition_variable g_uiCallsDone;
std::deque<UiCall*> g_uiCalls;

void DrainUiCalls()
{
    for (;;) {
        UiCall* call = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_uiCallsMutex);
            if (g_uiCalls.empty())
                return;
            call = g_uiCalls.front();
            g_uiCalls.pop_front();
        }
        if (!call->fn) {
            call->posted();
            delete call;
            continue;
        }
        (*call->fn)();
        {
            std::lock_guard<std::mutex> lock(g_uiCallsMutex);
            call->done = true;
        }
        g_uiCallsDone.notify_all();
    }
}

bool UiCallsPending()
{
    std::lock_guard<std::mutex> lock(g_uiCallsMutex);
    return !g_uiCalls.empty();
}

// The UI thread is woken through an eventfd that it watches, not through a
// posted event: nothing crosses threads but the counter, and the wake-up is
// seen by nested loops inside posted events too. Made on the UI thread.
std::atomic<int> g_uiWakeFd{-1};

void EnsureUiWake()
{
    static bool made = false;
    if (made || !qApp)
        return;
    made = true;
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] {
        std::uint64_t count = 0;
        while (::read(fd, &count, sizeof count) > 0) {
        }
        DrainUiCalls();
    });
    g_uiWakeFd = fd;
}

}  // namespace

void AfxPostToUiThread(std::function<void()> fn)
{
    if (AfxIsUiThread()) {
        EnsureUiWake();
        fn();
        return;
    }
    auto* call = new UiCall{nullptr, false, std::move(fn)};
    bool wasEmpty = false;
    {
        std::lock_guard<std::mutex> lock(g_uiCallsMutex);
        wasEmpty = g_uiCalls.empty();
        g_uiCalls.push_back(call);
    }
    // A queue that held calls already has its wake-up on the way, and the UI
    // thread drains the queue to its end.
    if (!wasEmpty)
        return;
    if (const int fd = g_uiWakeFd; fd >= 0) {
        const std::uint64_t one = 1;
        while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
        }
    } else {
        QMetaObject::invokeMethod(qApp, &DrainUiCalls, Qt::QueuedConnection);
    }
}

void AfxFlushUiCalls()
{
    if (AfxIsUiThread()) {
        DrainUiCalls();
        return;
    }
    // Calls run in order, so an empty one waits for all queued before it.
    if (UiCallsPending())
        AfxRunOnUiThread([] {});
}

void AfxRunOnUiThread(const std::function<void()>& fn)
{
    if (AfxIsUiThread()) {
        EnsureUiWake();
        fn();
        return;
    }
    UiCall call{&fn, false, {}};
    {
        std::lock_guard<std::mutex> lock(g_uiCallsMutex);
        g_uiCalls.push_back(&call);
    }
    if (const int fd = g_uiWakeFd; fd >= 0) {
        const std::uint64_t one = 1;
        while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
        }
    } else {
        QMetaObject::invokeMethod(qApp, &DrainUiCalls, Qt::QueuedConnection);
    }
    std::unique_lock<std::mutex> lock(g_uiCallsMutex);
    g_uiCallsDone.wait(lock, [&] { return call.done; });
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

CWnd::CWnd() = default;

CWnd::~CWnd()
{
    // Calls a worker queued for this window land while it is whole, with or
    // without its widget.
    if (qApp && AfxIsUiThread() && UiCallsPending())
        DrainUiCalls();
    if (m_hWnd) {
        QWidget* w = m_hWnd;
        Detach();
        if (m_bOwnsWidget)
            delete w;
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    return hWnd ? PermanentMap().value(hWnd, nullptr) : nullptr;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    if (CWnd* p = FromHandlePermanent(hWnd))
        return p;
    auto& temps = TemporaryMap();
    auto it = temps.find(hWnd);
    if (it != temps.end())
        return it->second.get();
    auto temp = std::make_unique<CWnd>();
    CWnd* p = temp.get();
    temps.emplace(hWnd, std::move(temp));
    p->Attach(hWnd);
    return p;
}

BOOL CWnd::Attach(HWND hWnd)
{
    if (!hWnd || m_hWnd)
        return FALSE;
    // A member taking over a control replaces any wrapper made on demand.
    auto& temps = TemporaryMap();
    auto it = temps.find(hWnd);
    if (it != temps.end() && it->second.get() != this) {
        std::unique_ptr<CWnd> old = std::move(it->second);
        temps.erase(it);
        old->Detach();
    }
    EnsurePreTranslateFilter();
    EnsureUiWake();
    m_hWnd = hWnd;
    PermanentMap().insert(hWnd, this);
    m_pBridge = new CWndEventBridge(this);
    m_pBridge->setParent(hWnd);
    hWnd->installEventFilter(m_pBridge);
    hWnd->setMouseTracking(true);
    m_pBridge->destroyed = QObject::connect(hWnd, &QObject::destroyed, [this, hWnd]() {
        if (m_hWnd == hWnd) {
            PermanentMap().remove(hWnd);
            m_hWnd = nullptr;
            m_pBridge = nullptr;
        }
        TemporaryMap().erase(hWnd);
    });
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (!h)
        return nullptr;
    if (m_pBridge) {
        QObject::disconnect(m_pBridge->destroyed);
        h->removeEventFilter(m_pBridge);
        delete m_pBridge;
        m_pBridge = nullptr;
    }
    if (PermanentMap().value(h) == this)
        PermanentMap().remove(h);
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (!pParent || !pParent->m_hWnd)
        return FALSE;
    QWidget* child = AfxFindDlgItem(pParent->m_hWnd, int(nID));
    if (!child || !Attach(child))
        return FALSE;
    PreSubclassWindow();
    return TRUE;
}

BOOL CWndEvents::PreTranslate(CWnd* pWnd, MSG* pMsg)
{
    for (QWidget* w = pWnd ? pWnd->m_hWnd : nullptr; w; w = w->parentWidget()) {
        if (CWnd* p = CWnd::FromHandlePermanent(w))
            if (p->PreTranslateMessage(pMsg))
                return TRUE;
        if (w->isWindow())
            break;
    }
    return FALSE;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *pResult = 0;
            return TRUE;
        }
        return FALSE;
    }
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->nMessage == message) {
                *pResult = e->pfn(this, wParam, lParam);
                return TRUE;
            }
        }
        if (!map->pfnGetBaseMap)
            break;
    }
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nID = LOWORD(wParam);
    const UINT nCode = HIWORD(wParam);
    if (lParam) {
        if (CWnd* child = FromHandlePermanent(reinterpret_cast<HWND>(lParam))) {
            LRESULT r = 0;
            if (child->OnChildNotify(WM_COMMAND, wParam, lParam, &r))
                return TRUE;
        }
    }
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->nMessage == WM_COMMAND && e->nID == nID && e->nCode == nCode) {
                e->pfn(this, wParam, lParam);
                return TRUE;
            }
        }
        if (!map->pfnGetBaseMap)
            break;
    }
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    CurrentMessage cur{message, wParam, lParam, std::exchange(m_bDispatchingEvent, false), false};
    CurrentMessage* prev = std::exchange(m_pCurrentMsg, &cur);
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    m_pCurrentMsg = prev;
    m_bLastDefaultRequested = cur.defaultRequested;
    return result;
}

LRESULT CWnd::Default()
{
    if (!m_pCurrentMsg)
        return 0;
    return DefWindowProc(m_pCurrentMsg->message, m_pCurrentMsg->wParam, m_pCurrentMsg->lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A message made from a Qt event: Qt's own handling is the default.
    if (m_pCurrentMsg && m_pCurrentMsg->fromEvent && m_pCurrentMsg->message == message) {
        m_pCurrentMsg->defaultRequested = true;
        return 0;
    }
    QWidget* w = m_hWnd;
    if (!w)
        return 0;
    switch (message) {
    case WM_SETICON:
        if (auto* h = reinterpret_cast<HICON>(lParam))
            w->setWindowIcon(h->icon);
        return 0;
    case WM_SETFONT:
        if (auto* h = reinterpret_cast<HFONT>(wParam))
            w->setFont(h->font);
        if (LOWORD(DWORD_PTR(lParam)))
            w->update();
        return 0;
    case STM_SETIMAGE:
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (wParam == IMAGE_BITMAP || wParam == IMAGE_ICON) {
                QPixmap pm;
                if (wParam == IMAGE_BITMAP) {
                    if (auto* h = reinterpret_cast<HBITMAP>(lParam))
                        pm = h->pixmap;
                } else if (auto* h = reinterpret_cast<HICON>(lParam)) {
                    pm = h->icon.pixmap(32, 32);
                }
                AfxSetStaticImage(label, pm);
            }
        }
        return 0;
    case PBM_SETPOS:
        if (auto* bar = qobject_cast<QProgressBar*>(w)) {
            const int old = bar->value();
            bar->setValue(int(wParam));
            return old;
        }
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE)
            return WindowProc(WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE:
        if (!w->isWindow())
            return 0;
        DestroyWindow();
        return 0;
    default:
        return 0;
    }
}

bool CWnd::OnWidgetEvent(QEvent* event)
{
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    switch (event->type()) {
    case QEvent::Paint:
        message = WM_PAINT;
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        MSG msg;
        if (!MessageFromInputEvent(m_hWnd, event, &msg))
            return false;
        message = msg.message;
        wParam = msg.wParam;
        lParam = msg.lParam;
        break;
    }
    case QEvent::Close: {
        // Windows close only through their WM_CLOSE handling.
        event->ignore();
        WindowProc(WM_CLOSE, 0, 0);
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // Only a window registered with DragAcceptFiles and on screen takes a
        // drop, and only of local files. The drop is a copy, so that the
        // source never removes its files.
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = m_bAcceptFiles && m_hWnd->isVisible() ? AfxDroppedLocalFiles(drop->mimeData()) : QStringList();
        const Qt::DropAction action = drop->possibleActions() & Qt::CopyAction ? Qt::CopyAction
            : drop->possibleActions() & Qt::LinkAction                        ? Qt::LinkAction
                                                                              : Qt::IgnoreAction;
        if (files.isEmpty() || action == Qt::IgnoreAction) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(action);
        drop->accept();
        if (event->type() == QEvent::Drop) {
            HDROP hDrop = AfxCreateDrop(files);
            bool consumed = false;
            DispatchEventMessage(WM_DROPFILES, WPARAM(hDrop), 0, &consumed);
            AfxEndDrop(hDrop);
        }
        return true;
    }
    default:
        return false;
    }
    bool consumed = false;
    DispatchEventMessage(message, wParam, lParam, &consumed);
    return consumed;
}

LRESULT CWnd::DispatchEventMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* pConsumed)
{
    m_bDispatchingEvent = true;
    LRESULT r = WindowProc(message, wParam, lParam);
    m_bDispatchingEvent = false;
    *pConsumed = !m_bLastDefaultRequested;
    return r;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    AfxRunOnUiThread([&] { r = WindowProc(message, wParam, lParam); });
    return r;
}

void CWnd::SetWindowText(const CString& text)
{
    // Nothing comes back, so a worker does not wait for it; later waiting
    // calls and reads through the UI thread come after it.
    AfxPostToUiThread([this, text] {
        if (!m_hWnd)
            return;
        if (m_hWnd->isWindow())
            m_hWnd->setWindowTitle(text.q());
        else
            AfxSetControlText(m_hWnd, text.q());
    });
}

CString CWnd::GetWindowText() const
{
    CString text;
    AfxRunOnUiThread([&] {
        if (!m_hWnd)
            return;
        text = m_hWnd->isWindow() ? CString(m_hWnd->windowTitle()) : CString(AfxGetControlText(m_hWnd));
    });
    return text;
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    BOOL wasVisible = FALSE;
    AfxRunOnUiThread([&] {
        if (!m_hWnd)
            return;
        wasVisible = !m_hWnd->isHidden();
        if (nCmdShow == SW_HIDE)
            m_hWnd->hide();
        else if (nCmdShow == SW_SHOWMAXIMIZED)
            m_hWnd->showMaximized();
        else
            m_hWnd->show();
    });
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    BOOL visible = FALSE;
    AfxRunOnUiThread([&] {
        if (!m_hWnd)
            return;
        // Visible when it and every parent are not hidden, shown on screen or not.
        visible = TRUE;
        for (QWidget* w = m_hWnd; w; w = w->parentWidget()) {
            if (w->isHidden() && !(w->isWindow() && w == m_hWnd->window() && w != m_hWnd)) {
                visible = FALSE;
                break;
            }
            if (w->isWindow())
                break;
        }
    });
    return visible;
}

BOOL CWnd::IsIconic() const
{
    return m_hWnd && m_hWnd->window()->isMinimized();
}

void CWnd::Invalidate(BOOL bErase)
{
    InvalidateRect(nullptr, bErase);
}

void CWnd::InvalidateRect(const CRect* rect, BOOL)
{
    AfxRunOnUiThread([&] {
        if (!m_hWnd)
            return;
        if (rect)
            m_hWnd->update(rect->left, rect->top, rect->Width(), rect->Height());
        else
            m_hWnd->update();
    });
}

CWnd* CWnd::SetFocus()
{
    CWnd* prev = GetFocus();
    AfxRunOnUiThread([&] {
        if (m_hWnd)
            m_hWnd->setFocus(Qt::OtherFocusReason);
    });
    return prev;
}

CWnd* CWnd::GetFocus()
{
    CWnd* p = nullptr;
    AfxRunOnUiThread([&] { p = FromHandle(QApplication::focusWidget()); });
    return p;
}

void CWnd::GetClientRect(CRect* rect) const
{
    AfxRunOnUiThread([&] {
        *rect = m_hWnd ? CRect(0, 0, m_hWnd->width(), m_hWnd->height()) : CRect();
    });
}

void CWnd::GetWindowRect(CRect* rect) const
{
    AfxRunOnUiThread([&] {
        if (!m_hWnd) {
            *rect = CRect();
            return;
        }
        const QPoint tl = m_hWnd->mapToGlobal(QPoint(0, 0));
        *rect = CRect(tl.x(), tl.y(), tl.x() + m_hWnd->width(), tl.y() + m_hWnd->height());
    });
}

void CWnd::ScreenToClient(CRect* rect) const
{
    AfxRunOnUiThread([&] {
        if (!m_hWnd)
            return;
        const QPoint tl = m_hWnd->mapFromGlobal(QPoint(rect->left, rect->top));
        rect->OffsetRect(tl.x() - rect->left, tl.y() - rect->top);
    });
}

void CWnd::MoveWindow(const CRect& rect, BOOL)
{
    AfxRunOnUiThread([&] {
        if (m_hWnd)
            m_hWnd->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    });
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    CWnd* p = nullptr;
    AfxRunOnUiThread([&] {
        if (m_hWnd)
            p = FromHandle(AfxFindDlgItem(m_hWnd, nID));
    });
    return p;
}

int CWnd::GetDlgCtrlID() const
{
    return m_hWnd ? AfxGetControlId(m_hWnd) : 0;
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    SendMessage(WM_SETFONT, WPARAM(pFont ? pFont->GetSafeHandle() : nullptr), bRedraw);
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert)
{
    if (bRevert) {
        m_pSystemMenu.reset();
        return nullptr;
    }
    if (!m_hWnd || !(GetStyle() & WS_SYSMENU))
        return nullptr;
    if (!m_pSystemMenu)
        m_pSystemMenu = std::make_unique<CMenu>();
    return m_pSystemMenu.get();
}

void CWnd::DragAcceptFiles(BOOL bAccept)
{
    m_bAcceptFiles = bAccept != FALSE;
    if (m_hWnd)
        m_hWnd->setAcceptDrops(m_bAcceptFiles);
}

DWORD CWnd::GetStyle() const
{
    return m_hWnd ? AfxGetWindowStyle(m_hWnd) : 0;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    QWidget* w = m_hWnd;
    WindowProc(WM_DESTROY, 0, 0);
    Detach();
    w->hide();
    if (m_bOwnsWidget)
        delete w;
    return TRUE;
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    if (!rControl.m_hWnd)
        rControl.SubclassDlgItem(UINT(nIDC), pDX->m_pDlgWnd);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const wchar_t* lpszNewItem)
{
    m_items.push_back({nFlags, nIDNewItem, CString(lpszNewItem)});
    return TRUE;
}

int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    default:
        return 0;
    }
}

HCURSOR LoadCursorW(void*, const wchar_t* lpCursorName)
{
    return reinterpret_cast<HCURSOR>(lpCursorName);
}

HCURSOR SetCursor(HCURSOR hCursor)
{
    HCURSOR prev = g_currentCursor;
    g_currentCursor = hCursor;
    QWidget* w = QApplication::widgetAt(QCursor::pos());
    if (!w)
        w = QApplication::focusWidget();
    const Qt::CursorShape shape = hCursor == reinterpret_cast<HCURSOR>(IDC_HAND) ? Qt::PointingHandCursor : Qt::ArrowCursor;
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(shape);
    (void)w;
    return prev;
}

HCURSOR AfxGetCurrentCursor()
{
    return g_currentCursor;
}

BOOL SetFocus(HWND hWnd)
{
    if (!hWnd)
        return FALSE;
    hWnd->setFocus(Qt::OtherFocusReason);
    return TRUE;
}
