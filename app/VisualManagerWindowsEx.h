// The program's theme: the 2013 look with a dark header and a light line
// along the bottom of every header item.
#pragma once

#include "platform/toolkit/visualmanager.h"

class CMFCVisualManagerWindowsEx : public CBCGPVisualManager2013 {
    DECLARE_DYNCREATE(CMFCVisualManagerWindowsEx)
public:
    void OnFillHeaderCtrlBackground(CBCGPHeaderCtrl* pCtrl, CDC* pDC, CRect rect) override;
    void OnDrawHeaderCtrlBorder(CBCGPHeaderCtrl* pCtrl, CDC* pDC, CRect& rect, BOOL bIsPressed, BOOL bIsHighlighted) override;
};
