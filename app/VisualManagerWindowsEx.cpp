/*
 * Theme overrides for grid headers: the background is a single solid fill, and each header item
 * draws the 2013 base border and then a one-pixel line over its bottom row.
 */
#include "app/VisualManagerWindowsEx.h"

IMPLEMENT_DYNCREATE(CMFCVisualManagerWindowsEx, CBCGPVisualManager2013)

void CMFCVisualManagerWindowsEx::OnFillHeaderCtrlBackground(CBCGPHeaderCtrl*, CDC* pDC, CRect rect)
{
    pDC->FillSolidRect(rect, 0x4A4A4A);
}

void CMFCVisualManagerWindowsEx::OnDrawHeaderCtrlBorder(CBCGPHeaderCtrl* pCtrl, CDC* pDC, CRect& rect, BOOL bIsPressed, BOOL bIsHighlighted)
{
    CBCGPVisualManager2013::OnDrawHeaderCtrlBorder(pCtrl, pDC, rect, bIsPressed, bIsHighlighted);
    pDC->FillSolidRect(CRect(rect.left, rect.bottom - 1, rect.right, rect.bottom), 0xB3ADAB);
}
