// Windows: a CWnd wraps one QWidget. Qt's events reach the CWnd as window
// messages, through the owning windows' PreTranslateMessage and then the
// message map; what no handler takes goes to Qt's own handling.
#pragma once

#include "platform/core/cstring.h"
#include "platform/ui/ctrlinfo.h"
#include "platform/ui/gdi.h"
#include "platform/ui/msgmap.h"
#include "platform/ui/object.h"
#include "platform/ui/uithread.h"

#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QWidget;
class CDataExchange;
class CMenu;

inline CPoint AfxPointFromLParam(LPARAM l)
{
    return CPoint(short(LOWORD(DWORD_PTR(l))), short(HIWORD(DWORD_PTR(l))));
}

class CCmdTarget : public CObject {
public:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
};

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);

    // Takes over an existing control, as subclassing does on Windows.
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    BOOL Attach(HWND hWnd);
    HWND Detach();
    virtual void PreSubclassWindow() {}

    // Message machinery.
    virtual BOOL PreTranslateMessage(MSG* /*pMsg*/) { return FALSE; }
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnChildNotify(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT* /*pResult*/) { return FALSE; }
    LRESULT Default();
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // A control that can answer a worker's message from what it knows, and
    // queue the change, returns true; the worker then does not wait.
    virtual bool AnswerWithoutWaiting(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT* /*pResult*/) { return false; }
    // Qt's side: an event on the widget; TRUE when it was consumed.
    virtual bool OnWidgetEvent(QEvent* event);

    // Window operations. Safe from any thread: they run on the UI thread.
    void SetWindowText(const CString& text);
    void SetWindowText(const wchar_t* text) { SetWindowText(CString(text)); }
    CString GetWindowText() const;
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(const CRect* rect, BOOL bErase = TRUE);
    CWnd* SetFocus();
    static CWnd* GetFocus();
    void GetClientRect(CRect* rect) const;
    void GetWindowRect(CRect* rect) const;
    void ScreenToClient(CRect* rect) const;
    void MoveWindow(const CRect& rect, BOOL bRepaint = TRUE);
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CMenu* GetSystemMenu(BOOL bRevert);
    void DragAcceptFiles(BOOL bAccept = TRUE);
    DWORD GetStyle() const;
    BOOL DestroyWindow();

    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* /*pDX*/) {}

    // Default handlers that the message maps bind.
    void OnPaint() { Default(); }
    void OnDropFiles(HDROP /*hDropInfo*/) { Default(); }
    BOOL OnSetCursor(CWnd* /*pWnd*/, UINT /*nHitTest*/, UINT /*message*/) { return BOOL(Default()); }
    void OnTimer(UINT_PTR /*nIDEvent*/) { Default(); }

protected:
    // The message being handled, for Default().
    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool fromEvent;
        bool defaultRequested;
    };
    CurrentMessage* m_pCurrentMsg = nullptr;
    bool m_bAcceptFiles = false;

    // Finds a handler in the map chain; TRUE with the result when one exists.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    LRESULT DispatchEventMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* pConsumed);

    friend class CWndEventBridge;

    // A window made by Create owns its widget; one taken over does not.
    bool m_bOwnsWidget = false;

private:
    bool m_bDispatchingEvent = false;
    bool m_bLastDefaultRequested = false;
    class CWndEventBridge* m_pBridge = nullptr;
    std::unique_ptr<CMenu> m_pSystemMenu;
};

// Windows that are the subject of the messages a test or the layer sends:
// Qt events are turned into these and back.
struct CWndEvents {
    // Walks PreTranslateMessage from the window up through its parents.
    static BOOL PreTranslate(CWnd* pWnd, MSG* pMsg);
};

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_pDlgWnd(pDlgWnd)
        , m_bSaveAndValidate(bSaveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// The system menu: kept by the layer so that code can add to it and tests can
// invoke its commands; desktops do not show it.
class CMenu {
public:
    struct Item {
        UINT flags;
        UINT_PTR id;
        CString text;
    };
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const wchar_t* lpszNewItem = nullptr);
    int GetMenuItemCount() const { return int(m_items.size()); }
    const std::vector<Item>& Items() const { return m_items; }

private:
    std::vector<Item> m_items;
};

int GetSystemMetrics(int nIndex);
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;

HCURSOR LoadCursorW(void* hInstance, const wchar_t* lpCursorName);
HCURSOR SetCursor(HCURSOR hCursor);
// What SetCursor last made current; for tests.
HCURSOR AfxGetCurrentCursor();
BOOL SetFocus(HWND hWnd);

// Focus rectangles show in a window once the keyboard has been used there
// (Tab, an arrow key, Alt), as Windows' keyboard cues do; a window opened
// while the keyboard was the last input shows them from the start.
bool AfxKeyboardCuesShown(const QWidget* widget);
