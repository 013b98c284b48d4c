// The framework's application object and its entry point.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"
#include "platform/ui/wnd.h"

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }

    // The profile store. The framework's own versions keep nothing; an
    // application that wants one overrides all six.
    virtual UINT GetProfileInt(const wchar_t* section, const wchar_t* entry, int nDefault);
    virtual BOOL WriteProfileInt(const wchar_t* section, const wchar_t* entry, int nValue);
    virtual CString GetProfileString(const wchar_t* section, const wchar_t* entry, const wchar_t* lpszDefault = nullptr);
    virtual BOOL WriteProfileString(const wchar_t* section, const wchar_t* entry, const wchar_t* lpszValue);
    virtual BOOL GetProfileBinary(const wchar_t* section, const wchar_t* entry, BYTE** ppData, UINT* pBytes);
    virtual BOOL WriteProfileBinary(const wchar_t* section, const wchar_t* entry, const BYTE* pData, UINT nBytes);

    void OnHelp() {}

    // Heap strings made with _wcsdup and released with free.
    const wchar_t* m_pszAppName = nullptr;
    const wchar_t* m_pszRegistryKey = nullptr;
    const wchar_t* m_pszProfileName = nullptr;
    CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();

// Plays the framework's entry: runs InitInstance, then ExitInstance.
int AfxWinMain(int argc, char** argv);

inline wchar_t* _wcsdup(const wchar_t* s) { return ::wcsdup(s); }
