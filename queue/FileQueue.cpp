// The file queue of the main window: adding files by dialog or drop, and
// removing them.
#include "queue/FileQueue.h"

#include "queue/TorvaneDlg.h"
#include "queue/UseShGetFileInfo.h"

#include "platform/core/files.h"
#include "platform/core/thread.h"
#include "platform/shell/fileinfo.h"
#include "platform/ui/drop.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/prompts.h"
#include "platform/ui/uithread.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

const wchar_t kPictureFilter[] = L"Picture Files|*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.ico;*.tif;*.tiff;*.tga;*.pcx;*.wbmp;*.wmf;*.emf;*.j2k;*.jp2;"
                                 L"*.jbg;*.j2c;*.jpc;*.pgx;*.pnm;*.pgm;*.ppm;*.ras;*.mng;*.jng;*.ska;*.nef;*.crw;*.cr2;*.mrw;*.raf;*.erf;*.3fr;"
                                 L"*.dcr;*.raw;*.dng;*.pef;*.x3f;*.arw;*.sr2;*.mef;*.orf;*.psd| "
                                 L"All Files(*.*)|*.*||";

// A slice of a long list takes about this long before the window repaints.
constexpr std::uint64_t kSliceMs = 50;
constexpr int kPathsBetweenClockReads = 256;

// The dialog hands back every chosen path whole, however many there are; the
// name buffer only receives the first, so one path's room is enough.
constexpr DWORD kNameBufferChars = 4096;

// Blanks at either end are legal in a name: a path that names something as
// it stands is kept whole, so that trimming never leads to another file.
void TrimUnlessItNamesAFile(CString& strPath)
{
    // Only a path with blanks around it needs the look at the disk.
    CString strTrimmed = strPath;
    strTrimmed.Trim();
    if (strTrimmed.GetLength() != strPath.GetLength() && GetFileAttributesW(strPath) == INVALID_FILE_ATTRIBUTES)
        strPath = strTrimmed;
}

}  // namespace

void CTorvaneDlg::AddFilesToList(CList<CString>& lstFiles)
{
    // Exact text, letter case included; hashed, as queues run to a hundred
    // thousand paths that share long folder prefixes.
    std::unordered_set<CString> setQueued;
    const int nRows = m_wndQueueGrid.GetRowCount(FALSE);
    setQueued.reserve(size_t(nRows) + size_t(lstFiles.GetCount()));
    for (int i = 0; i < nRows; ++i) {
        CBCGPGridRow* pRow = m_wndQueueGrid.GetRow(i);
        if (pRow && pRow->GetItem(0))
            setQueued.insert(pRow->GetItem(0)->GetLabel());
    }

    // One note shared by every row.
    const _variant_t varNote(L"No reference file needed");
    CUseShGetFileInfo shellInfo;
    // A long list keeps the window painted: every slice's rows are shown,
    // and the user's input waits until the whole list is in.
    std::uint64_t ullSliceStart = GetTickCount64();
    int nInSlice = 0;
    bool bListShown = nRows > 0;
    for (POSITION pos = lstFiles.GetHeadPosition(); pos;) {
        if (++nInSlice == kPathsBetweenClockReads) {
            nInSlice = 0;
            if (GetTickCount64() - ullSliceStart >= kSliceMs) {
                m_wndQueueGrid.AdjustLayout();
                // The view changes once, with the first rows; the whole
                // window is not painted again for every slice.
                if (!bListShown && m_wndQueueGrid.GetRowCount(FALSE) > 0) {
                    UpdateListState();
                    bListShown = true;
                }
                AfxServeWindowsDuringTask();
                ullSliceStart = GetTickCount64();
            }
        }
        CString strPath = lstFiles.GetNext(pos);
        TrimUnlessItNamesAFile(strPath);
        // Taken into the set at once, so that the path is hashed once; a path
        // that is no file leaves it again.
        const auto [itQueued, bNew] = setQueued.insert(strPath);
        if (!bNew)
            continue;

        // A missing path has every bit set, the directory bit included. FIFOs,
        // sockets and devices are no photos: reading one could block the
        // repair for ever. A path queued as no link is refused at its turn
        // if it has become one: it no longer names what was queued.
        const DWORD dwAttributes = AfxGetFileAttributesNotingLinks(strPath);
        if (dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
            setQueued.erase(itQueued);
            continue;
        }

        CBCGPGridRow* pRow = m_wndQueueGrid.CreateRow(m_wndQueueGrid.GetColumnCount(FALSE));

        CBCGPGridItem* pPathItem = pRow->GetItem(0);
        pPathItem->SetFlags(pPathItem->GetFlags() | BCGP_GRID_ITEM_MULTILINE | BCGP_GRID_ITEM_WORDWRAP);
        SHFILEINFOW sfi;
        SHGetFileInfoW(strPath, FILE_ATTRIBUTE_NORMAL_INFO, &sfi, 696, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
        pPathItem->SetImage(sfi.iIcon, TRUE);
        pPathItem->SetValue(_variant_t(strPath), TRUE);
        pPathItem->SetReadOnly(TRUE);

        CBCGPGridItem* pTypeItem = pRow->GetItem(1);
        pTypeItem->SetValue(_variant_t(shellInfo.GetFileTypeName(strPath)), TRUE);
        pTypeItem->SetReadOnly(TRUE);

        CBCGPGridItem* pNoteItem = pRow->GetItem(2);
        pPathItem->AllowEdit(FALSE);
        pTypeItem->AllowEdit(FALSE);
        pNoteItem->AllowEdit(FALSE);

        pNoteItem->SetValue(varNote, TRUE);
        pNoteItem->SetReadOnly(TRUE);
        pNoteItem->SetTextColor(RGB(192, 192, 192), TRUE);

        m_wndQueueGrid.AddRow(pRow, FALSE);
    }

    m_wndQueueGrid.AdjustLayout();
    UpdateListState();
}

void CTorvaneDlg::OnBnClickedAdd()
{
    CFileDialog dlgFile(TRUE, nullptr, nullptr,
                        OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_LONGNAMES,
                        kPictureFilter, nullptr, 0, TRUE);

    std::unique_ptr<wchar_t[]> pNameBuffer(new wchar_t[kNameBufferChars]());
    dlgFile.GetOFN().nMaxFile = kNameBufferChars;
    dlgFile.GetOFN().lpstrFile = pNameBuffer.get();

    if (dlgFile.DoModal() == IDOK) {
        CList<CString> lstFiles(10);
        POSITION pos = dlgFile.GetStartPosition();
        while (pos) {
            CString strPath = dlgFile.GetNextPathName(pos);
            TrimUnlessItNamesAFile(strPath);
            lstFiles.AddTail(strPath);
        }
        AddFilesToList(lstFiles);
    }
    pNameBuffer.reset();

    m_wndQueueGrid.AdjustLayout();
    UpdateListState();
}

void CTorvaneDlg::OnBnClickedDropZone()
{
    OnBnClickedAdd();
}

void CTorvaneDlg::OnBnClickedRemoveSelected()
{
    CList<CBCGPGridItem*, CBCGPGridItem*> lstSelected;
    m_wndQueueGrid.GetSelectedItems(lstSelected);
    if (lstSelected.IsEmpty()) {
        AfxMessageBox(L"Please select item from the list to remove.", MB_OK);
        return;
    }

    std::vector<CBCGPGridRow*> rows;
    for (POSITION pos = lstSelected.GetHeadPosition(); pos;) {
        CBCGPGridRow* pRow = lstSelected.GetNext(pos)->GetParentRow();
        if (pRow && std::find(rows.begin(), rows.end(), pRow) == rows.end())
            rows.push_back(pRow);
    }
    // Positions shift with every removal, so each row is looked up as it goes.
    for (CBCGPGridRow* pRow : rows)
        m_wndQueueGrid.RemoveRow(pRow->GetRowId(), TRUE);

    m_wndQueueGrid.AdjustLayout();
    UpdateListState();
}

void CTorvaneDlg::OnBnClickedRemoveAll()
{
    m_wndQueueGrid.RemoveAll();
    m_wndQueueGrid.AdjustLayout();
    UpdateListState();
}

void AddDroppedFiles(CWnd* /*pWnd*/, HDROP hDropInfo)
{
    const UINT nFiles = DragQueryFileW(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    if (nFiles == 0) {
        DragFinish(hDropInfo);
        return;
    }

    CList<CString> lstFiles(10);
    // One buffer for every path, grown as a longer one comes.
    std::vector<wchar_t> buffer;
    for (UINT i = 0; i < nFiles; ++i) {
        const UINT nLength = DragQueryFileW(hDropInfo, i, nullptr, 0);
        if (buffer.size() < size_t(nLength) + 1)
            buffer.resize(size_t(nLength) + 1);
        const UINT nCopied = DragQueryFileW(hDropInfo, i, buffer.data(), nLength + 1);
        lstFiles.AddTail(CString(buffer.data(), int(nCopied)));
    }

    g_pMainDlg->AddFilesToList(lstFiles);
    DragFinish(hDropInfo);
}
