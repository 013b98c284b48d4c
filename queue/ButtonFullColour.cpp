#include "queue/ButtonFullColour.h"

void CButtonFullColour::OnFillBackground(CDC* pDC, const CRect& rectClient)
{
    pDC->FillSolidRect(rectClient, m_bHighlighted ? m_clrHover : m_clrNormal);
}

void CButtonFullColour::OnDrawBorder(CDC*, CRect&, UINT)
{
}
