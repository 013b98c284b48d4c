// Asks the shell for the type name of a file, from its name alone.
#pragma once

#include "platform/core/cstring.h"

class CUseShGetFileInfo {
public:
    virtual ~CUseShGetFileInfo() = default;
    CString GetFileTypeName(CString strPath);
};
