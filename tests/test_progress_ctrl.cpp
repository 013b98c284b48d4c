/*
 * Tests a CProgressCtrl that takes over a Qt progress bar by control id and answers PBM_SETPOS
 * from any thread. The fixture gives a parent widget a bar with range 0 to 100 at value 10,
 * attaches the parent to a CWnd and subclasses the bar through it; TearDown detaches in the
 * reverse order. A worker's call returns at once with the previous position, while the bar itself
 * moves only after AfxFlushUiCalls runs the queued calls. Once the bar is deleted, the worker's
 * call still returns, answering 0.
 */
#include "platform/ui/controls.h"

#include "support/modal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kBarId = 1000;

// A bar taken over by id, as a dialog's member control is.
class ProgressCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bar = new QProgressBar(&m_parent);
        m_bar->setRange(0, 100);
        m_bar->setValue(10);
        AfxSetControlId(m_bar, kBarId);
        ASSERT_TRUE(m_host.Attach(&m_parent));
        ASSERT_TRUE(m_progress.SubclassDlgItem(kBarId, &m_host));
    }
    void TearDown() override
    {
        m_progress.Detach();
        m_host.Detach();
    }

    QWidget m_parent;
    QProgressBar* m_bar = nullptr;
    CWnd m_host;
    CProgressCtrl m_progress;
};

TEST_F(ProgressCtrlTest, AWorkerSetsThePositionWithoutWaitingAndIsToldTheOneBefore)
{
    struct Step {
        int pos;
        LRESULT previous;  // what the call answers
    };
    // 150 is outside the range: the bar keeps its place, as Windows' does.
    const Step steps[] = {{30, 10}, {70, 30}, {150, 70}, {0, 70}, {55, 0}};
    std::vector<LRESULT> answers;
    // Each answer is the position recorded by the call before it, so the out-of-range 150 is never
    // recorded and the next call still answers 70.
    EXPECT_TRUE(RunsWithoutTheUiThread([&] {
        for (const Step& s : steps)
            answers.push_back(m_progress.SendMessage(PBM_SETPOS, WPARAM(s.pos), 0));
    })) << "the worker waited for the user-interface thread";
    EXPECT_EQ(m_bar->value(), 10) << "nothing lands before the user-interface thread runs";

    ASSERT_EQ(answers.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(answers[i], steps[i].previous) << i;
    // Queued calls reach the bar only when flushed; the last position in range, 55, is the one
    // that shows.
    AfxFlushUiCalls();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_bar->value(), 55);
}

TEST_F(ProgressCtrlTest, AWorkerSeesPositionsSetOnTheUserInterfaceThread)
{
    m_bar->setValue(42);
    LRESULT seen = -1;
    std::thread worker([&] { seen = m_progress.SendMessage(PBM_SETPOS, 60, 0); });
    worker.join();
    // The worker reads 42, set directly on the bar, not the 10 the bar started with.
    EXPECT_EQ(seen, 42);
    AfxFlushUiCalls();
    EXPECT_EQ(m_bar->value(), 60);
    EXPECT_EQ(m_progress.SendMessage(PBM_SETPOS, 20, 0), 60);  // on this thread it waits for nothing
    EXPECT_EQ(m_bar->value(), 20);
}

TEST_F(ProgressCtrlTest, AWorkerWaitsOnceTheBarIsGone)
{
    delete m_bar;
    m_bar = nullptr;
    std::atomic<bool> done{false};
    LRESULT answer = -1;
    std::thread worker([&] {
        answer = m_progress.SendMessage(PBM_SETPOS, 5, 0);
        done = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
    worker.join();
    // With the bar gone, nothing is set and the answer is 0.
    EXPECT_EQ(answer, 0);
}

}  // namespace
