// Drives modal dialogs in tests: each dialog that opens runs the next queued
// body once its loop is up, and ends when the body leaves it open, so a test
// never hangs on a modal loop.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <atomic>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

class ModalScript {
public:
    using Body = std::function<void(CDialog*)>;

    ModalScript()
    {
        PromptSeam::Instance().Reset();
        PromptSeam::Instance().active = true;
        CDialog::AfxSetModalHook([this](CDialog* dlg) { Run(dlg); });
    }
    ~ModalScript()
    {
        EXPECT_TRUE(m_bodies.empty()) << m_bodies.size() << " expected dialog(s) never opened";
        CDialog::AfxSetModalHook(nullptr);
        PromptSeam::Instance().Reset();
    }

    // The body for the next dialog that opens.
    void Then(Body body) { m_bodies.push_back(std::move(body)); }
    int DialogsRun() const { return m_run; }

private:
    void Run(CDialog* dlg)
    {
        ++m_run;
        if (!m_bodies.empty()) {
            Body body = std::move(m_bodies.front());
            m_bodies.pop_front();
            body(dlg);
        }
        if (dlg->m_hWnd && dlg->m_hWnd->isVisible())
            dlg->EndDialog(IDABORT);
    }

    std::deque<Body> m_bodies;
    int m_run = 0;
};

// Lets the event loop run until cond holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 20000)
{
    // Inside a posted event (a dialog body), events posted behind it in the
    // same pass reach a nested loop only after a new post arrives: without
    // this one, a worker thread waiting on the UI thread would wait forever.
    QMetaObject::invokeMethod(
        qApp, [] {}, Qt::QueuedConnection);
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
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
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000)
        std::this_thread::yield();
    const bool alone = done.load();
    WaitUntil([&] { return done.load(); });
    worker.join();
    return alone;
}

// The prompts of one kind asked so far, in order.
inline std::vector<PromptRecord> Asked(PromptRecord::Kind kind)
{
    std::vector<PromptRecord> out;
    for (const PromptRecord& r : PromptSeam::Instance().asked)
        if (r.kind == kind)
            out.push_back(r);
    return out;
}

// The dialog's button with the control id; null when it has none.
inline QAbstractButton* Button(CDialog* dlg, int id)
{
    return qobject_cast<QAbstractButton*>(AfxFindDlgItem(dlg->m_hWnd, id));
}
