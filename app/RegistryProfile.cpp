/*
 * Reads and writes profile values either in the registry under
 * HKEY_LOCAL_MACHINE\Software\<registry key>\<profile name>\<section> or, when no registry key is
 * set, in the private profile file named by the profile name. Value access opens the section key
 * through GetSectionKey, which in turn opens the application key through GetAppRegistryKey. Each
 * profile read or write closes the keys it opened before returning, so no handle outlives a call.
 * Strings are stored as REG_SZ and binary data as REG_BINARY. In the file, binary data becomes a
 * string of letters through WriteProfileString and is decoded back through GetProfileString.
 */
#include "app/RegistryProfile.h"

#include "platform/registry/privateprofile.h"

#include <string>
#include <vector>

namespace {

// Every open and create in here requests both read and write access, reads included.
constexpr REGSAM kAccess = KEY_READ | KEY_WRITE;

// The registry keeps text as UTF-16, which is what CString holds.
std::u16string Utf16(LPCTSTR text)
{
    // Goes through the CString's Qt string to get UTF-16 code units; the caller takes the
    // terminating NUL from c_str.
    return CString(text).q().toStdU16String();
}

}  // namespace

CRegistryProfile::CRegistryProfile(LPCTSTR pszAppName, LPCTSTR pszRegistryKey, LPCTSTR pszProfileName)
    : m_pszAppName(pszAppName)
    , m_pszRegistryKey(pszRegistryKey)
    , m_pszProfileName(pszProfileName)
{
}

HKEY CRegistryProfile::GetAppRegistryKey()
{
    HKEY hAppKey = nullptr;
    HKEY hSoftKey = nullptr;
    HKEY hCompanyKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, kAccess, &hSoftKey) == ERROR_SUCCESS) {
        DWORD dw;
        if (RegOpenKeyExW(hSoftKey, m_pszRegistryKey, 0, kAccess, &hCompanyKey) != ERROR_SUCCESS) {
            // Both levels in one step: another process that finds the first
            // must find the second below it too, or its call would fail.
            const CString strPath = CString(m_pszRegistryKey) + L"\\" + CString(m_pszProfileName);
            RegCreateKeyExW(hSoftKey, strPath.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE, kAccess, nullptr, &hAppKey, &dw);
        } else {
            RegOpenKeyExW(hCompanyKey, m_pszProfileName, 0, kAccess, &hAppKey);
        }
    }
    // Only the profile key leaves this method open; the two intermediate handles are closed
    // whether or not the lookups succeeded.
    if (hSoftKey != nullptr)
        RegCloseKey(hSoftKey);
    if (hCompanyKey != nullptr)
        RegCloseKey(hCompanyKey);
    return hAppKey;
}

HKEY CRegistryProfile::GetSectionKey(LPCTSTR lpszSection)
{
    HKEY hAppKey = GetAppRegistryKey();
    if (hAppKey == nullptr)
        return nullptr;
    HKEY hSectionKey = nullptr;
    // A missing section is created, so even reading a section that never existed leaves an empty
    // key behind.
    if (RegOpenKeyExW(hAppKey, lpszSection, 0, kAccess, &hSectionKey) != ERROR_SUCCESS) {
        DWORD dw;
        RegCreateKeyExW(hAppKey, lpszSection, 0, nullptr, REG_OPTION_NON_VOLATILE, kAccess, nullptr, &hSectionKey, &dw);
    }
    // The section handle does not depend on its parent staying open, so closing the application
    // key here leaves hSectionKey usable.
    RegCloseKey(hAppKey);
    return hSectionKey;
}

CString CRegistryProfile::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault)
{
    if (m_pszRegistryKey != nullptr) {
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (hSecKey == nullptr)
            return CString(lpszDefault);
        CString strValue;
        DWORD dwType = 0;
        DWORD dwCount = 0;
        // With no buffer, this first query only reports the stored size in bytes, terminating NUL
        // included.
        LONG lResult = RegQueryValueExW(hSecKey, lpszEntry, nullptr, &dwType, nullptr, &dwCount);
        if (lResult == ERROR_SUCCESS) {
            // Half as many characters as bytes; an odd last byte still fits.
            std::vector<char16_t> buffer((size_t(dwCount) + 1) / 2 + 1, u'\0');
            // Example: "Hello" with its NUL is 12 bytes, so the buffer gets (12+1)/2+1 = 7
            // characters, and after this read buffer[6] is set to NUL.
            lResult = RegQueryValueExW(hSecKey, lpszEntry, nullptr, &dwType, reinterpret_cast<LPBYTE>(buffer.data()),
                                       &dwCount);
            if (lResult == ERROR_SUCCESS) {
                // The text ends at its first NUL, or at the end of the value.
                buffer[dwCount / 2] = u'\0';
                strValue = CString(buffer.data());
            }
        }
        RegCloseKey(hSecKey);
        // A failure of either query, such as a missing entry, returns the default.
        if (lResult == ERROR_SUCCESS)
            return strValue;
        return CString(lpszDefault);
    }

    // In the file path a null default becomes an empty string, and values longer than the
    // 4096-character buffer come back cut.
    if (lpszDefault == nullptr)
        lpszDefault = L"";
    wchar_t szT[4096];
    GetPrivateProfileStringW(lpszSection, lpszEntry, lpszDefault, szT, 4096, m_pszProfileName);
    return CString(szT);
}

BOOL CRegistryProfile::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue)
{
    if (m_pszRegistryKey != nullptr) {
        LONG lResult;
        // A null entry deletes the whole section key and a null value deletes one entry. Anything
        // else is stored as REG_SZ.
        if (lpszEntry == nullptr) {
            HKEY hAppKey = GetAppRegistryKey();
            if (hAppKey == nullptr)
                return FALSE;
            lResult = RegDeleteKeyW(hAppKey, lpszSection);
            RegCloseKey(hAppKey);
        } else if (lpszValue == nullptr) {
            HKEY hSecKey = GetSectionKey(lpszSection);
            if (hSecKey == nullptr)
                return FALSE;
            lResult = RegDeleteValueW(hSecKey, lpszEntry);
            RegCloseKey(hSecKey);
        } else {
            HKEY hSecKey = GetSectionKey(lpszSection);
            if (hSecKey == nullptr)
                return FALSE;
            const std::u16string text = Utf16(lpszValue);
            // The size counts the NUL, so "abc" is stored as (3+1)*2 = 8 bytes.
            lResult = RegSetValueExW(hSecKey, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     DWORD((text.size() + 1) * sizeof(char16_t)));
            RegCloseKey(hSecKey);
        }
        return lResult == ERROR_SUCCESS;
    }
    // The null arguments are passed to WritePrivateProfileStringW unchanged, and its return is the
    // result.
    return WritePrivateProfileStringW(lpszSection, lpszEntry, lpszValue, m_pszProfileName);
}

BOOL CRegistryProfile::GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, BYTE** ppData, UINT* pBytes)
{
    *ppData = nullptr;
    *pBytes = 0;
    if (m_pszRegistryKey != nullptr) {
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (hSecKey == nullptr)
            return FALSE;
        DWORD dwType = 0;
        DWORD dwCount = 0;
        // The size comes first, then a block of exactly that size is handed to the second query.
        LONG lResult = RegQueryValueExW(hSecKey, lpszEntry, nullptr, &dwType, nullptr, &dwCount);
        *pBytes = dwCount;
        if (lResult == ERROR_SUCCESS) {
            *ppData = new BYTE[*pBytes];
            lResult = RegQueryValueExW(hSecKey, lpszEntry, nullptr, &dwType, *ppData, &dwCount);
        }
        RegCloseKey(hSecKey);
        // On any failure the block is freed and both outputs are reset, so the caller owns
        // nothing.
        if (lResult == ERROR_SUCCESS)
            return TRUE;
        // No block, so no size either.
        delete[] ppData[0];
        *ppData = nullptr;
        *pBytes = 0;
        return FALSE;
    }

    // The file holds the letter string made by WriteProfileBinary. A missing entry reads as empty
    // and returns FALSE.
    CString str = GetProfileString(lpszSection, lpszEntry, nullptr);
    if (str.IsEmpty())
        return FALSE;
    // An odd last letter has no partner and is dropped.
    *pBytes = UINT(str.GetLength() / 2);
    *ppData = new BYTE[*pBytes];
    // Each pair holds the low nibble first: "MD" gives ('D'-'A')*16 + ('M'-'A') = 3*16 + 12 =
    // 0x3C.
    for (UINT i = 0; i < *pBytes; i++)
        (*ppData)[i] = BYTE((str.GetAt(int(i * 2 + 1)) - L'A') * 16 + (str.GetAt(int(i * 2)) - L'A'));
    return TRUE;
}

BOOL CRegistryProfile::WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, const BYTE* pData, UINT nBytes)
{
    if (m_pszRegistryKey != nullptr) {
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (hSecKey == nullptr)
            return FALSE;
        LONG lResult = RegSetValueExW(hSecKey, lpszEntry, 0, REG_BINARY, pData, nBytes);
        RegCloseKey(hSecKey);
        return lResult == ERROR_SUCCESS;
    }

    // Low nibble first, as letters from 'A'.
    wchar_t* lpsz = new wchar_t[size_t(nBytes) * 2 + 1];
    size_t i;
    for (i = 0; i < nBytes; i++) {
        // 0x3C becomes 'M' (12) and then 'D' (3), the order GetProfileBinary decodes.
        lpsz[i * 2] = wchar_t((pData[i] & 0x0F) + L'A');
        lpsz[i * 2 + 1] = wchar_t(((pData[i] >> 4) & 0x0F) + L'A');
    }
    // Here i equals nBytes, so the NUL lands in the last of the 2n+1 slots; zero bytes write an
    // empty string.
    lpsz[i * 2] = 0;
    // With no registry key set, this takes WriteProfileString's file path.
    BOOL bResult = WriteProfileString(lpszSection, lpszEntry, lpsz);
    delete[] lpsz;
    return bResult;
}
