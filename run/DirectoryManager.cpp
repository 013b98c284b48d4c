#include "run/DirectoryManager.h"

#include "platform/core/files.h"
#include "platform/core/paths.h"

CDirectoryManager::~CDirectoryManager()
{
}

bool CDirectoryManager::CreateDirectories(CString strPath, bool* pbMadeLast)
{
    if (pbMadeLast)
        *pbMadeLast = false;
    if (strPath.IsEmpty() || strPath.Find(PATH_SEP) < 0)
        return false;

    const int nLength = strPath.GetLength();
    CString strRunning;
    int p = -1;
    for (;;) {
        int q = p + 1 < nLength ? strPath.Find(PATH_SEP, p + 1) : -1;
        if (q < 0)
            q = nLength;
        CString strComponent = strPath.Mid(p + 1, q - (p + 1));

        if (q == 0) {
            // A leading separator is the root, the first level of an
            // absolute path.
            strRunning = CString(PATH_SEP);
        } else if (!strRunning.IsEmpty() && strRunning[strRunning.GetLength() - 1] != PATH_SEP) {
            strRunning += PATH_SEP;
            strRunning += strComponent;
        } else {
            strRunning += strComponent;
        }

        // Levels that exist already or cannot be made fail quietly; the
        // deeper ones are tried all the same.
        const BOOL bMade = CreateDirectoryW(strRunning, nullptr);
        if (pbMadeLast && strRunning[strRunning.GetLength() - 1] != PATH_SEP)
            *pbMadeLast = bMade != FALSE;

        p = q;
        if (q >= nLength)
            break;
    }
    return true;
}
