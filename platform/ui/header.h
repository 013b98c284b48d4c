// The header control of a list: its column headings over a QHeaderView.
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
