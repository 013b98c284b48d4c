// Drawing: device contexts on QPainter, and the GDI objects the system's code
// holds (icons, bitmaps, fonts, brushes) as handles to Qt values.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>

#include <functional>

#include <utility>

class QPainter;
class QWidget;
class CWnd;

struct HICON__ {
    QIcon icon;
};
struct HBITMAP__ {
    QPixmap pixmap;
};
struct HFONT__ {
    QFont font;
};
struct HBRUSH__ {
    QColor color;
};
struct HINSTANCE__ {};
using HICON = HICON__*;
using HBITMAP = HBITMAP__*;
using HFONT = HFONT__*;
using HBRUSH = HBRUSH__*;
using HINSTANCE = HINSTANCE__*;
using HGDIOBJ = void*;

QColor AfxColorFromRef(COLORREF c);
COLORREF AfxRefFromColor(const QColor& c);

class CGdiObject {
public:
    virtual ~CGdiObject() = default;
};

// Owns one handle of a GDI object kind; the handle is freed with its owner.
template <class Handle>
class CGdiHandleObject : public CGdiObject {
public:
    CGdiHandleObject() = default;
    CGdiHandleObject(const CGdiHandleObject&) = delete;
    CGdiHandleObject& operator=(const CGdiHandleObject&) = delete;
    ~CGdiHandleObject() override { DeleteObject(); }

    BOOL Attach(Handle h)
    {
        if (m_hObject || !h)
            return FALSE;
        m_hObject = h;
        return TRUE;
    }
    BOOL DeleteObject()
    {
        if (!m_hObject)
            return FALSE;
        delete std::exchange(m_hObject, nullptr);
        return TRUE;
    }
    Handle GetSafeHandle() const { return m_hObject; }
    operator Handle() const { return m_hObject; }

protected:
    Handle m_hObject = nullptr;
};

class CFont : public CGdiHandleObject<HFONT> {
public:
    BOOL CreateFromQFont(const QFont& font);
};

class CBitmap : public CGdiHandleObject<HBITMAP> {
};

// A device context: a painter, and the colour of its last solid fill.
class CDC {
public:
    explicit CDC(QPainter* painter = nullptr)
        : m_pPainter(painter) {}
    virtual ~CDC() = default;

    QPainter* GetPainter() const { return m_pPainter; }
    void* GetSafeHdc() const { return m_pPainter; }

    void FillSolidRect(const CRect& rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    BOOL DrawIcon(int x, int y, HICON hIcon);
    // The dotted focus rectangle along the inside of rect: every other pixel
    // inverted, so that it shows on any face and a second call removes it.
    void DrawFocusRect(const CRect& rect);
    // The colour of the last solid fill, (COLORREF)-1 before any.
    COLORREF GetLastFillColor() const { return m_clrLastFill; }

protected:
    QPainter* m_pPainter;
    COLORREF m_clrLastFill = COLORREF(-1);
};

// Paints a window inside its paint event.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

private:
    QPainter* m_pOwnPainter;
};

// Images of the program's resources, registered by the program at start-up:
// pictures rendered when the program was built, at the size registered.
void AfxRegisterImageResource(UINT nID, const QString& source, int width, int height);
QPixmap AfxLoadImageResource(UINT nID);
HINSTANCE AfxGetResourceHandle();
HICON LoadIconW(HINSTANCE hInstance, UINT nID);
// The common-controls mapping: black, grey, light grey and white become the
// desktop's button text, shadow, face and highlight colours.
HBITMAP CreateMappedBitmap(HINSTANCE hInstance, INT_PTR idBitmap, UINT wFlags, void* lpColorMap, int iNumMaps);

// An icon made by load() when it is first drawn or measured: reading icons
// is slow, and many are asked for long before they show.
QIcon AfxDeferredIcon(std::function<QIcon()> load);
