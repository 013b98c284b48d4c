// Waiting in tests for what a worker, a spawned program or the event loop
// brings about. A test waits for the thing it checks, never for a side effect
// that may come first, and always with a deadline: machines that run the
// suites are shared and busy, so deadlines are generous, and a wait returns
// as soon as its condition holds.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// Long enough for a crowded machine; only a failing test waits it out.
constexpr int kWaitMs = 30000;

// Serves the event loop (worker calls, timers, posted events) until cond
// holds; false when the time ran out first.
inline bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = kWaitMs)
{
    if (cond())
        return true;
    // Inside a posted event (a dialog body), events posted behind it in the
    // same pass reach a nested loop only after a new post arrives: without
    // this one, a worker thread waiting on the UI thread would wait forever.
    QMetaObject::invokeMethod(
        qApp, [] {}, Qt::QueuedConnection);
    // Wakes the wait below for conditions that no event announces (a flag
    // another thread sets, a file a program writes), without spinning.
    QTimer poll;
    poll.start(5);
    const QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs work on another thread while this one, the user-interface thread,
// serves nothing; true when the work got through without it. The thread is
// then let through in any case, so that a failure does not hang.
inline bool RunsWithoutTheUiThread(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const QDeadlineTimer deadline(kWaitMs);
    while (!done && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool alone = done.load();
    WaitUntil([&] { return done.load(); });
    worker.join();
    return alone;
}
