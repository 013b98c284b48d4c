/*
 * Reads the column count, a column's width and a column's heading text from the attached
 * QHeaderView. The work runs in a lambda passed to AfxRunOnUiThread, and each method returns what
 * that lambda left in a captured local.
 */
#include "platform/ui/header.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <cwchar>

int CHeaderCtrl::GetItemCount() const
{
    // A caller gets -1 when no QHeaderView is attached.
    int n = -1;
    AfxRunOnUiThread([&] {
        if (QHeaderView* v = GetView())
            n = v->count();
    });
    return n;
}

BOOL CHeaderCtrl::GetItem(int nPos, HDITEM* pHeaderItem) const
{
    BOOL ok = FALSE;
    AfxRunOnUiThread([&] {
        QHeaderView* v = GetView();
        if (!v || !pHeaderItem || nPos < 0 || nPos >= v->count())
            return;
        if (pHeaderItem->mask & HDI_WIDTH)
            pHeaderItem->cxy = v->sectionSize(nPos);
        if ((pHeaderItem->mask & HDI_TEXT) && pHeaderItem->pszText && pHeaderItem->cchTextMax > 0) {
            const std::wstring text = v->model() ? v->model()->headerData(nPos, Qt::Horizontal).toString().toStdWString() : std::wstring();
            // Text is cut to fit the buffer with room for the terminator: with cchTextMax 5 and a
            // heading of 9 characters, 4 are copied and the terminator is written at index 4.
            const size_t n = std::min(text.size(), size_t(pHeaderItem->cchTextMax - 1));
            std::wmemcpy(pHeaderItem->pszText, text.data(), n);
            pHeaderItem->pszText[n] = L'\0';
        }
        // Any index in range succeeds, even when the mask asks for neither field.
        ok = TRUE;
    });
    return ok;
}
