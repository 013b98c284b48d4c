/*
 * Gives the list control the toolkit's header and answers its per-cell colour and font requests.
 * The colours come from the visual manager when the style is on, and from the list's own colours
 * otherwise.
 */
#include "platform/toolkit/listctrl.h"

#include "platform/toolkit/visualmanager.h"

#include <QPalette>
#include <QWidget>

void CBCGPListCtrl::PreSubclassWindow()
{
    CListCtrl::PreSubclassWindow();
    QHeaderView* header = AfxCreateToolkitHeaderView(m_hWnd);
    SetHeaderView(header);
    // Attaching the header to m_wndHeader lets the header view find its CBCGPHeaderCtrl and draw
    // through it.
    m_wndHeader.Attach(header);
}

COLORREF CBCGPListCtrl::OnGetCellTextColor(int, int)
{
    return m_bVisualManagerStyle ? CBCGPVisualManager::GetInstance()->GetListControlTextColor() : GetTextColor();
}

COLORREF CBCGPListCtrl::OnGetCellBkColor(int, int)
{
    return m_bVisualManagerStyle ? CBCGPVisualManager::GetInstance()->GetListControlFillColor() : GetBkColor();
}

HFONT CBCGPListCtrl::OnGetCellFont(int, int, DWORD)
{
    return nullptr;
}

void CBCGPListCtrl::EnableVisualManagerStyle(BOOL bEnable)
{
    // The flag is set first so the cell hooks follow the new style. Turning the style off puts
    // back a default palette.
    m_bVisualManagerStyle = bEnable;
    AfxRunOnUiThread([&] {
        if (!m_hWnd)
            return;
        if (bEnable) {
            CBCGPVisualManager* vm = CBCGPVisualManager::GetInstance();
            QPalette pal = m_hWnd->palette();
            pal.setColor(QPalette::Base, AfxColorFromRef(vm->GetListControlFillColor()));
            pal.setColor(QPalette::Text, AfxColorFromRef(vm->GetListControlTextColor()));
            m_hWnd->setPalette(pal);
        } else {
            m_hWnd->setPalette(QPalette());
        }
        m_hWnd->update();
    });
}

void CBCGPListCtrl::OnPrePaintSubItem(LVCELLDRAW* pDraw)
{
    // The hooks are asked for each cell before it is drawn; the item's lParam reaches the font
    // hook cut to a DWORD.
    pDraw->clrTextBk = OnGetCellBkColor(pDraw->nItem, pDraw->nSubItem);
    pDraw->clrText = OnGetCellTextColor(pDraw->nItem, pDraw->nSubItem);
    if (HFONT hFont = OnGetCellFont(pDraw->nItem, pDraw->nSubItem, DWORD(pDraw->lItemParam)))
        pDraw->hFont = hFont;
}
