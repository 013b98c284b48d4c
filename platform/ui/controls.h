// The standard controls the system's dialogs hold as members.
#pragma once

#include "platform/ui/wnd.h"

class CStatic : public CWnd {
};

class CButton : public CWnd {
};

class CProgressCtrl : public CWnd {
};

void InitCommonControls();
BOOL AfxEnableControlContainer(void* pOccManager = nullptr);
