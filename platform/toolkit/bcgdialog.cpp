/*
 * Sets the toolkit dialog's window background. A colour given through SetBackgroundColor wins;
 * without one, the visual manager's dialog colour is used when visual-manager style is on;
 * otherwise the palette is left as it is. ApplyBackground does this at OnInitDialog, before the
 * base class, and again whenever SetBackgroundColor runs.
 */
#include "platform/toolkit/bcgdialog.h"

#include "platform/toolkit/visualmanager.h"

#include <QPalette>
#include <QWidget>

IMPLEMENT_DYNAMIC(CBCGPDialog, CObject)

void CBCGPDialog::SetBackgroundColor(COLORREF color, BOOL bRepaint)
{
    m_clrBackground = color;
    AfxRunOnUiThread([&] {
        ApplyBackground();
        if (bRepaint && m_hWnd)
            m_hWnd->update();
    });
}

void CBCGPDialog::EnableVisualManagerStyle(BOOL bEnable, BOOL, const CList<UINT, UINT>*)
{
    // Only the flag changes here; it takes effect at the next ApplyBackground.
    m_bVisualManagerStyle = bEnable;
}

void CBCGPDialog::ApplyBackground()
{
    if (!m_hWnd)
        return;
    COLORREF c = m_clrBackground;
    // COLORREF(-1) means that no colour of the dialog's own is set.
    if (c == COLORREF(-1) && m_bVisualManagerStyle)
        c = CBCGPVisualManager::GetInstance()->GetDialogBackgroundColor();
    if (c == COLORREF(-1))
        return;
    QPalette pal = m_hWnd->palette();
    pal.setColor(QPalette::Window, AfxColorFromRef(c));
    m_hWnd->setPalette(pal);
    // Without auto-fill, Qt would not paint the palette's Window colour behind the dialog.
    m_hWnd->setAutoFillBackground(true);
}

BOOL CBCGPDialog::OnInitDialog()
{
    ApplyBackground();
    return CDialog::OnInitDialog();
}

void CBCGPDialog::OnSysCommand(UINT nID, LPARAM lParam)
{
    // System commands get only the default handling.
    CWnd::DefWindowProc(WM_SYSCOMMAND, nID, lParam);
}
