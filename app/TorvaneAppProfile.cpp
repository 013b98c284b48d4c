// The application's profile functions: machine-wide settings under
// HKEY_LOCAL_MACHINE\Software\<registry key>\<profile name>.
#include "app/RegistryProfile.h"
#include "app/TorvaneApp.h"

#include "platform/registry/privateprofile.h"

UINT CTorvaneApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault)
{
    // A CRegistryProfile is built from the current names on each call, so names changed by
    // SetProfileNames apply from the next call on.
    CRegistryProfile profile(m_pszAppName, m_pszRegistryKey, m_pszProfileName);
    if (m_pszRegistryKey != nullptr) {
        HKEY hSecKey = profile.GetSectionKey(lpszSection);
        if (hSecKey == nullptr)
            return UINT(nDefault);
        // A value shorter than 4 bytes leaves the rest zero.
        DWORD dwValue = 0;
        DWORD dwType = 0;
        // dwCount limits the read to the 4 bytes of dwValue.
        DWORD dwCount = sizeof(DWORD);
        LONG lResult = RegQueryValueExW(hSecKey, lpszEntry, nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwValue), &dwCount);
        RegCloseKey(hSecKey);
        if (lResult == ERROR_SUCCESS)
            return UINT(dwValue);
        return UINT(nDefault);
    }
    // Without a registry key, the value comes from the private profile file named by
    // m_pszProfileName.
    return GetPrivateProfileIntW(lpszSection, lpszEntry, nDefault, m_pszProfileName);
}

BOOL CTorvaneApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue)
{
    CRegistryProfile profile(m_pszAppName, m_pszRegistryKey, m_pszProfileName);
    if (m_pszRegistryKey != nullptr) {
        HKEY hSecKey = profile.GetSectionKey(lpszSection);
        if (hSecKey == nullptr)
            return FALSE;
        // Negative numbers keep their bits: -1 is stored as 0xFFFFFFFF, and GetProfileInt returns
        // it as UINT(0xFFFFFFFF).
        const DWORD dwValue = DWORD(nValue);
        LONG lResult = RegSetValueExW(hSecKey, lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                                      sizeof(dwValue));
        RegCloseKey(hSecKey);
        return lResult == ERROR_SUCCESS;
    }
    CString str;
    // The file holds the decimal text, e.g. 42 as "42", which GetPrivateProfileIntW parses back.
    str.Format(L"%d", nValue);
    return WritePrivateProfileStringW(lpszSection, lpszEntry, str.GetString(), m_pszProfileName);
}

CString CTorvaneApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault)
{
    CRegistryProfile profile(m_pszAppName, m_pszRegistryKey, m_pszProfileName);
    // String and binary access delegate entirely to CRegistryProfile, which makes the same choice
    // between registry and file.
    return profile.GetProfileString(lpszSection, lpszEntry, lpszDefault);
}

BOOL CTorvaneApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue)
{
    CRegistryProfile profile(m_pszAppName, m_pszRegistryKey, m_pszProfileName);
    return profile.WriteProfileString(lpszSection, lpszEntry, lpszValue);
}

BOOL CTorvaneApp::GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, BYTE** ppData, UINT* pBytes)
{
    CRegistryProfile profile(m_pszAppName, m_pszRegistryKey, m_pszProfileName);
    return profile.GetProfileBinary(lpszSection, lpszEntry, ppData, pBytes);
}

BOOL CTorvaneApp::WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, const BYTE* pData, UINT nBytes)
{
    CRegistryProfile profile(m_pszAppName, m_pszRegistryKey, m_pszProfileName);
    return profile.WriteProfileBinary(lpszSection, lpszEntry, pData, nBytes);
}
