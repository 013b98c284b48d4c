#include "platform/ui/controls.h"

#include <QProgressBar>

int CProgressCtrl::GetPos() const
{
    int pos = 0;
    AfxRunOnUiThread([&] {
        if (auto* bar = qobject_cast<QProgressBar*>(m_hWnd))
            pos = bar->value();
    });
    return pos;
}

// Qt registers its widgets itself; nothing to prepare.
void InitCommonControls() {}

BOOL AfxEnableControlContainer(void*)
{
    return TRUE;
}
