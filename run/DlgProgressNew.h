// The modal dialog of one repair run: the status list of the queued files,
// the worker thread that repairs them one by one, and Stop/Close.
#pragma once

#include "run/BCGPListCtrlEx.h"

#include "platform/core/clist.h"
#include "platform/toolkit/bcgdialog.h"
#include "platform/toolkit/progressctrl.h"
#include "platform/toolkit/static.h"

#include <atomic>

class CListCtrl;
class CTorvaneDlg;

class CDlgProgressNew : public CBCGPDialog {
    DECLARE_DYNAMIC(CDlgProgressNew)
public:
    CDlgProgressNew();
    ~CDlgProgressNew() override;

    CTorvaneDlg* m_pOwner;
    CList<CString> m_lstPhotoFiles;
    CList<CString> m_lstReferenceFiles;
    CBCGPListCtrlEx m_wndList;
    // Shared with the worker: each access is one atomic load or store.
    std::atomic<bool> m_bStopRequested;
    std::atomic<bool> m_bRunning;
    CBCGPProgressCtrl m_wndProgress;
    CBCGPStatic m_wndInfo;

    // The worker: repairs the listed files row by row. pParam is the dialog.
    static UINT RepairThreadProc(LPVOID pParam);
    // Appends the plain files directly inside the folder, as the repair
    // tools list them.
    static void CollectFolderFiles(CString strFolder, CList<CString>& files);

    // Asks for a file and writes the list's report into it.
    void SaveReportToCsv(CListCtrl* pList);
    // The heading of a column as the list's header holds it; empty when the
    // list has no header or no such column.
    CString GetColumnHeading(CListCtrl* pList, int nColumn);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnBnClickedStop();
    void OnClose();
    void OnBnClickedSaveReport();

    DECLARE_MESSAGE_MAP()
};

extern CDlgProgressNew* g_pProgressDlg;
extern std::atomic<bool> g_bStopRequested;
