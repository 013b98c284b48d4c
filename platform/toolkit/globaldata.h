// The toolkit's shared fonts, made from the desktop's font on first use.
#pragma once

#include "platform/ui/gdi.h"

struct BCGPGLOBAL_DATA {
    CFont fontRegular;
    CFont fontBold;
    CFont fontDefaultGUIBold;
    CFont fontDefaultGUIUnderline;
    BCGPGLOBAL_DATA();
};

BCGPGLOBAL_DATA& AfxGetToolkitGlobalData();
#define globalData (AfxGetToolkitGlobalData())
#define afxGlobalData (AfxGetToolkitGlobalData())
