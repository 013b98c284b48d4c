// The toolkit's shared fonts, made on first use: the regular ones from the
// desktop's font, the default GUI ones from the dialog font.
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
