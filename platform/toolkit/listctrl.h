// The toolkit's list control: per-cell colours and fonts through virtual
// hooks, its header drawn by the current visual manager, and optionally the
// visual manager's list colours.
#pragma once

#include "platform/toolkit/header.h"
#include "platform/ui/listctrl.h"

class CBCGPListCtrl : public CListCtrl {
public:
    // Asked for every cell before it is drawn: background, text, font.
    virtual COLORREF OnGetCellTextColor(int nRow, int nColumn);
    virtual COLORREF OnGetCellBkColor(int nRow, int nColumn);
    // Null keeps the list's font.
    virtual HFONT OnGetCellFont(int nRow, int nColumn, DWORD dwData = 0);

    // With the style on, the list takes its colours from the visual manager.
    void EnableVisualManagerStyle(BOOL bEnable = TRUE);

protected:
    void PreSubclassWindow() override;
    void OnPrePaintSubItem(LVCELLDRAW* pDraw) override;

    CBCGPHeaderCtrl m_wndHeader;

private:
    BOOL m_bVisualManagerStyle = FALSE;
};
