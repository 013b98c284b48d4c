// The toolkit's link button: a push button that looks like a web link and,
// unless its owner takes the click, opens its address through the shell.
#pragma once

#include "platform/toolkit/button.h"

class CBCGPURLLinkButton : public CBCGPButton {
public:
    CBCGPURLLinkButton();

    // TRUE: the button opens nothing and the click reaches the owner as
    // BN_CLICKED. FALSE: the button opens its URL, or its caption when it
    // has no URL, and the owner does not see the click.
    BOOL m_bDefaultClickProcess = FALSE;

    void SetURL(const wchar_t* lpszURL) { m_strURL = CString(lpszURL); }

    void OnDraw(CDC* pDC, const CRect& rect, UINT uiState) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    void PreSubclassWindow() override;
    bool OnWidgetEvent(QEvent* event) override;

private:
    CString m_strURL;
};
