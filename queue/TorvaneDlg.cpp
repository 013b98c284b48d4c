/*
 * Builds and runs the main window: it binds the template's controls, creates the queue grid over a
 * placeholder frame, styles the buttons and the grid, and switches between an empty view with the
 * drop zone and a list view with the queue. UpdateListState makes that switch from the grid's row
 * count, and the add and remove handlers call it after changing rows. OnInitDialog publishes the
 * window in g_pMainDlg, through which dropped files reach AddFilesToList. The system menu,
 * painting of the minimised window and closing are handled here too, as are the never-shown
 * single-file controls.
 */
#include "queue/TorvaneDlg.h"

#include "queue/AboutDlg.h"
#include "queue/UseShGetFileInfo.h"
#include "res/resource.h"

#include "platform/shell/fileinfo.h"
#include "platform/core/thread.h"
#include "platform/toolkit/globaldata.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/prompts.h"
#include "platform/ui/winapp.h"

// Null until OnInitDialog sets it, just after the drop zone starts accepting files;
// AddDroppedFiles reaches AddFilesToList through it.
CTorvaneDlg* g_pMainDlg = nullptr;
// Filled once in OnInitDialog and handed to the grid's SetColorTheme.
BCGP_GRID_COLOR_DATA g_gridColors;

// The queue handlers are defined in FileQueue.cpp and the side-link handlers in SideButtons.cpp.
BEGIN_MESSAGE_MAP(CTorvaneDlg, CBCGPDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_BTN_REPAIR, &CTorvaneDlg::OnBnClickedRepair)
    ON_BN_CLICKED(IDC_BTN_BROWSE_BAD_FILE, &CTorvaneDlg::OnBnClickedBrowseBadFile)
    ON_BN_CLICKED(IDC_BTN_BROWSE_GOOD_FILE, &CTorvaneDlg::OnBnClickedBrowseGoodFile)
    ON_WM_CTLCOLOR()
    ON_WM_DROPFILES()
    ON_BN_CLICKED(IDC_BTN_ADD, &CTorvaneDlg::OnBnClickedAdd)
    ON_BN_CLICKED(IDC_BTN_REMOVE_SELECTED, &CTorvaneDlg::OnBnClickedRemoveSelected)
    ON_BN_CLICKED(IDC_BTN_REMOVE_ALL, &CTorvaneDlg::OnBnClickedRemoveAll)
    ON_BN_CLICKED(IDC_BTN_REPAIR_FILES, &CTorvaneDlg::OnBnClickedRepairFiles)
    ON_WM_LBUTTONUP()
    ON_WM_SETCURSOR()
    ON_WM_MOUSEMOVE()
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDC_BTN_DROP_ZONE, &CTorvaneDlg::OnBnClickedDropZone)
    ON_BN_CLICKED(IDC_BTN_HOME_PAGE, &CTorvaneDlg::OnBnClickedHomePage)
    ON_BN_CLICKED(IDC_BTN_VIDEO_TUTORIAL, &CTorvaneDlg::OnBnClickedVideoTutorial)
    ON_BN_CLICKED(IDC_BTN_CONTACT_SUPPORT, &CTorvaneDlg::OnBnClickedContactSupport)
    ON_BN_CLICKED(IDC_BTN_BUY_ONLINE, &CTorvaneDlg::OnBnClickedBuyOnline)
    ON_BN_CLICKED(IDC_BTN_ABOUT, &CTorvaneDlg::OnBnClickedAbout)
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CTorvaneDlg::CTorvaneDlg()
    : CBCGPDialog(IDD_TORVANE_DIALOG, nullptr)
{
    // IDR_MAINFRAME is registered as a 128-pixel image in resources.cpp; the same handle serves as
    // big and small window icon and as the picture drawn while minimised.
    m_hIcon = LoadIconW(AfxGetResourceHandle(), IDR_MAINFRAME);
    SetBackgroundColor(0xFDFDFD, TRUE);
    EnableVisualManagerStyle(TRUE, TRUE);
    // This later call sets the colour in force after construction; UpdateListState sets it again
    // from the row count.
    SetBackgroundColor(0xF8F5F2, TRUE);
    EnableLayout(FALSE, nullptr, TRUE);
}

CTorvaneDlg::~CTorvaneDlg() = default;

// Binds each member to the template control with the same ID; the base OnInitDialog runs this
// exchange, so the members are usable only after it. m_stcStatus and m_ctlProgress belong to the
// hidden single-file controls, and the queue grid is not bound but created in OnInitDialog.
void CTorvaneDlg::DoDataExchange(CDataExchange* pDX)
{
    CBCGPDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_STC_STATUS, m_stcStatus);
    DDX_Control(pDX, IDC_PROGRESS, m_ctlProgress);
    DDX_Control(pDX, IDC_BTN_HOME_PAGE, m_btnHomePage);
    DDX_Control(pDX, IDC_BTN_VIDEO_TUTORIAL, m_btnVideoTutorial);
    DDX_Control(pDX, IDC_BTN_ABOUT, m_btnAbout);
    DDX_Control(pDX, IDC_BTN_CONTACT_SUPPORT, m_btnContactSupport);
    DDX_Control(pDX, IDC_BTN_BUY_ONLINE, m_btnBuyOnline);
    DDX_Control(pDX, IDC_STC_TAG_LINE, m_stcTagLine);
    DDX_Control(pDX, IDC_STC_GRID_FRAME, m_stcGridFrame);
    DDX_Control(pDX, IDC_BTN_ADD, m_btnAdd);
    DDX_Control(pDX, IDC_BTN_REMOVE_SELECTED, m_btnRemoveSelected);
    DDX_Control(pDX, IDC_BTN_REMOVE_ALL, m_btnRemoveAll);
    DDX_Control(pDX, IDC_BTN_REPAIR_FILES, m_btnRepairFiles);
    DDX_Control(pDX, IDC_BTN_DROP_ZONE, m_btnDropZone);
    DDX_Control(pDX, IDC_STC_LIST_LOGO, m_stcListLogo);
}

BOOL CTorvaneDlg::OnInitDialog()
{
    // Runs the data exchange first, so every bound control is attached before the code below uses
    // it.
    CBCGPDialog::OnInitDialog();

    SetWindowText(AfxGetApp()->m_pszAppName);

    // The About entry is added only when IDS_ABOUTBOX loads non-empty; resources.cpp registers
    // that string, and OnSysCommand catches the entry by IDM_ABOUTBOX.
    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu.GetString());
        }
    }

    SendMessage(WM_SETICON, ICON_BIG, LPARAM(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, LPARAM(m_hIcon));

    // One entry per side button with its face colour, image and tooltip; all five share the hover
    // colour below.
    struct SideButton {
        CButtonFullColour& button;
        COLORREF normal;
        UINT image;
        const wchar_t* tooltip;
    };
    const COLORREF clrSideHover = 0x0FC4F1;
    SideButton sideButtons[] = {
        {m_btnHomePage, 0x71CC2E, IDB_PNG_HOME_PAGE, L"Home Page"},
        {m_btnVideoTutorial, 0xDB9834, IDB_PNG_VIDEO_TUTORIAL, L"Video Tutorial"},
        {m_btnAbout, 0xB6599B, IDB_PNG_ABOUT, L"About"},
        {m_btnContactSupport, 0x5E4934, IDB_PNG_CONTACT_SUPPORT, L"Contact Support"},
        {m_btnBuyOnline, 0x3C4CE7, IDB_PNG_BUY_ONLINE, L"Buy Online"},
    };
    for (SideButton& side : sideButtons) {
        side.button.m_bTransparent = TRUE;
        side.button.m_clrNormal = side.normal;
        side.button.m_clrHover = clrSideHover;
    }
    for (SideButton& side : sideButtons)
        side.button.SetImage(side.image);
    for (SideButton& side : sideButtons)
        side.button.SetTooltip(side.tooltip);
    m_btnBuyOnline.ShowWindow(SW_SHOW);

    // Only the drop zone accepts dropped files; CButtonFullColour::OnDropFiles hands them to
    // AddDroppedFiles, which reaches this window through g_pMainDlg, set just below.
    m_btnDropZone.DragAcceptFiles(TRUE);
    // Drops from other programs need no message filter on Linux.

    g_pMainDlg = this;

    // The frame static is a placeholder the template leaves hidden: the grid is created over its
    // rectangle, converted from screen to dialog client coordinates.
    CRect rectGrid;
    m_stcGridFrame.GetWindowRect(&rectGrid);
    ScreenToClient(&rectGrid);
    m_wndQueueGrid.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, rectGrid, this, IDC_QUEUE_GRID);

    // Column order must match the item indices AddFilesToList fills: 0 path, 1 type, 2 note.
    // Columns 1 and 2 are created zero wide, with their widths fixed.
    m_wndQueueGrid.InsertColumn(0, L"File Path", 400, -1, TRUE);
    m_wndQueueGrid.InsertColumn(1, L"File Type", 0, -1, TRUE);
    m_wndQueueGrid.InsertColumn(2, L"", 0, -1, TRUE);
    m_wndQueueGrid.GetColumnsInfo().SetColumnWidthFixed(1, TRUE);
    m_wndQueueGrid.GetColumnsInfo().SetColumnWidthFixed(2, TRUE);
    m_wndQueueGrid.EnableColumnAutoSize(TRUE);

    m_btnAdd.SetTooltip(L"Add");
    m_btnRemoveSelected.SetTooltip(L"Remove Selected");
    m_btnRemoveAll.SetTooltip(L"Remove All");
    m_btnAdd.SetImage(IDB_PNG_ADD);
    m_btnRemoveSelected.SetImage(IDB_PNG_REMOVE_SELECTED);
    m_btnRemoveAll.SetImage(IDB_PNG_REMOVE_ALL);

    // These nine buttons share transparency and the hand cursor; the drop zone gets both
    // separately further down.
    CButtonFullColour* transparentButtons[] = {&m_btnHomePage, &m_btnVideoTutorial, &m_btnAbout, &m_btnContactSupport, &m_btnBuyOnline,
                                               &m_btnAdd, &m_btnRemoveSelected, &m_btnRemoveAll, &m_btnRepairFiles};
    for (CButtonFullColour* pButton : transparentButtons)
        pButton->m_bTransparent = TRUE;

    // The three queue buttons share one colour pair; Repair Files takes their hover colour as its
    // face and the side buttons' hover colour as its hover.
    for (CButtonFullColour* pButton : {&m_btnAdd, &m_btnRemoveSelected, &m_btnRemoveAll}) {
        pButton->m_clrNormal = 0xDB9834;
        pButton->m_clrHover = 0x5E4934;
    }
    m_btnRepairFiles.m_clrNormal = 0x5E4934;
    m_btnRepairFiles.m_clrHover = 0x0FC4F1;
    m_btnRepairFiles.SetTextColor(RGB(255, 255, 255));
    // Sent as a message so the button takes the bold GUI font; the TRUE lParam makes it redraw at
    // once.
    m_btnRepairFiles.SendMessage(WM_SETFONT, WPARAM(globalData.fontDefaultGUIBold.GetSafeHandle()), TRUE);
    m_btnRepairFiles.SetTooltip(L"Repair Files");

    for (CButtonFullColour* pButton : transparentButtons)
        pButton->SetMouseCursorHand();

    m_wndQueueGrid.SetSingleSel(TRUE);

    // Even and odd rows get different backgrounds so rows alternate; the header, the 1-pixel left
    // band of CBCGPReportCtrlEx and the scroll bar are themed to match.
    g_gridColors.m_EvenColors.m_clrBackground = 0xFFFFFF;
    g_gridColors.m_OddColors.m_clrBackground = 0xFCFAF9;
    g_gridColors.m_GroupColors.m_clrBackground = 0xFFFFFF;
    g_gridColors.m_HeaderColors.m_clrBackground = 0xF6F1EE;
    g_gridColors.m_HeaderColors.m_clrBorder = 0xFFFFFF;
    g_gridColors.m_LeftOffsetColors.m_clrBackground = 0xFFFFFF;
    g_gridColors.m_clrScrollBar[BCGP_GRID_SCROLL_TRACK] = 0xFFFFFF;
    g_gridColors.m_clrScrollBar[BCGP_GRID_SCROLL_BUTTON] = 0xFFFFFF;
    g_gridColors.m_clrScrollBar[BCGP_GRID_SCROLL_FRAME] = 0xFFFFFF;
    g_gridColors.m_clrScrollBar[BCGP_GRID_SCROLL_THUMB] = 0xF1F0EC;
    m_wndQueueGrid.SetColorTheme(g_gridColors, TRUE, FALSE);

    {
        // With SHGFI_SYSICONINDEX the call returns the shell's system image list, and the icon
        // indices AddFilesToList stores in each path item index into it; when no list comes back,
        // the grid is given none.
        CUseShGetFileInfo shellInfo;
        SHFILEINFOW sfi;
        const auto hSystemIcons = reinterpret_cast<HIMAGELIST>(
            SHGetFileInfoW(CString(L"/"), 0, &sfi, sizeof(sfi), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
        if (hSystemIcons) {
            m_imlSystemIcons.Attach(hSystemIcons);
            m_wndQueueGrid.SetImageList(&m_imlSystemIcons);
        }
    }

    m_wndQueueGrid.EnableHeader(TRUE, 0x100);

    // No rows exist yet, so this shows the empty view: drop zone, banner and header logo.
    UpdateListState();

    m_btnDropZone.SetImage(IDB_BMP_DROP_ZONE, IDB_BMP_DROP_ZONE_HOT);

    // The statics start with the template bitmaps named in resources.cpp; these replacements are
    // owned by the CBitmap members, which live as long as the dialog that shows them.
    m_bmpHeaderLogo.Attach(CreateMappedBitmap(AfxGetResourceHandle(), IDB_BMP_HEADER_LOGO, 0, nullptr, 0));
    m_bmpBanner.Attach(CreateMappedBitmap(AfxGetResourceHandle(), IDB_BMP_BANNER, 0, nullptr, 0));
    m_bmpListLogo.Attach(CreateMappedBitmap(AfxGetResourceHandle(), IDB_BMP_LIST_LOGO, 0, nullptr, 0));
    GetDlgItem(IDC_STC_HEADER_LOGO)->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, LPARAM(m_bmpHeaderLogo.GetSafeHandle()));
    GetDlgItem(IDC_STC_BANNER)->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, LPARAM(m_bmpBanner.GetSafeHandle()));
    GetDlgItem(IDC_STC_LIST_LOGO)->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, LPARAM(m_bmpListLogo.GetSafeHandle()));

    // Both colours equal the empty view's background, so the drop zone's face blends in and does
    // not change on hover; its two images carry the hot look instead.
    m_btnDropZone.m_clrNormal = 0xF8F5F2;
    m_btnDropZone.m_clrHover = 0xF8F5F2;
    m_btnDropZone.m_bTransparent = TRUE;
    m_btnDropZone.SetMouseCursorHand();

    m_btnDropZone.SetFocus();
    ::SetFocus(m_btnDropZone.GetSafeHwnd());

    return TRUE;
}

// With rows, the grid, the four queue buttons and the list logo show; without, the header logo,
// drop zone and banner. The tag line stays hidden either way. For example, after Remove All the
// count is 0, so the drop zone returns and the background goes back to the empty-view colour.
void CTorvaneDlg::UpdateListState()
{
    const bool bList = m_wndQueueGrid.GetRowCount(FALSE) > 0;
    const int nList = bList ? SW_SHOW : SW_HIDE;
    const int nEmpty = bList ? SW_HIDE : SW_SHOW;

    m_wndQueueGrid.ShowWindow(nList);
    m_btnAdd.ShowWindow(nList);
    m_btnRemoveSelected.ShowWindow(nList);
    m_btnRemoveAll.ShowWindow(nList);
    m_btnRepairFiles.ShowWindow(nList);
    m_stcTagLine.ShowWindow(SW_HIDE);
    GetDlgItem(IDC_STC_HEADER_LOGO)->ShowWindow(nEmpty);
    GetDlgItem(IDC_BTN_DROP_ZONE)->ShowWindow(nEmpty);
    GetDlgItem(IDC_STC_BANNER)->ShowWindow(nEmpty);
    SetBackgroundColor(bList ? 0xFAFAFA : 0xF8F5F2, TRUE);
    m_stcListLogo.ShowWindow(nList);

    // Invalidating the whole client area with erase repaints the new background behind controls
    // that were just hidden.
    InvalidateRect(nullptr, TRUE);
}

// Returning TRUE swallows a message before it is translated or dispatched.
BOOL CTorvaneDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->wParam == 0x1B || pMsg->wParam == 0x0D)
        return TRUE;
    // Context-menu requests and system-key presses, such as Alt combinations, do nothing in this
    // window.
    if (pMsg->message == WM_CONTEXTMENU || pMsg->message == WM_SYSKEYDOWN)
        return TRUE;
    return CBCGPDialog::PreTranslateMessage(pMsg);
}

void CTorvaneDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    // The system keeps the low four bits of a system-command ID for itself, so they are masked
    // off; IDM_ABOUTBOX needs those bits clear to match.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CBCGPDialog::OnSysCommand(nID, lParam);
    }
}

void CTorvaneDlg::OnPaint()
{
    // Only the minimised window is drawn here, with the icon centred: a 36-pixel-wide area and a
    // 32-pixel icon give x = (36 - 32 + 1) / 2 = 2.
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, WPARAM(dc.GetSafeHdc()), 0);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        const int x = (rect.Width() - cxIcon + 1) / 2;
        const int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CBCGPDialog::OnPaint();
    }
}

// The system shows this as the cursor while the minimised window is dragged.
HCURSOR CTorvaneDlg::OnQueryDragIcon()
{
    return reinterpret_cast<HCURSOR>(m_hIcon);
}

HBRUSH CTorvaneDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    return CBCGPDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CTorvaneDlg::OnDestroy()
{
    CBCGPDialog::OnDestroy();
}

void CTorvaneDlg::OnClose()
{
    // Default runs the standard close handling only on Yes; on No the message is dropped and the
    // window stays open.
    if (AfxMessageBox(L"Do you want to close the software?", MB_YESNO) == IDYES)
        Default();
}

// The hidden single-file layout: its controls are never shown.
void CTorvaneDlg::OnBnClickedRepair()
{
    CString strBad = GetDlgItem(IDC_EDIT_BAD_FILE)->GetWindowText();
    CString strGood = GetDlgItem(IDC_EDIT_GOOD_FILE)->GetWindowText();
    // Only the file to repair is required; the reference file may stay empty.
    if (strBad.IsEmpty()) {
        AfxMessageBox(L"Please provide file to repair", MB_OK);
        return;
    }
    m_strPhotoFile = strBad;
    m_strReferenceFile = strGood;
    AfxBeginThread([](LPVOID) -> UINT { return 1; }, nullptr);
}

void CTorvaneDlg::OnBnClickedBrowseBadFile()
{
    // Built as a save dialog by the FALSE first argument; a name typed without extension gets .mp4
    // added, and the chosen path fills the bad-file edit box.
    CFileDialog dlg(FALSE, L".mp4", nullptr, OFN_HIDEREADONLY, L"Mp4 Files (*.mp4)|*.mp4|All Files (*.*)|*.*||", this);
    if (dlg.DoModal() == IDOK)
        GetDlgItem(IDC_EDIT_BAD_FILE)->SetWindowText(dlg.GetPathName());
}

void CTorvaneDlg::OnBnClickedBrowseGoodFile()
{
    CFileDialog dlg(FALSE, L".mp4", nullptr, OFN_HIDEREADONLY, L"Mp4 Files (*.mp4)|*.mp4|All Files (*.*)|*.*||", this);
    if (dlg.DoModal() == IDOK)
        GetDlgItem(IDC_EDIT_GOOD_FILE)->SetWindowText(dlg.GetPathName());
}
