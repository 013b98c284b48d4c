// The queue's drop handling: files dropped on the drop zone go to the main
// window's queue.
#pragma once

#include "platform/ui/wnd.h"

// Reads the dropped paths and adds them to the main window's queue; always
// releases the drop.
void AddDroppedFiles(CWnd* pWnd, HDROP hDropInfo);
