// The About box: name, version, logo, icon and the maker's links.
#pragma once

#include "platform/toolkit/bcgdialog.h"
#include "platform/toolkit/linkbutton.h"

class CAboutDlg : public CBCGPDialog {
public:
    CAboutDlg();
    ~CAboutDlg() override;

    CBCGPURLLinkButton m_btnSalesMail;
    CBCGPURLLinkButton m_btnSupportMail;
    CBCGPURLLinkButton m_btnWebSite;
    CBitmap m_bmpLogo;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnBnClickedSalesMail();
    void OnBnClickedSupportMail();

    DECLARE_MESSAGE_MAP()
};
