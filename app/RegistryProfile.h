// The application's profile store under HKEY_LOCAL_MACHINE, with a private
// profile file in its place while the application has no registry key.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"
#include "platform/registry/registry.h"

class CRegistryProfile {
public:
    // Borrows the three names for the length of one call; owns nothing.
    CRegistryProfile(LPCTSTR pszAppName, LPCTSTR pszRegistryKey, LPCTSTR pszProfileName);

    // The open key Software\<registry key>\<profile name>, or NULL; the caller
    // closes it.
    HKEY GetAppRegistryKey();
    // The open section key below it, created when missing, or NULL; the
    // caller closes it.
    HKEY GetSectionKey(LPCTSTR lpszSection);

    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault);
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
    // On TRUE the caller owns *ppData and frees it with delete[].
    BOOL GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, BYTE** ppData, UINT* pBytes);
    BOOL WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, const BYTE* pData, UINT nBytes);

    LPCTSTR m_pszAppName;
    LPCTSTR m_pszRegistryKey;
    LPCTSTR m_pszProfileName;
};
