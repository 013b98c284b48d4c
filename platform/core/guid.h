// GUIDs: random UUIDs, written in the registry form.
#pragma once

#include "platform/core/wintypes.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using REFGUID = const GUID&;
using LPOLESTR = wchar_t*;

// A new random (version 4) UUID.
HRESULT CoCreateGuid(GUID* pguid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal: 38
// characters and the terminator. The characters written, terminator
// included, or 0 when cchMax is too small.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
