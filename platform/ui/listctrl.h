// The list-view control in report view: rows of items with sub-items under a
// column header. Every call is safe from any thread: it runs on the UI thread
// while the caller waits, as a sent message does.
#pragma once

#include "platform/ui/wnd.h"

#include <memory>

class CHeaderCtrl;
class ListViewWidget;
class QHeaderView;

// Window styles of the control.
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_ALIGNLEFT = 0x0800;

// Extended styles.
constexpr DWORD LVS_EX_GRIDLINES = 0x00000001;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;

// Column formats.
constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;

// Item masks and states.
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;

// Hit-test results.
constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;

struct LVHITTESTINFO {
    CPoint pt;  // in client coordinates
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = 0;
    int iGroup = 0;
};

// One cell about to be drawn, as the control's custom-draw notification hands
// it to the control's owner at the sub-item pre-paint stage: the handler may
// change the colours and choose a font (null keeps the list's).
struct LVCELLDRAW {
    int nItem;
    int nSubItem;
    LPARAM lItemParam;
    COLORREF clrText;
    COLORREF clrTextBk;
    HFONT hFont;
};

class CListCtrl : public CWnd {
public:
    CListCtrl();
    ~CListCtrl() override;

    int InsertColumn(int nCol, const wchar_t* lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1, int nSubItem = -1);
    int InsertItem(UINT nMask, int nItem, const wchar_t* lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam);
    int InsertItem(int nItem, const wchar_t* lpszItem) { return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0); }
    BOOL SetItemText(int nItem, int nSubItem, const wchar_t* lpszText);
    BOOL SetItemText(int nItem, int nSubItem, const CString& text) { return SetItemText(nItem, nSubItem, text.GetString()); }
    // The cell's whole text; empty for a cell that does not exist.
    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemCount() const;
    UINT GetItemState(int nItem, UINT nMask) const;

    DWORD SetExtendedStyle(DWORD dwNewStyle);
    DWORD GetExtendedStyle() const;

    // The item and sub-item under pInfo->pt; the item, or -1 for none.
    int SubItemHitTest(LVHITTESTINFO* pInfo);

    CHeaderCtrl* GetHeaderCtrl() const;

    COLORREF GetTextColor() const;
    COLORREF GetBkColor() const;

protected:
    void PreSubclassWindow() override;
    // Custom drawing of one cell; the default leaves it as it is.
    virtual void OnPrePaintSubItem(LVCELLDRAW* /*pDraw*/) {}
    // Puts another header view over the columns, widths kept.
    void SetHeaderView(QHeaderView* header);
    // A mouse event on the rows' area; TRUE when a handler consumed it.
    bool OnViewportEvent(QEvent* event);

private:
    friend class ListViewWidget;
    ListViewWidget* View() const;

    // The cells' texts as the view holds them, kept by the user-interface
    // thread as the view changes, so that other threads read the list without
    // waiting for that thread.
    struct TextMirror;
    void FollowView();
    std::shared_ptr<TextMirror> m_pMirror;

    DWORD m_dwExStyle = 0;
    mutable std::unique_ptr<CHeaderCtrl> m_pHeaderWrapper;
};
