// The queue grid: fixed 40-pixel rows, a 24-pixel header and a 1-pixel band
// in front of the first column.
#pragma once

#include "platform/toolkit/grid.h"

class CBCGPReportCtrlEx : public CBCGPGridCtrl {
public:
    CBCGPReportCtrlEx();
    ~CBCGPReportCtrlEx() override = default;

    int GetLeftOffset() const override { return 1; }

protected:
    void SetRowHeight() override;
    CRect OnGetHeaderRect(CDC* pDC, const CRect& rectDraw) override;
};
