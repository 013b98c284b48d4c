// The standard controls the system's dialogs hold as members.
#pragma once

#include "platform/ui/wnd.h"

class CStatic : public CWnd {
public:
    HBITMAP SetBitmap(HBITMAP hBitmap) { return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, LPARAM(hBitmap))); }
};

class CButton : public CWnd {
};

class CProgressCtrl : public CWnd {
public:
    int SetPos(int nPos) { return int(SendMessage(PBM_SETPOS, WPARAM(nPos), 0)); }
    int GetPos() const;
};

void InitCommonControls();
BOOL AfxEnableControlContainer(void* pOccManager = nullptr);
