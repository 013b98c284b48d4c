// Worker threads in the framework's form.
#pragma once

#include "platform/core/wintypes.h"

using AFX_THREADPROC = UINT (*)(LPVOID);

constexpr int THREAD_PRIORITY_NORMAL = 0;

class CWinThread {
public:
    virtual ~CWinThread() = default;
};

// Starts pfnThreadProc(pParam) at once on a thread of its own. The thread
// object belongs to the thread and goes when it ends: callers do not keep it.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0, void* lpSecurityAttrs = nullptr);

// Milliseconds on a clock that only moves forward.
std::uint64_t GetTickCount64();
