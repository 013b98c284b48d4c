// The toolkit's application object.
#pragma once

#include "platform/ui/winapp.h"

class CBCGPWinApp : public CWinApp {
public:
    // Prepares the toolkit: its shell manager among others.
    BOOL InitInstance() override;
    int ExitInstance() override;
};
