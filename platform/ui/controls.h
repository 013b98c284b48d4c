// The standard controls the system's dialogs hold as members.
#pragma once

#include "platform/ui/wnd.h"

#include <memory>

class CStatic : public CWnd {
};

class CButton : public CWnd {
};

class CProgressCtrl : public CWnd {
public:
    CProgressCtrl();
    ~CProgressCtrl() override;

protected:
    void PreSubclassWindow() override;
    bool AnswerWithoutWaiting(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    // The bar's range and position, readable from a worker.
    struct PosMirror;
    std::shared_ptr<PosMirror> m_pMirror;
};

void InitCommonControls();
BOOL AfxEnableControlContainer(void* pOccManager = nullptr);
