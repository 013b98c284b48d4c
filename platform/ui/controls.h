// The standard controls the system's dialogs hold as members.
#pragma once

#include "platform/ui/wnd.h"

#include <memory>

class CStatic : public CWnd {
public:
    HBITMAP SetBitmap(HBITMAP hBitmap) { return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, LPARAM(hBitmap))); }
};

class CButton : public CWnd {
};

class CProgressCtrl : public CWnd {
public:
    CProgressCtrl();
    ~CProgressCtrl() override;

    int SetPos(int nPos) { return int(SendMessage(PBM_SETPOS, WPARAM(nPos), 0)); }
    int GetPos() const;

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
