// The main window's push button: one solid face colour, normal or hover, and
// no border.
#pragma once

#include "platform/toolkit/button.h"

class CButtonFullColour : public CBCGPButton {
public:
    COLORREF m_clrNormal = 0;
    COLORREF m_clrHover = 0;

    void OnFillBackground(CDC* pDC, const CRect& rectClient) override;
    void OnDrawBorder(CDC* pDC, CRect& rectClient, UINT uiState) override;

    void OnDropFiles(HDROP hDropInfo);

    DECLARE_MESSAGE_MAP()
};
