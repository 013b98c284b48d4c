// The application object: names the program, selects its theme and runs the
// main window as the program's main loop.
#pragma once

#include "platform/toolkit/bcgapp.h"
#include "platform/ui/msgmap.h"

class CTorvaneApp : public CBCGPWinApp {
public:
    CTorvaneApp();
    ~CTorvaneApp() override;

    BOOL InitInstance() override;

    // Gives the application name, the registry key and the profile name each
    // its own heap copy of strName.
    void SetProfileNames(CString strName);

    // The profile store lives under HKEY_LOCAL_MACHINE (TorvaneAppProfile.cpp).
    UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) override;
    BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue) override;
    CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr) override;
    BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue) override;
    BOOL GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, BYTE** ppData, UINT* pBytes) override;
    BOOL WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, const BYTE* pData, UINT nBytes) override;

    // Scratch buffer through which names are copied.
    wchar_t m_szNameBuffer[1000];

    DECLARE_MESSAGE_MAP()
};

extern CTorvaneApp theApp;
