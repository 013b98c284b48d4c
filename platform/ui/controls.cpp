#include "platform/ui/controls.h"


// Qt registers its widgets itself; nothing to prepare.
void InitCommonControls() {}

BOOL AfxEnableControlContainer(void*)
{
    return TRUE;
}
