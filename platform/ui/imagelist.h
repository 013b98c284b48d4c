// Image lists: icons addressed by index. A handle names one list that several
// holders may share (the shell's list of file icons is one such list, and it
// grows while the program runs); a CImageList only refers to the list of the
// handle attached to it and never deletes it: the list belongs to its maker.
#pragma once

#include "platform/core/wintypes.h"

#include <QIcon>
#include <vector>

struct HIMAGELIST__ {
    std::vector<QIcon> icons;
    int cx = 16;
    int cy = 16;
};
using HIMAGELIST = HIMAGELIST__*;

class CImageList {
public:
    CImageList() = default;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    BOOL Attach(HIMAGELIST hImageList)
    {
        if (m_hImageList || !hImageList)
            return FALSE;
        m_hImageList = hImageList;
        return TRUE;
    }
    HIMAGELIST Detach()
    {
        HIMAGELIST h = m_hImageList;
        m_hImageList = nullptr;
        return h;
    }
    operator HIMAGELIST() const { return m_hImageList; }

    int GetImageCount() const { return m_hImageList ? int(m_hImageList->icons.size()) : 0; }
    // Appends to the attached list; the new image's index, or -1 without a list.
    int Add(const QIcon& icon)
    {
        if (!m_hImageList)
            return -1;
        m_hImageList->icons.push_back(icon);
        return int(m_hImageList->icons.size()) - 1;
    }
    // The image at an index; a null icon outside the list.
    QIcon GetIcon(int nImage) const
    {
        if (!m_hImageList || nImage < 0 || nImage >= int(m_hImageList->icons.size()))
            return QIcon();
        return m_hImageList->icons[size_t(nImage)];
    }
    CSize GetImageSize() const { return m_hImageList ? CSize(m_hImageList->cx, m_hImageList->cy) : CSize(); }

private:
    HIMAGELIST m_hImageList = nullptr;
};
