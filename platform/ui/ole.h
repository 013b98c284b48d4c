// OLE start-up.
#pragma once

#include "platform/core/wintypes.h"

// Qt's drag and drop and clipboard need no apartment: nothing to start.
inline HRESULT OleInitialize(void* pvReserved)
{
    (void)pvReserved;
    return S_OK;
}
