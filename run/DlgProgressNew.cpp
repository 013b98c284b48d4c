/*
 * Runs one repair of the queued files inside a modal dialog. OnInitDialog fills the list pairwise
 * from the two queue lists, with every row Pending, sets g_pProgressDlg and starts
 * RepairThreadProc on a worker thread, or runs it inline. For each row the worker marks it
 * Processing and has the owner repair it into a job folder. It then sets Success and the folder
 * when the folder holds plain files, or Failed and tries to remove the folder. m_bRunning governs
 * Stop and close: while it is true, Stop only asks and close is refused.
 */
#include "run/DlgProgressNew.h"

#include "run/RepairTools.h"

#include "app/Addresses.h"
#include "queue/TorvaneDlg.h"
#include "res/resource.h"

#include "platform/core/filefind.h"
#include "platform/core/files.h"
#include "platform/core/paths.h"
#include "platform/core/thread.h"
#include "platform/ui/prompts.h"

// Must be set before the worker starts, since the worker reaches the owner's RepairFile through
// this pointer.
CDlgProgressNew* g_pProgressDlg = nullptr;
// The worker reads this once per row. The worker clears it at start, so a stop from an earlier run
// does not carry over.
std::atomic<bool> g_bStopRequested{false};

namespace {

// A row's Status text is its whole state: Pending, then Processing..., then Success or Process
// failed, or Cancelled for rows reached after a stop.
const wchar_t* const STATUS_PENDING = L"Pending";
const wchar_t* const STATUS_PROCESSING = L"Processing...";
const wchar_t* const STATUS_SUCCESS = L"Success";
const wchar_t* const STATUS_FAILED = L"Process failed";
const wchar_t* const STATUS_CANCELLED = L"Cancelled";

// These indexes follow the InsertColumn order in OnInitDialog.
const int COL_PHOTO = 0;
const int COL_REFERENCE = 1;
const int COL_STATUS = 2;
const int COL_LOCATION = 3;

}  // namespace

IMPLEMENT_DYNAMIC(CDlgProgressNew, CBCGPDialog)

BEGIN_MESSAGE_MAP(CDlgProgressNew, CBCGPDialog)
    ON_BN_CLICKED(IDC_BTN_SAVE_REPORT, &CDlgProgressNew::OnBnClickedSaveReport)
    ON_BN_CLICKED(IDC_BTN_STOP, &CDlgProgressNew::OnBnClickedStop)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CDlgProgressNew::CDlgProgressNew()
    : CBCGPDialog(IDD_DLG_PROGRESS, nullptr)
    , m_pOwner(nullptr)
    , m_lstPhotoFiles(10)
    , m_lstReferenceFiles(10)
    , m_bStopRequested(false)
    , m_bRunning(true)
{
    EnableVisualManagerStyle(TRUE, TRUE);
}

CDlgProgressNew::~CDlgProgressNew() = default;

void CDlgProgressNew::DoDataExchange(CDataExchange* pDX)
{
    CBCGPDialog::DoDataExchange(pDX);
    // m_wndList is subclassed as CBCGPListCtrlEx, which gives the Status and location cells their
    // colours and link behaviour.
    DDX_Control(pDX, IDC_LIST_STATUS, m_wndList);
    DDX_Control(pDX, IDC_PROGRESS_RUN, m_wndProgress);
    DDX_Control(pDX, IDC_STC_INFO, m_wndInfo);
}

BOOL CDlgProgressNew::PreTranslateMessage(MSG* pMsg)
{
    // Any message whose wParam is 13 or 27 is reported as handled and never reaches the dialog.
    if (pMsg->wParam == 13 || pMsg->wParam == 27)
        return TRUE;
    return CBCGPDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgProgressNew::OnInitDialog()
{
    CBCGPDialog::OnInitDialog();

    m_wndList.InsertColumn(0, L"Photo File", LVCFMT_LEFT, 200, 0);
    m_wndList.InsertColumn(1, L"Reference Photo File", LVCFMT_LEFT, 100, 1);
    m_wndList.InsertColumn(2, L"Status", LVCFMT_LEFT, 100, 2);
    m_wndList.InsertColumn(3, L"Saved File Location", LVCFMT_LEFT, 300, 3);

    m_wndList.EnableVisualManagerStyle(TRUE);

    POSITION posPhoto = m_lstPhotoFiles.GetHeadPosition();
    POSITION posReference = m_lstReferenceFiles.GetHeadPosition();
    // Rows are made only while both lists still have entries. With three photos and two
    // references, two rows are made and the third photo is dropped.
    while (posPhoto && posReference) {
        CString strPhoto = m_lstPhotoFiles.GetNext(posPhoto);
        CString strReference = m_lstReferenceFiles.GetNext(posReference);
        int nItem = m_wndList.InsertItem(LVIF_TEXT, m_wndList.GetItemCount(), strPhoto.GetString(), 0, 0, 0, 0);
        m_wndList.SetItemText(nItem, COL_REFERENCE, strReference);
        m_wndList.SetItemText(nItem, COL_STATUS, STATUS_PENDING);
    }

    m_wndList.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);

    // Set before the worker starts, because the worker reads m_pOwner through this pointer.
    g_pProgressDlg = this;
    // Without a thread of its own the run happens here, before the dialog
    // shows, so that the dialog still ends in its finished, closable state.
    if (!AfxBeginThread(CDlgProgressNew::RepairThreadProc, this))
        RepairThreadProc(this);

    return TRUE;
}

void CDlgProgressNew::OnBnClickedStop()
{
    // While running, Stop only sets the flags. The repair in progress is not interrupted, and the
    // flags are first checked at the next row.
    if (m_bRunning) {
        if (AfxMessageBox(L"Do you want to stop the saving process?", MB_YESNO) == IDYES) {
            m_bStopRequested = true;
            g_bStopRequested = true;
        }
        return;
    }
    // After the run, the same button, now labelled Close, ends the modal loop.
    CBCGPDialog::OnOK();
}

void CDlgProgressNew::OnClose()
{
    if (m_bRunning) {
        AfxMessageBox(L"Please wait while current process finishes", MB_OK);
        return;
    }
    Default();
}

UINT CDlgProgressNew::RepairThreadProc(LPVOID pParam)
{
    CDlgProgressNew* pDlg = static_cast<CDlgProgressNew*>(pParam);

    pDlg->GetDlgItem(IDC_BTN_SAVE_REPORT)->ShowWindow(SW_HIDE);
    // Both flags are cleared so that only a stop chosen during this run cancels rows.
    pDlg->m_bStopRequested = false;
    g_bStopRequested = false;
    pDlg->m_wndInfo.SetWindowText(L"");
    pDlg->m_wndProgress.SendMessage(PBM_SETPOS, 0, 0);
    pDlg->m_wndProgress.ShowWindow(SW_HIDE);

    // Every string of a row lives inside the loop, so nothing of the run is
    // still being released once the dialog is told the run is over.
    for (int nItem = 0; nItem < pDlg->m_wndList.GetItemCount(); ++nItem) {
        // After a stop the loop still visits every remaining row, so each one ends labelled
        // Cancelled rather than Pending.
        if (g_bStopRequested) {
            pDlg->m_wndList.SetItemText(nItem, COL_STATUS, STATUS_CANCELLED);
            continue;
        }

        CString strPhoto = pDlg->m_wndList.GetItemText(nItem, COL_PHOTO);
        CString strReference = pDlg->m_wndList.GetItemText(nItem, COL_REFERENCE);
        pDlg->m_wndList.SetItemText(nItem, COL_STATUS, STATUS_PROCESSING);

        CString strJobFolder;
        // RepairFile fills strJobFolder. Success is judged afterwards from the folder's contents,
        // not from anything returned here.
        g_pProgressDlg->m_pOwner->RepairFile(strReference, strPhoto, &pDlg->m_wndInfo, &pDlg->m_wndProgress, strJobFolder);

        CList<CString> files(10);
        CollectFolderFiles(strJobFolder, files);
        if (!files.IsEmpty()) {
            pDlg->m_wndList.SetItemText(nItem, COL_STATUS, STATUS_SUCCESS);
            pDlg->m_wndList.SetItemText(nItem, COL_LOCATION, strJobFolder);
        } else {
            pDlg->m_wndList.SetItemText(nItem, COL_STATUS, STATUS_FAILED);
            // RemoveDirectoryW removes only an empty directory, so a folder that still holds a
            // subfolder stays.
            RemoveDirectoryW(strJobFolder);
        }
        files.RemoveAll();
    }

    pDlg->m_wndProgress.ShowWindow(SW_HIDE);
    // With the label changed and m_bRunning cleared below, OnBnClickedStop closes the dialog
    // instead of asking.
    pDlg->GetDlgItem(IDC_BTN_STOP)->SetWindowText(L"Close");
    pDlg->GetDlgItem(IDC_BTN_SAVE_REPORT)->ShowWindow(SW_SHOW);
    pDlg->m_wndInfo.SetWindowText(CString(L"If output file not opening or no file created then we will try to repair the file manually in our lab.\n"
                                          L"Upload the Corrupted file along with a healthy file created by same device with same resolution)\n"
                                          L" and share the link to ")
                                  + kSupportMail);
    // The texts set above have landed, and this is the last touch of the
    // dialog: from here on it may close and go.
    AfxFlushUiCalls();
    // Until this store, Stop keeps asking and window close keeps being refused.
    pDlg->m_bRunning = false;
    return 1;
}

void CDlgProgressNew::CollectFolderFiles(CString strFolder, CList<CString>& files)
{
    // The worker judges a job folder by the same listing the clean-up uses,
    // made inside the folder itself: a link put at its name counts for
    // nothing.
    const int nFolder = AfxOpenFolderNoFollow(strFolder);
    // A folder that cannot be opened leaves files unchanged, so the row is marked failed.
    if (nFolder < 0)
        return;
    CList<CString> inside;
    ListFilesInFolder(AfxOpenFilePath(nFolder, true), inside);
    AfxCloseFile(nFolder);
    // Each result is the caller's folder path plus one separator plus the listed file name, for
    // example a folder /out/Rec_a.jpg and a file x.jpg give /out/Rec_a.jpg/x.jpg.
    if (strFolder.IsEmpty() || strFolder[strFolder.GetLength() - 1] != PATH_SEP)
        strFolder += PATH_SEP;
    while (!inside.IsEmpty())
        files.AddTail(strFolder + GetFileNameFromPath(inside.RemoveHead()));
}
