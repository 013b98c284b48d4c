/*
 * Keeps the single application object reachable through AfxGetApp and gives the profile store its
 * do-nothing defaults: every read returns the default it was given and every write reports FALSE.
 */
#include "platform/ui/winapp.h"

#include <cstdlib>

namespace {
CWinApp* g_pApp = nullptr;
}  // namespace

CWinApp::CWinApp()
{
    // The most recently constructed application becomes the one AfxGetApp returns.
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    // The three name strings are owned by the application and released with free, matching their
    // _wcsdup allocation; free does nothing for a member still null.
    std::free(const_cast<wchar_t*>(m_pszAppName));
    std::free(const_cast<wchar_t*>(m_pszRegistryKey));
    std::free(const_cast<wchar_t*>(m_pszProfileName));
    // Cleared only while this object is still the registered one, so destroying an older
    // application leaves a newer one reachable.
    if (g_pApp == this)
        g_pApp = nullptr;
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

UINT CWinApp::GetProfileInt(const wchar_t*, const wchar_t*, int nDefault) { return UINT(nDefault); }
BOOL CWinApp::WriteProfileInt(const wchar_t*, const wchar_t*, int) { return FALSE; }
CString CWinApp::GetProfileString(const wchar_t*, const wchar_t*, const wchar_t* lpszDefault) { return CString(lpszDefault); }
BOOL CWinApp::WriteProfileString(const wchar_t*, const wchar_t*, const wchar_t*) { return FALSE; }
// The outputs are set to null and zero, so a caller that ignores the FALSE result holds no stale
// pointer or size.
BOOL CWinApp::GetProfileBinary(const wchar_t*, const wchar_t*, BYTE** ppData, UINT* pBytes)
{
    *ppData = nullptr;
    *pBytes = 0;
    return FALSE;
}
BOOL CWinApp::WriteProfileBinary(const wchar_t*, const wchar_t*, const BYTE*, UINT) { return FALSE; }
