// The toolkit's header control: a list's column header whose background,
// item faces and borders the current visual manager draws.
#pragma once

#include "platform/ui/wnd.h"

#include <QHeaderView>

struct HDITEMW {
    UINT mask = 0;
    wchar_t* pszText = nullptr;
    int cchTextMax = 0;
    int cxy = 0;
};
using HDITEM = HDITEMW;
constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT HDI_TEXT = 0x0002;

// The framework's header control over a QHeaderView.
class CHeaderCtrl : public CWnd {
public:
    int GetItemCount() const;
    BOOL GetItem(int nPos, HDITEM* pHeaderItem) const;
    QHeaderView* GetView() const { return qobject_cast<QHeaderView*>(m_hWnd); }
};

class CBCGPHeaderCtrl : public CHeaderCtrl {
public:
    // Draws the whole header: background, then each item's border, face and
    // text, then the rest right of the last item.
    virtual void OnDraw(CDC* pDC);


    // Keeps the pressed and highlighted items of the header's mouse state.
    void TrackMouse(QEvent* event);

private:
    int m_nPressed = -1;
    int m_nHighlighted = -1;
};

// A header view whose painting goes to the CBCGPHeaderCtrl attached to it.
QHeaderView* AfxCreateToolkitHeaderView(QWidget* parent);
