// Dropped files: the drop handle that a window registered with
// DragAcceptFiles receives with WM_DROPFILES, and the calls that read and
// release it.
#pragma once

#include "platform/core/wintypes.h"
#include "platform/ui/msgmap.h"

#include <QStringList>

class QMimeData;

// The paths of one drop, in the order the source gave them, as wide text.
struct HDROP__;

// With iFile 0xFFFFFFFF: the number of files. With no buffer: the length of
// path iFile in wide characters, without the terminating zero. Otherwise
// copies as much of the path as fits cch characters with the zero and
// returns the characters copied. 0 for an unknown handle or index.
UINT DragQueryFileW(HDROP hDrop, UINT iFile, wchar_t* lpszFile, UINT cch);
// Releases the drop; the handle is dead afterwards.
void DragFinish(HDROP hDrop);

// The layer's side. Whether dragged data carries a local file: read up to
// the first one when a drag begins (bNewDrag), then answered from that for
// the rest of the drag, however long its list.
bool AfxDragCarriesLocalFiles(const QMimeData* pData, bool bNewDrag);
// A new drop holding the local files that the data carries, in its order.
HDROP AfxCreateDrop(const QMimeData* pData);
// A new drop holding the paths.
HDROP AfxCreateDrop(const QStringList& paths);
// After the window's handler returns: releases the drop when the handler did
// not, so that a drop never leaks.
void AfxEndDrop(HDROP hDrop);

// Counts since the process started, for tests.
struct AfxDropCounts {
    int created = 0;
    int finished = 0;      // released by DragFinish
    int endedByLayer = 0;  // released by AfxEndDrop, the handler having not
    int deadFinishes = 0;  // DragFinish on a handle that was not live
};
AfxDropCounts AfxGetDropCounts();
