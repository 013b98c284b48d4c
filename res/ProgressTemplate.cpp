// Dialog template of the repair run's progress dialog.
#include "res/resource.h"

#include "platform/ui/dialog.h"
#include "platform/ui/listctrl.h"

namespace {

constexpr DWORD kVis = WS_CHILD | WS_VISIBLE;

// The report-mode list view fills the upper part, the info static and progress bar sit under it,
// and Stop and Save buttons run along the bottom; every control is visible from creation.
const DLGTEMPLATE_DEF kProgressDialog = {
    L"Repairing Progress",
    487,
    244,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    {
        {L"SysListView32", L"", IDC_LIST_STATUS, 3, 4, 481, 167, kVis | LVS_REPORT | LVS_ALIGNLEFT | WS_BORDER | WS_TABSTOP},
        {L"Button", L"Stop", IDC_BTN_STOP, 213, 224, 50, 14, kVis | WS_TABSTOP},
        {L"Button", L"Save report to CSV", IDC_BTN_SAVE_REPORT, 413, 224, 74, 14, kVis | WS_TABSTOP},
        {L"Static", L"Static", IDC_STC_INFO, 7, 176, 473, 25, kVis | SS_LEFT | WS_GROUP},
        {L"msctls_progress32", L"", IDC_PROGRESS_RUN, 7, 206, 473, 14, kVis | WS_BORDER},
    },
};

struct Registrar {
    Registrar() { AfxRegisterDialogTemplate(IDD_DLG_PROGRESS, &kProgressDialog); }
};

// Its constructor runs while statics are initialised and registers the template under
// IDD_DLG_PROGRESS.
const Registrar g_registrar;

}  // namespace
