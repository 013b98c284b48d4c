/*
 * Creates the program's single application object and runs it. InitInstance prepares common
 * controls, the toolkit and the custom theme, and names the application and its profile store
 * after the product. It then shows the main dialog modally, and returning FALSE ends the program
 * once that dialog closes.
 */
#include "app/TorvaneApp.h"

#include "app/VisualManagerWindowsEx.h"
#include "queue/TorvaneDlg.h"

#include "platform/ui/controls.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

CTorvaneApp theApp;

namespace {
const wchar_t kProductName[] = L"Zelmar Photo Repair";

}  // namespace

BEGIN_MESSAGE_MAP(CTorvaneApp, CBCGPWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CTorvaneApp::CTorvaneApp()
    : m_szNameBuffer{} {}

CTorvaneApp::~CTorvaneApp() = default;

BOOL CTorvaneApp::InitInstance()
{
    InitCommonControls();
    CBCGPWinApp::InitInstance();
    AfxEnableControlContainer(nullptr);
    CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindowsEx));

    // m_pszAppName is released with free and replaced by a _wcsdup copy, so it has to hold a
    // malloc-allocated string or null.
    std::free(const_cast<wchar_t*>(m_pszAppName));
    m_pszAppName = _wcsdup(kProductName);
    // Sets a non-null registry key, which switches the profile functions from a profile file to
    // the registry.
    SetProfileNames(CString(kProductName));

    CTorvaneDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

void CTorvaneApp::SetProfileNames(CString strName)
{
    // Zeroing first leaves a NUL after the copied characters: a 1200-character name keeps 999 and
    // ends at slot 999.
    std::wmemset(m_szNameBuffer, 0, std::size(m_szNameBuffer));
    CString strCopy = strName;
    // Longer names are cut to the buffer rather than written past it.
    const wchar_t* pszName = strCopy.GetString();
    const size_t nChars = std::min<size_t>(std::wcslen(pszName), std::size(m_szNameBuffer) - 1);

    std::free(const_cast<wchar_t*>(m_pszAppName));
    std::wmemcpy(m_szNameBuffer, pszName, nChars);
    m_pszAppName = _wcsdup(m_szNameBuffer);

    std::free(const_cast<wchar_t*>(m_pszRegistryKey));
    std::free(const_cast<wchar_t*>(m_pszProfileName));
    std::wmemcpy(m_szNameBuffer, pszName, nChars);
    m_pszProfileName = _wcsdup(m_szNameBuffer);
    std::wmemcpy(m_szNameBuffer, pszName, nChars);
    m_pszRegistryKey = _wcsdup(m_szNameBuffer);
}
