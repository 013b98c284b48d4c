// The main window: the queue of damaged files, the side buttons and the
// hand-over of the queue to a repair run.
#pragma once

#include "queue/ButtonFullColour.h"
#include "queue/ReportCtrlEx.h"

#include "platform/toolkit/bcgdialog.h"
#include "platform/toolkit/grid.h"
#include "platform/ui/controls.h"

class CTorvaneDlg : public CBCGPDialog {
public:
    CTorvaneDlg();
    ~CTorvaneDlg() override;

    // Shows the empty view or the list view after the grid's row count.
    void UpdateListState();
    // Appends one row per new file of the list: no duplicates, no folders,
    // nothing that does not exist.
    void AddFilesToList(CList<CString>& lstFiles);
    // The per-file job of a repair run; runs on the repair worker thread.
    void RepairFile(CString strReference, CString strPhotoFile, CWnd* pInfoWnd, CWnd* pProgressWnd, CString& strJobFolder);

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Output folder of the current or last repair run.
    CString m_strOutputFolder;

    HICON m_hIcon = nullptr;
    CString m_strReferenceFile;
    CString m_strPhotoFile;
    CStatic m_stcStatus;
    CProgressCtrl m_ctlProgress;
    CButtonFullColour m_btnHomePage;
    CButtonFullColour m_btnVideoTutorial;
    CButtonFullColour m_btnAbout;
    CButtonFullColour m_btnContactSupport;
    CButtonFullColour m_btnBuyOnline;
    CStatic m_stcTagLine;
    CBCGPReportCtrlEx m_wndQueueGrid;
    CStatic m_stcGridFrame;
    CButtonFullColour m_btnAdd;
    CButtonFullColour m_btnRemoveSelected;
    CButtonFullColour m_btnRemoveAll;
    CButtonFullColour m_btnRepairFiles;
    CImageList m_imlSystemIcons;
    CButtonFullColour m_btnDropZone;
    CStatic m_stcListLogo;
    CBitmap m_bmpHeaderLogo;
    CBitmap m_bmpBanner;
    CBitmap m_bmpListLogo;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    void OnDestroy();
    void OnClose();
    void OnBnClickedRepair();
    void OnBnClickedBrowseBadFile();
    void OnBnClickedBrowseGoodFile();
    void OnBnClickedAdd();
    void OnBnClickedDropZone();
    void OnBnClickedRemoveSelected();
    void OnBnClickedRemoveAll();
    void OnBnClickedRepairFiles();
    void OnBnClickedHomePage();
    void OnBnClickedVideoTutorial();
    void OnBnClickedAbout();
    void OnBnClickedContactSupport();
    void OnBnClickedBuyOnline();

    DECLARE_MESSAGE_MAP()
};

extern CTorvaneDlg* g_pMainDlg;
extern BCGP_GRID_COLOR_DATA g_gridColors;
