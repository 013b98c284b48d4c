// The side buttons of the main window: four pages of the maker's web site
// and the About box.
#include "queue/AboutDlg.h"
#include "queue/TorvaneDlg.h"

#include "res/Addresses.h"

#include "platform/shell/shellexecute.h"

void CTorvaneDlg::OnBnClickedHomePage()
{
    ShellExecuteW(nullptr, L"open", kHomePageUrl, nullptr, nullptr, SW_SHOWNORMAL);
}

void CTorvaneDlg::OnBnClickedVideoTutorial()
{
    ShellExecuteW(nullptr, L"open", kVideoTutorialUrl, nullptr, nullptr, SW_SHOWNORMAL);
}

void CTorvaneDlg::OnBnClickedAbout()
{
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
}

void CTorvaneDlg::OnBnClickedContactSupport()
{
    ShellExecuteW(nullptr, L"open", kContactUrl, nullptr, nullptr, SW_SHOWNORMAL);
}

void CTorvaneDlg::OnBnClickedBuyOnline()
{
    ShellExecuteW(nullptr, L"open", kBuyOnlineUrl, nullptr, nullptr, SW_SHOWNORMAL);
}
