/*
 * Draws a push button as underlined link text on the dialog's background. On a click it opens its
 * URL, or its caption, through the shell, unless m_bDefaultClickProcess leaves the click to the
 * owner. OnWidgetEvent takes over painting: it fills the background and then calls OnDraw.
 */
#include "platform/toolkit/linkbutton.h"

#include "platform/shell/shellexecute.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>

CBCGPURLLinkButton::CBCGPURLLinkButton()
{
    SetMouseCursorHand();
}

void CBCGPURLLinkButton::PreSubclassWindow()
{
    CBCGPButton::PreSubclassWindow();
    // While a push button has the focus the dialog manager makes it the
    // default one, so Enter follows the focused link.
    if (auto* button = qobject_cast<QPushButton*>(m_hWnd))
        button->setAutoDefault(true);
}

bool CBCGPURLLinkButton::OnWidgetEvent(QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        // No face and no border: the text lies on the dialog's background.
        QPainter painter(m_hWnd);
        CDC dc(&painter);
        CRect rect;
        GetClientRect(&rect);
        OnFillBackground(&dc, rect);
        OnDraw(&dc, rect, 0);
        // Returning true keeps the button's own painting from drawing a face over the text.
        return true;
    }
    return CBCGPButton::OnWidgetEvent(event);
}

void CBCGPURLLinkButton::OnDraw(CDC* pDC, const CRect& rect, UINT)
{
    if (!m_hWnd)
        return;
    QPainter* p = pDC->GetPainter();
    const QString text = AfxGetControlText(m_hWnd);
    QFont font = m_hWnd->font();
    font.setUnderline(true);
    p->setFont(font);
    const QPalette& pal = m_hWnd->palette();
    // An enabled link uses the palette's link colour, and a disabled one the disabled window-text
    // colour.
    p->setPen(m_hWnd->isEnabled() ? pal.color(QPalette::Link) : pal.color(QPalette::Disabled, QPalette::WindowText));
    const QRect r(rect.left, rect.top, rect.Width(), rect.Height());
    QRect bounds;
    p->drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, text, &bounds);
    if (m_hWnd->hasFocus() && AfxKeyboardCuesShown(m_hWnd)) {
        // The focus frame is the text's bounds grown by 2 pixels sideways and 1 vertically, then
        // clipped to the client area. QRect's right and bottom are inclusive, hence the +1 for the
        // CRect.
        const QRect focus = bounds.adjusted(-2, -1, 2, 1).intersected(r);
        pDC->DrawFocusRect(CRect(focus.left(), focus.top(), focus.right() + 1, focus.bottom() + 1));
    }
}

BOOL CBCGPURLLinkButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED || m_bDefaultClickProcess)
        return CBCGPButton::OnChildNotify(message, wParam, lParam, pResult);
    // An empty URL falls back to the caption. Setting the result and returning TRUE stops the
    // notification here.
    const CString strURL = m_strURL.IsEmpty() ? GetWindowText() : m_strURL;
    ShellExecuteW(nullptr, L"open", strURL.GetString(), nullptr, nullptr, SW_SHOWNORMAL);
    if (pResult)
        *pResult = 0;
    return TRUE;
}
