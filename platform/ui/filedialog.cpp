#include "platform/ui/filedialog.h"

#include "platform/core/files.h"
#include "platform/ui/prompts.h"

#include <algorithm>
#include <cwchar>

CFileDialog::CFileDialog(BOOL bOpenFileDialog, const wchar_t* lpszDefExt, const wchar_t* lpszFileName, DWORD dwFlags,
                         const wchar_t* lpszFilter, CWnd*, DWORD, BOOL)
    : m_bOpenFileDialog(bOpenFileDialog)
    , m_strDefExt(lpszDefExt)
    , m_strFilter(lpszFilter)
{
    m_ofn.Flags = dwFlags;
    m_ofn.lpstrDefExt = lpszDefExt;
    (void)lpszFileName;
}

INT_PTR CFileDialog::DoModal()
{
    m_paths.clear();
    const QStringList filters = AfxFilterToNameFilters(m_strFilter);
    if (m_bOpenFileDialog) {
        auto chosen = AfxAskOpenFiles(CString(), filters, (m_ofn.Flags & OFN_ALLOWMULTISELECT) != 0);
        if (!chosen || chosen->isEmpty())
            return IDCANCEL;
        // A name the dialog could not show exactly is taken back to its one
        // file on disk, or left out: never exchanged for a neighbour.
        for (const QString& path : *chosen) {
            if (std::optional<CString> exact = AfxExactShownPath(CString(path)))
                m_paths.push_back(*exact);
        }
        if (m_paths.empty())
            return IDCANCEL;
    } else {
        auto chosen = AfxAskSaveFile(CString(), filters, m_strDefExt, (m_ofn.Flags & OFN_OVERWRITEPROMPT) != 0);
        if (!chosen || chosen->isEmpty())
            return IDCANCEL;
        m_paths.emplace_back(*chosen);
    }
    // The first name also goes into the caller's buffer, as far as it fits.
    if (m_ofn.lpstrFile && m_ofn.nMaxFile > 0) {
        const wchar_t* first = m_paths.front().GetString();
        const size_t n = std::min<size_t>(std::wcslen(first), m_ofn.nMaxFile - 1);
        std::wmemcpy(m_ofn.lpstrFile, first, n);
        m_ofn.lpstrFile[n] = L'\0';
    }
    return IDOK;
}

POSITION CFileDialog::GetStartPosition() const
{
    return m_paths.empty() ? nullptr : reinterpret_cast<POSITION>(m_ofn.lpstrFile);
}

CString CFileDialog::GetNextPathName(POSITION& pos) const
{
    if (!pos || m_paths.empty()) {
        pos = nullptr;
        return CString();
    }
    // A position is the name buffer for the first name, else the next name.
    size_t index = 0;
    if (pos != reinterpret_cast<POSITION>(m_ofn.lpstrFile)) {
        const auto* p = reinterpret_cast<const CString*>(pos);
        index = size_t(p - m_paths.data());
    }
    if (index >= m_paths.size()) {
        pos = nullptr;
        return CString();
    }
    pos = index + 1 < m_paths.size() ? reinterpret_cast<POSITION>(const_cast<CString*>(&m_paths[index + 1])) : nullptr;
    return m_paths[index];
}

CString CFileDialog::GetPathName() const
{
    return m_paths.empty() ? CString() : m_paths.front();
}
