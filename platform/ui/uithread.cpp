#include "platform/ui/uithread.h"

#include "platform/ui/wndprivate.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include <sys/eventfd.h>
#include <unistd.h>

using namespace ui_detail;

bool AfxIsUiThread()
{
    return !qApp || QThread::currentThread() == qApp->thread();
}

namespace {

// Calls waiting for the UI thread. The hand-over goes through a standard
// mutex so that thread checkers see it; Qt only wakes the UI thread.
struct UiCall {
    const std::function<void()>* fn;
    bool done = false;
    std::function<void()> posted;  // owned by the queue; nobody waits for it
};
std::mutex g_uiCallsMutex;
std::condition_variable g_uiCallsDone;
std::deque<UiCall*> g_uiCalls;

// The UI thread is woken through an eventfd that it watches, not through a
// posted event: nothing crosses threads but the counter, and the wake-up is
// seen by nested loops inside posted events too. Made on the UI thread.
std::atomic<int> g_uiWakeFd{-1};

// After a wake-up the UI thread collects posted calls on a timer, a frame
// apart, until a tick finds none: a worker posting texts for file after file
// then wakes it about once a frame instead of once a call, and is not
// preempted by the repaints each wake-up would cause. Guarded by the mutex.
bool g_uiPaced = false;
constexpr int kPaceMs = 16;

}  // namespace

namespace ui_detail {

bool DrainUiCalls()
{
    for (bool ran = false;; ran = true) {
        UiCall* call = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_uiCallsMutex);
            if (g_uiCalls.empty())
                return ran;
            call = g_uiCalls.front();
            g_uiCalls.pop_front();
        }
        if (!call->fn) {
            call->posted();
            delete call;
            continue;
        }
        (*call->fn)();
        {
            std::lock_guard<std::mutex> lock(g_uiCallsMutex);
            call->done = true;
        }
        g_uiCallsDone.notify_all();
    }
}

bool UiCallsPending()
{
    std::lock_guard<std::mutex> lock(g_uiCallsMutex);
    return !g_uiCalls.empty();
}

void EnsureUiWake()
{
    static bool made = false;
    if (made || !qApp)
        return;
    made = true;
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return;
    auto* pace = new QTimer(qApp);
    pace->setSingleShot(true);
    pace->setInterval(kPaceMs);
    QObject::connect(pace, &QTimer::timeout, pace, [pace] {
        if (!DrainUiCalls()) {
            std::lock_guard<std::mutex> lock(g_uiCallsMutex);
            if (g_uiCalls.empty()) {
                g_uiPaced = false;
                return;
            }
        }
        pace->start();
    });
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd, pace] {
        std::uint64_t count = 0;
        while (::read(fd, &count, sizeof count) > 0) {
        }
        DrainUiCalls();
        {
            std::lock_guard<std::mutex> lock(g_uiCallsMutex);
            g_uiPaced = true;
        }
        if (!pace->isActive())
            pace->start();
    });
    g_uiWakeFd = fd;
}

}  // namespace ui_detail

namespace {

void WakeUiThread()
{
    if (const int fd = g_uiWakeFd; fd >= 0) {
        const std::uint64_t one = 1;
        while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
        }
    } else {
        QMetaObject::invokeMethod(
            qApp, [] { DrainUiCalls(); }, Qt::QueuedConnection);
    }
}

}  // namespace

void AfxPostToUiThread(std::function<void()> fn)
{
    if (AfxIsUiThread()) {
        EnsureUiWake();
        fn();
        return;
    }
    auto* call = new UiCall{nullptr, false, std::move(fn)};
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(g_uiCallsMutex);
        wake = g_uiCalls.empty() && !g_uiPaced;
        g_uiCalls.push_back(call);
    }
    // A queue that held calls already has its wake-up on the way, and the UI
    // thread drains the queue to its end; a paced thread comes by itself.
    if (!wake)
        return;
    WakeUiThread();
}

void AfxFlushUiCalls()
{
    if (AfxIsUiThread()) {
        DrainUiCalls();
        return;
    }
    // Calls run in order, so an empty one waits for all queued before it.
    if (UiCallsPending())
        AfxRunOnUiThread([] {});
}

void AfxRunOnUiThread(const std::function<void()>& fn)
{
    if (AfxIsUiThread()) {
        EnsureUiWake();
        fn();
        return;
    }
    UiCall call{&fn, false, {}};
    {
        std::lock_guard<std::mutex> lock(g_uiCallsMutex);
        g_uiCalls.push_back(&call);
    }
    WakeUiThread();
    std::unique_lock<std::mutex> lock(g_uiCallsMutex);
    g_uiCallsDone.wait(lock, [&] { return call.done; });
}

namespace {
bool g_servingDuringTask = false;
}  // namespace

void AfxServeWindowsDuringTask()
{
    if (!qApp || !AfxIsUiThread() || g_servingDuringTask)
        return;
    g_servingDuringTask = true;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    g_servingDuringTask = false;
}

bool AfxIsServingDuringTask()
{
    return g_servingDuringTask;
}
