/*
 * Shows the about box: sets the title from the application name, fills in the version text and
 * header logo, and opens a mail link when either mail control is clicked. DoDataExchange binds the
 * link controls, and the message map routes their click notifications to the two handlers.
 */
#include "queue/AboutDlg.h"

#include "res/Addresses.h"
#include "res/resource.h"

#include "platform/shell/shellexecute.h"
#include "platform/ui/ole.h"
#include "platform/ui/winapp.h"

BEGIN_MESSAGE_MAP(CAboutDlg, CBCGPDialog)
    ON_BN_CLICKED(IDC_LINK_SALES_MAIL, &CAboutDlg::OnBnClickedSalesMail)
    ON_BN_CLICKED(IDC_LINK_SUPPORT_MAIL, &CAboutDlg::OnBnClickedSupportMail)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg()
    : CBCGPDialog(IDD_ABOUTBOX, nullptr)
{
    EnableVisualManagerStyle(TRUE, TRUE);
    SetBackgroundColor(0xF8F5F2, TRUE);
    // The mail links only show their address; the dialog builds the mailto link.
    m_btnSalesMail.m_bDefaultClickProcess = TRUE;
    m_btnSupportMail.m_bDefaultClickProcess = TRUE;
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    CBCGPDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LINK_SALES_MAIL, m_btnSalesMail);
    DDX_Control(pDX, IDC_LINK_SUPPORT_MAIL, m_btnSupportMail);
    DDX_Control(pDX, IDC_LINK_WEB_SITE, m_btnWebSite);
}

BOOL CAboutDlg::OnInitDialog()
{
    CBCGPDialog::OnInitDialog();

    OleInitialize(nullptr);

    SetWindowText(AfxGetApp()->m_pszAppName);

    // m_bmpLogo holds the bitmap handle that STM_SETIMAGE then passes to the logo control.
    m_bmpLogo.Attach(CreateMappedBitmap(AfxGetResourceHandle(), IDB_BMP_HEADER_LOGO, 0, nullptr, 0));
    GetDlgItem(IDC_STC_VERSION)->SetWindowText(L"Zelmar Photo Repair Version 20.0");
    // GetDlgItem may return a temporary wrapper; DefWindowProc handles STM_SETIMAGE and sets the
    // picture only when the control is a label.
    GetDlgItem(IDC_STC_ABOUT_LOGO)->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, LPARAM(m_bmpLogo.GetSafeHandle()));

    return TRUE;
}

void CAboutDlg::OnBnClickedSalesMail()
{
    // The address constant is appended to the mailto scheme, and the shell opens it with the
    // registered mail handler.
    const CString strLink = CString(L"mailto:") + kSalesMail;
    ShellExecuteW(nullptr, L"open", strLink.GetString(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CAboutDlg::OnBnClickedSupportMail()
{
    const CString strLink = CString(L"mailto:") + kSupportMail;
    ShellExecuteW(nullptr, L"open", strLink.GetString(), nullptr, nullptr, SW_SHOWNORMAL);
}
