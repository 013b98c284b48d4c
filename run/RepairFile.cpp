#include "run/RepairFile.h"

#include "platform/core/files.h"
#include "platform/core/paths.h"

CString MakeUniqueFolderPath(CString strBase, CString strName)
{
    CString strCandidate = strBase + strName + PATH_SEP;
    if (_waccess(strCandidate, 0) != 0)
        return strCandidate;

    for (int n = 0;; ++n) {
        CString strNumbered;
        strNumbered.Format(L"%s(%d)", strName, n);
        strCandidate = strBase + strNumbered + PATH_SEP;
        if (_waccess(strCandidate, 0) != 0)
            return strCandidate;
    }
}
