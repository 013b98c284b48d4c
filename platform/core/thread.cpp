/*
 * Runs thread procedures on detached threads and reads a steady clock in milliseconds.
 */
#include "platform/core/thread.h"

#include <chrono>
#include <thread>

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int, UINT, DWORD, void*)
{
    try {
        // Nothing joins the detached thread, and the procedure's return value is dropped. A failed
        // start throws and yields null.
        std::thread([pfnThreadProc, pParam]() { pfnThreadProc(pParam); }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    // Nothing reads the thread object; a shared stand-in serves every caller.
    static CWinThread running;
    return &running;
}

std::uint64_t GetTickCount64()
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}
