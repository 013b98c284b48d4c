// The status list of the progress dialog: coloured Status cells, the saved
// location drawn as a link that opens in the shell.
#pragma once

#include "platform/toolkit/listctrl.h"

class CBCGPListCtrlEx : public CBCGPListCtrl {
public:
    COLORREF OnGetCellTextColor(int nRow, int nColumn) override;
    COLORREF OnGetCellBkColor(int nRow, int nColumn) override;
    HFONT OnGetCellFont(int nRow, int nColumn, DWORD dwData = 0) override;

protected:
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonDown(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()
};
