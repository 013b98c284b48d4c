// The toolkit's push button: drawn by the button itself, face and border
// through virtual functions, with image, text colour, tooltip and cursor.
#pragma once

#include "platform/ui/controls.h"

class CBCGPButton : public CButton {
public:
    CBCGPButton() = default;

    // Drawn through OnFillBackground and OnDrawBorder instead of the theme.
    BOOL m_bTransparent = FALSE;
    // Set while the pointer is over the button or the button is pressed.
    BOOL m_bHighlighted = FALSE;
    BOOL m_bPushed = FALSE;

    void SetImage(UINT uiImageId, UINT uiHotImageId = 0, UINT uiDisabledImageId = 0);
    void SetTooltip(const wchar_t* lpszToolTipText);
    void SetMouseCursorHand();
    void SetTextColor(COLORREF clrText)
    {
        m_clrRegular = clrText;
        Invalidate();
    }

    virtual void OnFillBackground(CDC* pDC, const CRect& rectClient);
    virtual void OnDrawBorder(CDC* pDC, CRect& rectClient, UINT uiState);
    virtual void OnDraw(CDC* pDC, const CRect& rect, UINT uiState);

    // Paints the whole button into pDC, as its paint event does.
    void DrawButton(CDC* pDC);

protected:
    void PreSubclassWindow() override;
    bool OnWidgetEvent(QEvent* event) override;

private:
    void ApplyWidgetSettings();

    QPixmap m_image;
    QPixmap m_hotImage;
    UINT m_nHotImageId = 0;  // read when the button is first highlighted
    CString m_strTooltip;
    bool m_bHandCursor = false;
    COLORREF m_clrRegular = COLORREF(-1);
    COLORREF m_clrHover = COLORREF(-1);
};
