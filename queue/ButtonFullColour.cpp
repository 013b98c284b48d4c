/*
 * Paints the button as a flat rectangle in its normal or hover colour, draws no border, and passes
 * files dropped on it to the queue.
 */
#include "queue/ButtonFullColour.h"

#include "queue/FileQueue.h"

BEGIN_MESSAGE_MAP(CButtonFullColour, CBCGPButton)
    ON_WM_DROPFILES()
END_MESSAGE_MAP()

void CButtonFullColour::OnFillBackground(CDC* pDC, const CRect& rectClient)
{
    pDC->FillSolidRect(rectClient, m_bHighlighted ? m_clrHover : m_clrNormal);
}

void CButtonFullColour::OnDrawBorder(CDC*, CRect&, UINT)
{
}

void CButtonFullColour::OnDropFiles(HDROP hDropInfo)
{
    AddDroppedFiles(this, hDropInfo);
    Default();
}
