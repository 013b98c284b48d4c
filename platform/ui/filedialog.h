// The framework's open and save file dialogs.
#pragma once

#include "platform/core/clist.h"
#include "platform/core/cstring.h"
#include "platform/ui/wnd.h"

#include <vector>

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_LONGNAMES = 0x00200000;

struct OPENFILENAMEW {
    DWORD lStructSize = sizeof(OPENFILENAMEW);
    const wchar_t* lpstrFilter = nullptr;
    // The caller's name buffer; the chosen names are also kept whole by the
    // dialog, so a selection never needs to fit it.
    wchar_t* lpstrFile = nullptr;
    DWORD nMaxFile = 0;
    const wchar_t* lpstrTitle = nullptr;
    DWORD Flags = 0;
    const wchar_t* lpstrDefExt = nullptr;
};

class CFileDialog {
public:
    CFileDialog(BOOL bOpenFileDialog, const wchar_t* lpszDefExt = nullptr, const wchar_t* lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const wchar_t* lpszFilter = nullptr,
                CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    virtual ~CFileDialog() = default;

    virtual INT_PTR DoModal();
    OPENFILENAMEW& GetOFN() { return m_ofn; }
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;
    CString GetPathName() const;

private:
    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strFilter;
    OPENFILENAMEW m_ofn;
    std::vector<CString> m_paths;
};
