// The CSV report of a run: the status list as UTF-16LE text without a
// byte-order mark, every field quoted, CRLF after every line.
#include "run/DlgProgressNew.h"

#include "platform/core/archive.h"
#include "platform/core/files.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/header.h"
#include "platform/ui/listctrl.h"
#include "platform/ui/prompts.h"

#include <cwchar>
#include <vector>

namespace {

// A quotation mark inside a field is doubled, as CSV readers expect; file
// names on Linux may hold one.
CString QuoteField(const CString& text)
{
    CString quoted(text);
    quoted.Replace(L"\"", L"\"\"");
    return quoted;
}

// Every field is wrapped in quotes and joined by ",", for example {a, b"c} becomes "a","b""c"
// followed by CRLF. An empty vector gives a single empty field: the opening quote plus the closing
// quote and CRLF.
CString BuildLine(const std::vector<CString>& fields)
{
    CString line(L"\"");
    for (size_t i = 0; i < fields.size(); ++i) {
        line += QuoteField(fields[i]);
        line += (i + 1 < fields.size()) ? L"\",\"" : L"\"\r\n";
    }
    if (fields.empty())
        line += L"\"\r\n";
    return line;
}

// All code units of the line, little-endian.
BOOL WriteLine(CArchive& ar, const CString& line)
{
    // Each UTF-16 code unit becomes two bytes, low byte first, so 'A' (0x0041) is written as 41
    // 00. A surrogate pair goes out as its two units, and no byte-order mark is added anywhere.
    const QString& s = line.q();
    std::vector<BYTE> bytes(size_t(s.size()) * 2);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s.at(i).unicode();
        bytes[size_t(i) * 2] = BYTE(u & 0xFF);
        bytes[size_t(i) * 2 + 1] = BYTE(u >> 8);
    }
    // The caller stops writing rows at the first FALSE returned here.
    return ar.Write(bytes.data(), UINT(bytes.size()));
}

}  // namespace

void CDlgProgressNew::OnBnClickedSaveReport()
{
    SaveReportToCsv(&m_wndList);
}

void CDlgProgressNew::SaveReportToCsv(CListCtrl* pList)
{
    // FALSE makes this a save dialog. ".csv" is added when the user types no extension, and
    // replacing an existing file is confirmed first.
    CFileDialog dlg(FALSE, L".csv", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    L"CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||", this, 0, TRUE);
    if (dlg.DoModal() != IDOK)
        return;
    const CString strPath = dlg.GetPathName();

    CFile file;
    // modeCreate without modeNoTruncate empties a file that already exists.
    if (!file.Open(strPath.GetString(), CFile::modeCreate | CFile::modeWrite)) {
        AfxMessageBox(L"Unable to create file at location : " + strPath + L"\nPlease select different location.", MB_OK);
        return;
    }

    BOOL bWritten = TRUE;
    {
        // The archive buffers 4096 bytes. Its scope ends before file.Close, so its buffer goes to
        // the file first.
        CArchive ar(&file, CArchive::store, 4096);
        CHeaderCtrl* pHeader = pList->GetHeaderCtrl();
        // Without a header there are zero columns, so the heading line and every row are each one
        // empty field.
        const int nColumns = pHeader ? pHeader->GetItemCount() : 0;

        std::vector<CString> fields;
        for (int nCol = 0; nCol < nColumns; ++nCol)
            fields.push_back(GetColumnHeading(pList, nCol));
        bWritten = WriteLine(ar, BuildLine(fields));

        const int nRows = pList->GetItemCount();
        for (int nRow = 0; nRow < nRows && bWritten; ++nRow) {
            fields.clear();
            for (int nCol = 0; nCol < nColumns; ++nCol)
                fields.push_back(pList->GetItemText(nRow, nCol));
            bWritten = WriteLine(ar, BuildLine(fields));
        }
        // Close flushes what is still buffered, and a failure there also counts as an unwritten
        // report.
        if (!ar.Close())
            bWritten = FALSE;
    }
    file.Close();

    // When the path's attributes cannot be read, GetFileAttributesW returns all bits set, device
    // bit included, so nothing is unlinked in that case.
    if (!bWritten) {
        // A report cut short is worse than none; a device is left alone.
        if (!(GetFileAttributesW(strPath) & FILE_ATTRIBUTE_DEVICE))
            _wunlink(strPath);
        AfxMessageBox(L"Unable to write the report to : " + strPath + L"\nThe report was not saved.", MB_OK);
    }
}

CString CDlgProgressNew::GetColumnHeading(CListCtrl* pList, int nColumn)
{
    CString strHeading;
    CHeaderCtrl* pHeader = pList->GetHeaderCtrl();
    if (!pHeader)
        return strHeading;
    if (nColumn >= pHeader->GetItemCount())
        return strHeading;
    // The header copies at most 255 characters plus the terminator. The zeroed buffer makes a
    // failed GetItem give an empty heading.
    wchar_t szText[256] = {};
    HDITEM item;
    item.mask = HDI_TEXT;
    item.pszText = szText;
    item.cchTextMax = 256;
    if (pHeader->GetItem(nColumn, &item))
        strHeading = CString(szText);
    return strHeading;
}
