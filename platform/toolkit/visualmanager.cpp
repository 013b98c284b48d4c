/*
 * Holds one current visual manager, built lazily from a chosen run-time class, along with the
 * drawing and colours of the base theme and the flat VS2012 theme. The 2013 class inherits VS2012
 * unchanged. Controls call GetInstance whenever they draw, so after SetDefaultManager the next
 * call builds the newly chosen class.
 */
#include "platform/toolkit/visualmanager.h"

#include <memory>
#include <new>

IMPLEMENT_DYNCREATE(CBCGPVisualManager, CObject)
IMPLEMENT_DYNCREATE(CBCGPVisualManagerVS2012, CBCGPVisualManager)
IMPLEMENT_DYNCREATE(CBCGPVisualManager2013, CBCGPVisualManagerVS2012)

namespace {
// Null means the base class is the one built.
const CRuntimeClass* g_pDefaultClass = nullptr;
std::unique_ptr<CBCGPVisualManager> g_pInstance;
}  // namespace

// A one-pixel frame just inside rect.
void CBCGPVisualManager::DrawFrame(CDC* pDC, const CRect& rect, COLORREF color)
{
    // For rect (0,0,10,5) the four lines are row 0, row 4, column 0 and column 9, all inside the
    // rectangle.
    pDC->FillSolidRect(rect.left, rect.top, rect.Width(), 1, color);
    pDC->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, color);
    pDC->FillSolidRect(rect.left, rect.top, 1, rect.Height(), color);
    pDC->FillSolidRect(rect.right - 1, rect.top, 1, rect.Height(), color);
}

void CBCGPVisualManager::SetDefaultManager(const CRuntimeClass* pRTI)
{
    // A null class, or one not derived from CBCGPVisualManager, is ignored and the current theme
    // stays.
    if (!pRTI || !pRTI->IsDerivedFrom(RUNTIME_CLASS(CBCGPVisualManager)))
        return;
    g_pDefaultClass = pRTI;
    // Resetting destroys the current instance, so pointers from earlier GetInstance calls must not
    // be kept across a theme change.
    g_pInstance.reset();
}

CBCGPVisualManager* CBCGPVisualManager::GetInstance()
{
    if (!g_pInstance) {
        const CRuntimeClass* c = g_pDefaultClass ? g_pDefaultClass : RUNTIME_CLASS(CBCGPVisualManager);
        // The instance is owned by g_pInstance and lives until the theme changes or
        // DestroyInstance runs.
        g_pInstance.reset(static_cast<CBCGPVisualManager*>(c->CreateObject()));
    }
    return g_pInstance.get();
}

void CBCGPVisualManager::DestroyInstance()
{
    // The next GetInstance call builds a fresh instance of the selected class.
    g_pInstance.reset();
}

void CBCGPVisualManager::OnFillHeaderCtrlBackground(CBCGPHeaderCtrl*, CDC* pDC, CRect rect)
{
    pDC->FillSolidRect(rect, RGB(240, 240, 240));
}

void CBCGPVisualManager::OnDrawHeaderCtrlBorder(CBCGPHeaderCtrl*, CDC* pDC, CRect& rect, BOOL bIsPressed, BOOL)
{
    // Only the item's right edge is drawn, darker when pressed; the highlighted flag changes
    // nothing in this theme.
    const COLORREF edge = bIsPressed ? RGB(120, 120, 120) : RGB(200, 200, 200);
    pDC->FillSolidRect(rect.right - 1, rect.top, 1, rect.Height(), edge);
}

COLORREF CBCGPVisualManager::GetListControlTextColor() const { return RGB(0, 0, 0); }
COLORREF CBCGPVisualManager::GetListControlFillColor() const { return RGB(255, 255, 255); }
COLORREF CBCGPVisualManager::GetDialogBackgroundColor() const { return RGB(240, 240, 240); }
COLORREF CBCGPVisualManager::GetButtonTextColor(BOOL bDisabled) const { return bDisabled ? RGB(160, 160, 160) : RGB(30, 30, 30); }

void CBCGPVisualManager::OnFillButtonInterior(CDC* pDC, CBCGPButton*, CRect rect, BOOL bHighlighted, BOOL bPushed)
{
    // Pushed takes precedence over highlighted.
    pDC->FillSolidRect(rect, bPushed ? RGB(204, 228, 247) : bHighlighted ? RGB(229, 241, 251)
                                                                         : RGB(225, 225, 225));
}

void CBCGPVisualManager::OnDrawButtonBorder(CDC* pDC, CBCGPButton*, CRect rect, BOOL bHighlighted, BOOL)
{
    DrawFrame(pDC, rect, bHighlighted ? RGB(0, 120, 215) : RGB(173, 173, 173));
}

// The flat look of the 2012/2013 themes.
void CBCGPVisualManagerVS2012::OnFillHeaderCtrlBackground(CBCGPHeaderCtrl*, CDC* pDC, CRect rect)
{
    pDC->FillSolidRect(rect, RGB(255, 255, 255));
}

void CBCGPVisualManagerVS2012::OnDrawHeaderCtrlBorder(CBCGPHeaderCtrl*, CDC* pDC, CRect& rect, BOOL bIsPressed, BOOL bIsHighlighted)
{
    // Pressed takes precedence over highlighted and fills the whole item, and the separator line
    // is then drawn on top.
    if (bIsPressed || bIsHighlighted)
        pDC->FillSolidRect(rect, bIsPressed ? RGB(0, 122, 204) : RGB(201, 222, 245));
    pDC->FillSolidRect(rect.right - 1, rect.top, 1, rect.Height(), RGB(204, 206, 219));
}

COLORREF CBCGPVisualManagerVS2012::GetListControlTextColor() const { return RGB(30, 30, 30); }
COLORREF CBCGPVisualManagerVS2012::GetListControlFillColor() const { return RGB(255, 255, 255); }

void CBCGPVisualManagerVS2012::OnFillButtonInterior(CDC* pDC, CBCGPButton*, CRect rect, BOOL bHighlighted, BOOL bPushed)
{
    pDC->FillSolidRect(rect, bPushed ? RGB(0, 122, 204) : bHighlighted ? RGB(201, 222, 245)
                                                                       : RGB(236, 236, 240));
}

void CBCGPVisualManagerVS2012::OnDrawButtonBorder(CDC* pDC, CBCGPButton*, CRect rect, BOOL bHighlighted, BOOL)
{
    DrawFrame(pDC, rect, bHighlighted ? RGB(0, 122, 204) : RGB(204, 206, 219));
}
