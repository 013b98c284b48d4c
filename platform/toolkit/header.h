// The toolkit's header control: a list's column header whose background,
// item faces and borders the current visual manager draws.
#pragma once

#include "platform/ui/header.h"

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
