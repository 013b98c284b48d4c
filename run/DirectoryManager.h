// Creates every level of a path, outermost first.
#pragma once

#include "platform/core/cstring.h"

class CDirectoryManager {
public:
    CDirectoryManager() = default;
    virtual ~CDirectoryManager();

    // False for an empty path or one without a separator (nothing is made),
    // true otherwise, whatever each level's creation reported. pbMadeLast,
    // when given, tells whether this call made the deepest level itself.
    bool CreateDirectories(CString strPath, bool* pbMadeLast = nullptr);
};
