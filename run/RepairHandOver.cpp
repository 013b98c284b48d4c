/*
 * Hands the queue grid over to a repair run. OnBnClickedRepairFiles copies each row's photo and
 * reference labels into a new progress dialog, blanking references that only carry one of the two
 * notice texts. It asks before going on when any row still asks for a reference. It then has the
 * user pick an output folder, proves it writable by creating and deleting a GUID-named file, and
 * runs the dialog modally.
 */
#include "run/RepairHandOver.h"

#include "queue/TorvaneDlg.h"
#include "run/DlgProgressNew.h"

#include "platform/core/file.h"
#include "platform/core/files.h"
#include "platform/core/guid.h"
#include "platform/core/paths.h"
#include "platform/toolkit/shellmanager.h"
#include "platform/ui/prompts.h"

namespace {

// Grid labels are matched against these texts by substring, so they must stay equal to what the
// grid shows.
const wchar_t* const NO_REFERENCE_NEEDED = L"No reference file needed";
const wchar_t* const REFERENCE_NEEDED = L"A reference file is needed to repair the file ( Click Add and select the reference file)";

}  // namespace

CString CreateGuidString()
{
    GUID guid;
    CoCreateGuid(&guid);
    wchar_t szGuid[260] = {};
    StringFromGUID2(guid, szGuid, 260);
    return CString(szGuid);
}

void CTorvaneDlg::OnBnClickedRepairFiles()
{
    CDlgProgressNew dlgProgress;
    dlgProgress.m_pOwner = this;

    BOOL bReferenceMissing = FALSE;
    const int nRows = m_wndQueueGrid.GetRowCount();
    for (int i = 0; i < nRows; ++i) {
        CBCGPGridRow* pRow = m_wndQueueGrid.GetRow(i);
        CString strReference = pRow->GetItem(2)->GetLabel();
        // A single row still asking for a reference is enough to trigger the question below.
        if (strReference.Find(REFERENCE_NEEDED) >= 0)
            bReferenceMissing = TRUE;
        // Both notices become an empty reference, so the worker never receives notice text as a
        // path.
        if (strReference.Find(NO_REFERENCE_NEEDED) >= 0 || strReference.Find(REFERENCE_NEEDED) >= 0)
            strReference.Empty();
        CString strPhoto = pRow->GetItem(0)->GetLabel();
        dlgProgress.m_lstPhotoFiles.AddTail(strPhoto);
        dlgProgress.m_lstReferenceFiles.AddTail(strReference);
    }

    if (bReferenceMissing
        && AfxMessageBox(L"You have not selected the Reference file  for some of the files,\r\nIt may cause incomplete recovery.\r\n\r\nDo you want to continue?",
                         MB_YESNO)
               != IDYES)
        return;

    CString strFolder;
    // A cancelled browse leaves strFolder empty and ends the hand-over.
    g_pShellManager->BrowseForFolder(strFolder, this, nullptr, L"Output Location", BIF_NEWDIALOGSTYLE, nullptr);
    if (strFolder.IsEmpty())
        return;

    // Stored before the test, because RepairFile builds every job folder under m_strOutputFolder.
    m_strOutputFolder = strFolder;

    CString strTestPath = strFolder;
    if (strTestPath.IsEmpty() || strTestPath[strTestPath.GetLength() - 1] != PATH_SEP)
        strTestPath += PATH_SEP;
    // A fresh GUID name keeps the test file from colliding with anything already in the folder.
    strTestPath += CreateGuidString();

    CStdioFile file;
    if (!file.Open(strTestPath.GetString(), CFile::modeCreate | CFile::modeReadWrite, nullptr)) {
        AfxMessageBox(L"Unable to create file at location : " + strTestPath + L"\nPlease select different location.", MB_OK);
        return;
    }
    file.Close();
    _wunlink(strTestPath);

    // Blocks until the run's dialog is closed.
    dlgProgress.DoModal();
}
