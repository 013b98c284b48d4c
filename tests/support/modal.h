// Drives modal dialogs in tests: each dialog that opens runs the next queued
// body once its loop is up, and ends when the body leaves it open, so a test
// never hangs on a modal loop.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/prompts.h"

#include "support/wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <deque>
#include <functional>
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
