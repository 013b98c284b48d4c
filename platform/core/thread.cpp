#include "platform/core/thread.h"

#include <thread>

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int, UINT, DWORD, void*)
{
    try {
        std::thread([pfnThreadProc, pParam]() { pfnThreadProc(pParam); }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    // Nothing reads the thread object; a shared stand-in serves every caller.
    static CWinThread running;
    return &running;
}
