// The toolkit's visual managers: one current theme, chosen by run-time class,
// that draws the parts of the toolkit's controls.
#pragma once

#include "platform/ui/gdi.h"
#include "platform/ui/object.h"

class CBCGPHeaderCtrl;
class CBCGPButton;

class CBCGPVisualManager : public CObject {
    DECLARE_DYNCREATE(CBCGPVisualManager)
public:
    CBCGPVisualManager() = default;
    ~CBCGPVisualManager() override = default;

    // Selects the theme; the instance is made on first use and owned here.
    static void SetDefaultManager(const CRuntimeClass* pRTI);
    static CBCGPVisualManager* GetInstance();
    // Releases the instance, as the toolkit does when it is cleaned up.
    static void DestroyInstance();

    virtual void OnFillHeaderCtrlBackground(CBCGPHeaderCtrl* pCtrl, CDC* pDC, CRect rect);
    virtual void OnDrawHeaderCtrlBorder(CBCGPHeaderCtrl* pCtrl, CDC* pDC, CRect& rect, BOOL bIsPressed, BOOL bIsHighlighted);
    // Colours of list controls drawn in the visual-manager style.
    virtual COLORREF GetListControlTextColor() const;
    virtual COLORREF GetListControlFillColor() const;
    virtual COLORREF GetDialogBackgroundColor() const;
    // The face of a push button that is not transparent.
    virtual void OnFillButtonInterior(CDC* pDC, CBCGPButton* pButton, CRect rect, BOOL bHighlighted, BOOL bPushed);
    virtual void OnDrawButtonBorder(CDC* pDC, CBCGPButton* pButton, CRect rect, BOOL bHighlighted, BOOL bPushed);
    virtual COLORREF GetButtonTextColor(BOOL bDisabled) const;

protected:
    static void DrawFrame(CDC* pDC, const CRect& rect, COLORREF color);
};

class CBCGPVisualManagerVS2012 : public CBCGPVisualManager {
    DECLARE_DYNCREATE(CBCGPVisualManagerVS2012)
public:
    void OnFillHeaderCtrlBackground(CBCGPHeaderCtrl* pCtrl, CDC* pDC, CRect rect) override;
    void OnDrawHeaderCtrlBorder(CBCGPHeaderCtrl* pCtrl, CDC* pDC, CRect& rect, BOOL bIsPressed, BOOL bIsHighlighted) override;
    COLORREF GetListControlTextColor() const override;
    COLORREF GetListControlFillColor() const override;
    void OnFillButtonInterior(CDC* pDC, CBCGPButton* pButton, CRect rect, BOOL bHighlighted, BOOL bPushed) override;
    void OnDrawButtonBorder(CDC* pDC, CBCGPButton* pButton, CRect rect, BOOL bHighlighted, BOOL bPushed) override;
};

class CBCGPVisualManager2013 : public CBCGPVisualManagerVS2012 {
    DECLARE_DYNCREATE(CBCGPVisualManager2013)
};
