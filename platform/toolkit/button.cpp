/*
 * Paints the toolkit button itself from its widget's paint events. OnWidgetEvent tracks hover and
 * press in m_bHighlighted and m_bPushed and repaints when they change. DrawButton then fills the
 * face through the visual manager when the top-level window belongs to a CBCGPDialog in
 * visual-manager style and the button is not transparent, or through the virtual OnFillBackground
 * and OnDrawBorder otherwise; OnDraw adds the image and the text. Tooltip and cursor are kept in
 * members and pushed to the widget whenever it exists, at subclassing included.
 */
#include "platform/toolkit/button.h"

#include "platform/toolkit/bcgdialog.h"
#include "platform/toolkit/visualmanager.h"

#include <algorithm>

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QWidget>

void CBCGPButton::SetImage(UINT uiImageId, UINT uiHotImageId, UINT)
{
    m_image = AfxLoadImageResource(uiImageId);
    // Many buttons are never hovered: the hot image waits until one is.
    m_hotImage = QPixmap();
    // Kept as an id only; OnDraw loads it the first time it paints the button highlighted.
    m_nHotImageId = uiHotImageId;
    Invalidate();
}

void CBCGPButton::SetTooltip(const wchar_t* lpszToolTipText)
{
    m_strTooltip = CString(lpszToolTipText);
    // Applied at once when the widget exists; otherwise PreSubclassWindow applies it later.
    ApplyWidgetSettings();
}

void CBCGPButton::SetMouseCursorHand()
{
    m_bHandCursor = true;
    ApplyWidgetSettings();
}

void CBCGPButton::PreSubclassWindow()
{
    ApplyWidgetSettings();
}

void CBCGPButton::ApplyWidgetSettings()
{
    // WA_Hover makes Qt send the HoverEnter and HoverLeave events that OnWidgetEvent uses for the
    // highlight.
    AfxRunOnUiThread([&] {
        if (!m_hWnd)
            return;
        m_hWnd->setToolTip(m_strTooltip.q());
        if (m_bHandCursor)
            m_hWnd->setCursor(Qt::PointingHandCursor);
        m_hWnd->setAttribute(Qt::WA_Hover, true);
    });
}

void CBCGPButton::OnFillBackground(CDC* pDC, const CRect& rectClient)
{
    // A transparent button shows its parent's background.
    if (m_hWnd && m_hWnd->parentWidget())
        pDC->FillSolidRect(rectClient, AfxRefFromColor(m_hWnd->parentWidget()->palette().color(QPalette::Window)));
}

void CBCGPButton::OnDrawBorder(CDC* pDC, CRect& rectClient, UINT)
{
    CBCGPVisualManager::GetInstance()->OnDrawButtonBorder(pDC, this, rectClient, m_bHighlighted, m_bPushed);
}

void CBCGPButton::OnDraw(CDC* pDC, const CRect& rect, UINT)
{
    QPainter* p = pDC->GetPainter();
    // Loaded once: clearing the id stops a reload on every highlighted paint. A failed load leaves
    // m_hotImage null, and the normal image is shown instead.
    if (m_bHighlighted && m_nHotImageId) {
        m_hotImage = AfxLoadImageResource(m_nHotImageId);
        m_nHotImageId = 0;
    }
    const QPixmap& image = (m_bHighlighted && !m_hotImage.isNull()) ? m_hotImage : m_image;
    const QString text = m_hWnd ? AfxGetControlText(m_hWnd) : QString();
    const QRect r(rect.left, rect.top, rect.Width(), rect.Height());
    int textLeft = r.left();
    if (!image.isNull()) {
        const QSize size = image.deviceIndependentSize().toSize();
        if (text.isEmpty()) {
            // With no text the image is centred and shifted one pixel right and down. For example,
            // a 16x16 image in a 24-wide rect from 0 has a centre x of 11, so it is drawn at 11 -
            // 8 + 1 = 4.
            p->drawPixmap(QRect(r.center().x() - size.width() / 2 + 1, r.center().y() - size.height() / 2 + 1, size.width(), size.height()), image);
        } else {
            p->drawPixmap(QRect(r.left() + 4, r.center().y() - size.height() / 2 + 1, size.width(), size.height()), image);
            // The text starts after a 4-pixel margin, the image, and 4 more pixels: with a
            // 16-pixel image it starts at left + 24.
            textLeft = r.left() + 8 + size.width();
        }
    }
    if (text.isEmpty())
        return;
    // The hover colour is used only while highlighted and only when set; otherwise the regular
    // colour is used. When that is unset too, the visual manager chooses by enabled state.
    COLORREF c = m_bHighlighted && m_clrHover != COLORREF(-1) ? m_clrHover : m_clrRegular;
    if (c == COLORREF(-1))
        c = CBCGPVisualManager::GetInstance()->GetButtonTextColor(!m_hWnd->isEnabled());
    p->setPen(AfxColorFromRef(c));
    p->setFont(m_hWnd->font());
    QString shown = text;
    // Every ampersand is dropped rather than drawn as an underline, so "&Open" shows as "Open".
    shown.remove(u'&');
    // The text is centred in the space right of the image; the + 1 is needed because
    // QRect::right() is inclusive.
    p->drawText(QRect(textLeft, r.top(), r.right() - textLeft + 1, r.height()), Qt::AlignCenter, shown);
}

void CBCGPButton::DrawButton(CDC* pDC)
{
    CRect rect;
    GetClientRect(&rect);
    // No state flags are passed to the drawing functions.
    const UINT state = 0;
    // Looks up the wrapper of the top-level window; when it is no CBCGPDialog the result is null
    // and the unthemed path is taken.
    auto* parentDialog = m_hWnd ? dynamic_cast<CBCGPDialog*>(CWnd::FromHandlePermanent(m_hWnd->window())) : nullptr;
    const bool themed = parentDialog && parentDialog->IsVisualManagerStyle() && !m_bTransparent;
    if (themed) {
        CBCGPVisualManager::GetInstance()->OnFillButtonInterior(pDC, this, rect, m_bHighlighted, m_bPushed);
        CBCGPVisualManager::GetInstance()->OnDrawButtonBorder(pDC, this, rect, m_bHighlighted, m_bPushed);
    } else {
        OnFillBackground(pDC, rect);
        CRect border = rect;
        // A copy, because OnDrawBorder takes the rect by reference and OnDraw still needs the full
        // one.
        OnDrawBorder(pDC, border, state);
    }
    OnDraw(pDC, rect, state);
    // The focus shows over whatever face the button has, once the keyboard is in use.
    if (m_hWnd && m_hWnd->hasFocus() && AfxKeyboardCuesShown(m_hWnd)) {
        // The inset is 3 pixels, less on small buttons so that the rectangle stays inside: a
        // button 6 pixels high gives (6 - 2) / 2 = 2.
        const int inset = std::min({3, (rect.Width() - 2) / 2, (rect.Height() - 2) / 2});
        pDC->DrawFocusRect(CRect(rect.left + inset, rect.top + inset, rect.right - inset, rect.bottom - inset));
    }
}

bool CBCGPButton::OnWidgetEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint: {
        // The whole button is painted here and the event is consumed, so the base class never
        // paints it.
        QPainter painter(m_hWnd);
        CDC dc(&painter);
        DrawButton(&dc);
        return true;
    }
    case QEvent::Enter:
    case QEvent::HoverEnter:
        // Repaints only when the state actually changes.
        if (!m_bHighlighted) {
            m_bHighlighted = TRUE;
            m_hWnd->update();
        }
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        // While the button is pressed it stays highlighted after the pointer leaves, until the
        // release.
        if (m_bHighlighted && !m_bPushed) {
            m_bHighlighted = FALSE;
            m_hWnd->update();
        }
        break;
    case QEvent::MouseButtonPress:
        m_bPushed = TRUE;
        m_bHighlighted = TRUE;
        m_hWnd->update();
        break;
    case QEvent::MouseButtonRelease:
        m_bPushed = FALSE;
        // After the release the highlight follows wherever the pointer now is.
        m_bHighlighted = m_hWnd->underMouse();
        m_hWnd->update();
        break;
    default:
        break;
    }
    // Every event except Paint still reaches the base class.
    return CButton::OnWidgetEvent(event);
}
