/*
 * Pins the grid's rows at 40 pixels and cuts its header to 24 pixels, whatever the font.
 */
#include "queue/ReportCtrlEx.h"

namespace {
constexpr int kRowHeight = 40;
constexpr int kHeaderHeight = 24;
}  // namespace

CBCGPReportCtrlEx::CBCGPReportCtrlEx()
{
    SetRowHeight();
}

void CBCGPReportCtrlEx::SetRowHeight()
{
    // Whatever the font, rows keep their height.
    m_nRowHeight = kRowHeight;
    m_nLargeRowHeight = kRowHeight;
    m_nBaseHeight = kRowHeight;
    m_nButtonWidth = kRowHeight;
}

CRect CBCGPReportCtrlEx::OnGetHeaderRect(CDC* pDC, const CRect& rectDraw)
{
    CRect rect = CBCGPGridCtrl::OnGetHeaderRect(pDC, rectDraw);
    // An empty header rect is returned unchanged, so no header area is made where the base gives
    // none.
    if (rect.IsRectEmpty())
        return rect;
    rect.bottom = rect.top + kHeaderHeight;
    return rect;
}
