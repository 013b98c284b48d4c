// The toolkit's dialog: a background colour of its own and the current
// visual manager's look.
#pragma once

#include "platform/core/clist.h"
#include "platform/ui/dialog.h"

// A dialog that keeps a background colour of its own. COLORREF(-1), the starting value, means
// none, which leaves the choice to the visual manager or the palette.
class CBCGPDialog : public CDialog {
    DECLARE_DYNAMIC(CBCGPDialog)
public:
    explicit CBCGPDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr)
        : CDialog(nIDTemplate, pParentWnd) {}

    void SetBackgroundColor(COLORREF color, BOOL bRepaint = TRUE);
    COLORREF GetBackgroundColor() const { return m_clrBackground; }
    void EnableVisualManagerStyle(BOOL bEnable = TRUE, BOOL bNCArea = FALSE, const CList<UINT, UINT>* plstNonSubclassedItems = nullptr);
    BOOL IsVisualManagerStyle() const { return m_bVisualManagerStyle; }
    // Only records the flag; the class and resize-box arguments are ignored.
    void EnableLayout(BOOL bEnable = TRUE, const CRuntimeClass* /*pRTC*/ = nullptr, BOOL /*bResizeBox*/ = TRUE) { m_bLayout = bEnable; }

    BOOL OnInitDialog() override;

    // These handlers add no behaviour of their own and pass the message to Default.
    void OnLButtonUp(UINT /*nFlags*/, CPoint /*point*/) { Default(); }
    void OnMouseMove(UINT /*nFlags*/, CPoint /*point*/) { Default(); }
    BOOL OnEraseBkgnd(CDC* /*pDC*/) { return BOOL(Default()); }
    HBRUSH OnCtlColor(CDC* /*pDC*/, CWnd* /*pWnd*/, UINT /*nCtlColor*/) { return reinterpret_cast<HBRUSH>(Default()); }
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnDestroy() { Default(); }

private:
    void ApplyBackground();

    // Stays COLORREF(-1) until SetBackgroundColor is called; ApplyBackground then falls back.
    COLORREF m_clrBackground = COLORREF(-1);
    // When set and no colour of the dialog's own is given, the visual manager supplies the
    // background.
    BOOL m_bVisualManagerStyle = FALSE;
    BOOL m_bLayout = FALSE;
};
