/*
 * Turns a wrapped widget's Qt events into window messages, runs them through the message map
 * chain, and falls back to DefWindowProc, which either hands the message back to Qt's own handling
 * or acts on the widget itself. WindowProc keeps a stack of CurrentMessage records through
 * m_pCurrentMsg, so Default and DefWindowProc know which message is being handled and whether it
 * came from an event. DispatchEventMessage reads the outcome and tells the event filter whether Qt
 * should still handle the event. The window operations do their widget work through
 * AfxRunOnUiThread or AfxPostToUiThread, so workers can call them. Simple versions of the menu,
 * metric, cursor and focus calls follow.
 */
#include "platform/ui/wnd.h"

#include "platform/ui/wndprivate.h"
#include "platform/ui/drop.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <utility>

using namespace ui_detail;

namespace {

// The handle SetCursor last set, read back through AfxGetCurrentCursor.
HCURSOR g_currentCursor = nullptr;

}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The root map holds only the terminating entry with a null pfn, and its null base-map pointer
    // ends every chain walk.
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
    // Detach comes before delete, so the event filter and destroyed handler are gone before the
    // widget is freed; a widget that was taken over is left alive for its owner.
    if (m_hWnd) {
        QWidget* w = m_hWnd;
        Detach();
        if (m_bOwnsWidget)
            delete w;
    }
}

// WM_COMMAND goes to OnCommand, which matches on control ID and code; every other message matches
// on its number alone, and the first entry found from the most derived map upward wins.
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
    // The control ID is the low word and the notification code the high word; for example, wParam
    // 0x000203E8 gives ID 1000 and code 2.
    const UINT nID = LOWORD(wParam);
    const UINT nCode = HIWORD(wParam);
    // A nonzero lParam names the sending control, and a control with a CWnd gets the first chance
    // at the notification through OnChildNotify.
    if (lParam) {
        if (CWnd* child = FromHandlePermanent(reinterpret_cast<HWND>(lParam))) {
            LRESULT r = 0;
            if (child->OnChildNotify(WM_COMMAND, wParam, lParam, &r))
                return TRUE;
        }
    }
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            // Unlike OnWndMsg, the entry must match message, ID and code, and the handler's return
            // value is dropped.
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
    // The event flag is consumed here, so only the outermost message of a dispatch counts as
    // coming from an event; messages its handlers send get fromEvent false.
    CurrentMessage cur{message, wParam, lParam, std::exchange(m_bDispatchingEvent, false), false};
    // Saved and restored, so a handler that sends another message to the same window gets its own
    // record, and a later Default still refers to the outer message.
    CurrentMessage* prev = std::exchange(m_pCurrentMsg, &cur);
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    m_pCurrentMsg = prev;
    // DispatchEventMessage reads this right after WindowProc returns to decide whether Qt should
    // still handle the event.
    m_bLastDefaultRequested = cur.defaultRequested;
    return result;
}

LRESULT CWnd::Default()
{
    // Outside any WindowProc call there is no message to default, so the result is 0.
    if (!m_pCurrentMsg)
        return 0;
    return DefWindowProc(m_pCurrentMsg->message, m_pCurrentMsg->wParam, m_pCurrentMsg->lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A message made from a Qt event: Qt's own handling is the default.
    if (m_pCurrentMsg && m_pCurrentMsg->fromEvent && m_pCurrentMsg->message == message) {
        // Only marks the request: the event is then reported as not consumed, and Qt handles it
        // after the handler returns. The message check keeps a different message, sent from inside
        // the handler, from being mistaken for the event.
        m_pCurrentMsg->defaultRequested = true;
        return 0;
    }
    QWidget* w = m_hWnd;
    if (!w)
        return 0;
    // Messages not listed below return 0 and do nothing.
    switch (message) {
    case WM_SETICON:
        if (auto* h = reinterpret_cast<HICON>(lParam))
            w->setWindowIcon(h->icon);
        return 0;
    case WM_SETFONT:
        if (auto* h = reinterpret_cast<HFONT>(wParam))
            w->setFont(h->font);
        // The low word of lParam is the redraw flag that SetFont passes.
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
                    // Icons are drawn at 32 by 32, the size GetSystemMetrics reports for SM_CXICON
                    // and SM_CYICON.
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
            // Returns the bar's previous position.
            return old;
        }
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off before the comparison; the close then
        // goes through WindowProc, so a WM_CLOSE handler can refuse it.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            return WindowProc(WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE:
        // WM_CLOSE destroys only top-level windows; a child control ignores it.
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
    // Only paint, mouse, close and drag events become messages; any other event returns false, and
    // Qt handles it untouched.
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
        // An input event with no message form is left to Qt.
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
        // The Qt close is always ignored; the window goes away only if WM_CLOSE reaches
        // DefWindowProc and DestroyWindow runs.
        WindowProc(WM_CLOSE, 0, 0);
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // Only a window registered with DragAcceptFiles and on screen takes a
        // drop, and only of local files, and not while a long task lets the
        // windows paint. The drop is a copy, so that the source never removes
        // its files.
        auto* drop = static_cast<QDropEvent*>(event);
        // Copy is chosen over link when the source offers both; with neither, the drag is refused.
        const Qt::DropAction action = drop->possibleActions() & Qt::CopyAction   ? Qt::CopyAction
                                      : drop->possibleActions() & Qt::LinkAction ? Qt::LinkAction
                                                                                 : Qt::IgnoreAction;
        // The last argument tells AfxDragCarriesLocalFiles whether this is the DragEnter event.
        const bool takes = m_bAcceptFiles && m_hWnd->isVisible() && action != Qt::IgnoreAction && AfxDragCarriesLocalFiles(drop->mimeData(), event->type() == QEvent::DragEnter) && !AfxIsServingDuringTask();
        if (!takes) {
            // A refused drag is still reported as consumed, so the widget's own drop handling
            // never runs.
            drop->ignore();
            return true;
        }
        drop->setDropAction(action);
        drop->accept();
        if (event->type() == QEvent::Drop) {
            // The handle lives only for the WM_DROPFILES dispatch and is ended right after it, so
            // a handler must not keep it.
            HDROP hDrop = AfxCreateDrop(drop->mimeData());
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
    // A paint or mouse event is consumed unless its handler called Default or no handler matched;
    // in that case DefWindowProc marks the default as requested.
    DispatchEventMessage(message, wParam, lParam, &consumed);
    return consumed;
}

LRESULT CWnd::DispatchEventMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* pConsumed)
{
    // The next WindowProc picks this up and marks its message as coming from an event.
    m_bDispatchingEvent = true;
    LRESULT r = WindowProc(message, wParam, lParam);
    m_bDispatchingEvent = false;
    *pConsumed = !m_bLastDefaultRequested;
    return r;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    // On a worker, a control may answer and queue the change itself; otherwise the worker blocks
    // until the UI thread has run WindowProc. On the UI thread the call runs directly.
    if (!AfxIsUiThread() && AnswerWithoutWaiting(message, wParam, lParam, &r))
        return r;
    // Locals are captured by reference, which holds only because AfxRunOnUiThread returns after
    // the call has run.
    AfxRunOnUiThread([&] { r = WindowProc(message, wParam, lParam); });
    return r;
}

void CWnd::SetWindowText(const CString& text)
{
    // Nothing comes back, so a worker does not wait for it; later waiting
    // calls and reads through the UI thread come after it.
    AfxPostToUiThread([this, text] {
        // The text is captured by value for the queued call, and the widget is checked again there
        // because it may have been destroyed before the call runs.
        if (!m_hWnd)
            return;
        // A top-level window shows the text as its title; a control gets it through
        // AfxSetControlText.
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
        // Because this waits on the UI thread's queue, it sees every SetWindowText posted before
        // it.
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
        // The result is whether the widget itself was not hidden before the call, whatever its
        // parents' state.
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
            // A hidden widget makes the result FALSE unless it is the top-level window above the
            // widget asked about, so a control in a hidden dialog still reports visible while the
            // dialog reports not visible. The walk stops at the first top-level widget.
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
    // Reads the widget directly, without going through the UI thread, as GetDlgCtrlID and GetStyle
    // also do.
    return m_hWnd && m_hWnd->window()->isMinimized();
}

void CWnd::Invalidate(BOOL bErase)
{
    InvalidateRect(nullptr, bErase);
}

// The erase flag is ignored; a null rect repaints the whole widget.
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
    // The previous focus is read first, in its own UI-thread call, before focus moves.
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
    // FromHandle may make a temporary wrapper for a widget no CWnd has taken over; the result is
    // null when nothing has focus.
    AfxRunOnUiThread([&] { p = FromHandle(QApplication::focusWidget()); });
    return p;
}

// A window without a widget yields an empty rectangle.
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
        // Screen position of the widget's top-left corner; right and bottom add its width and
        // height.
        const QPoint tl = m_hWnd->mapToGlobal(QPoint(0, 0));
        *rect = CRect(tl.x(), tl.y(), tl.x() + m_hWnd->width(), tl.y() + m_hWnd->height());
    });
}

void CWnd::ScreenToClient(CRect* rect) const
{
    AfxRunOnUiThread([&] {
        if (!m_hWnd)
            return;
        // Only the top-left point is mapped, and the rectangle is shifted by the difference,
        // keeping its size: with the client origin at screen (100, 50), (120, 70, 220, 170)
        // becomes (20, 20, 120, 120).
        const QPoint tl = m_hWnd->mapFromGlobal(QPoint(rect->left, rect->top));
        rect->OffsetRect(tl.x() - rect->left, tl.y() - rect->top);
    });
}

// The repaint flag is ignored.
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
    // Goes through SendMessage, so a worker's call waits for the UI thread; DefWindowProc applies
    // the font and repaints when bRedraw is nonzero.
    SendMessage(WM_SETFONT, WPARAM(pFont ? pFont->GetSafeHandle() : nullptr), bRedraw);
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert)
{
    // Reverting drops the menu with every item added to it; the next request makes a fresh, empty
    // one.
    if (bRevert) {
        m_pSystemMenu.reset();
        return nullptr;
    }
    // Only a window with the WS_SYSMENU style gets a menu; it is made on first request and owned
    // by this CWnd.
    if (!m_hWnd || !(GetStyle() & WS_SYSMENU))
        return nullptr;
    if (!m_pSystemMenu)
        m_pSystemMenu = std::make_unique<CMenu>();
    return m_pSystemMenu.get();
}

void CWnd::DragAcceptFiles(BOOL bAccept)
{
    // Kept even without a widget; OnWidgetEvent checks it on every drag event.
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
    // WM_DESTROY is handled while the widget is still attached, so its handlers can still reach
    // controls; Detach follows, so no later event reaches this CWnd.
    WindowProc(WM_DESTROY, 0, 0);
    Detach();
    // Hidden even when not owned, since its owner keeps it alive.
    w->hide();
    if (m_bOwnsWidget)
        delete w;
    return TRUE;
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    // Always returns TRUE; DoDataExchange does the work.
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // A control already attached is left as it is, so repeated UpdateData calls do not take it
    // over again.
    if (!rControl.m_hWnd)
        rControl.SubclassDlgItem(UINT(nIDC), pDX->m_pDlgWnd);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const wchar_t* lpszNewItem)
{
    // Items are only recorded; flags and IDs are not checked.
    m_items.push_back({nFlags, nIDNewItem, CString(lpszNewItem)});
    return TRUE;
}

int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
        // Every other metric reads 0.
        return 32;
    default:
        return 0;
    }
}

HCURSOR LoadCursorW(void*, const wchar_t* lpCursorName)
{
    // The name pointer itself serves as the handle, which SetCursor compares with IDC_HAND.
    return reinterpret_cast<HCURSOR>(lpCursorName);
}

HCURSOR SetCursor(HCURSOR hCursor)
{
    HCURSOR prev = g_currentCursor;
    g_currentCursor = hCursor;
    QWidget* w = QApplication::widgetAt(QCursor::pos());
    if (!w)
        w = QApplication::focusWidget();
    // Any cursor other than IDC_HAND maps to the arrow, and only an override cursor already in
    // place is changed.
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
    // A null handle gives FALSE; otherwise focus is set directly, not through the UI thread.
    if (!hWnd)
        return FALSE;
    hWnd->setFocus(Qt::OtherFocusReason);
    return TRUE;
}
