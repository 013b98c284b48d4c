/*
 * Answers the folder picker with the platform's folder prompt; the global manager starts null.
 */
#include "platform/toolkit/shellmanager.h"

#include "platform/ui/prompts.h"

CBCGPShellManager* g_pShellManager = nullptr;

BOOL CBCGPShellManager::BrowseForFolder(CString& strOutFolder, CWnd*, const wchar_t*, const wchar_t* lpszTitle, UINT, int* piFolderImage)
{
    const CString folder = AfxAskFolder(CString(lpszTitle));
    if (piFolderImage)
        *piFolderImage = -1;
    // An empty answer returns FALSE and leaves strOutFolder unchanged.
    if (folder.IsEmpty())
        return FALSE;
    strOutFolder = folder;
    return TRUE;
}
