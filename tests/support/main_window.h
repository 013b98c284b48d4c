// Runs the main window for a test: through the application's start-up, as
// the program does, or alone.
#pragma once

#include "support/modal.h"

#include "app/TorvaneApp.h"
#include "queue/TorvaneDlg.h"

#include <gtest/gtest.h>

#include <functional>

// Runs the application's start-up; body sees the main window once it is up.
inline BOOL RunApp(ModalScript& script, const std::function<void(CTorvaneDlg*)>& body)
{
    script.Then([&](CDialog* d) {
        auto* dlg = dynamic_cast<CTorvaneDlg*>(d);
        ASSERT_NE(dlg, nullptr);
        body(dlg);
    });
    return theApp.InitInstance();
}

// Runs the main window without the application around it; body sees it once
// it is up.
inline void RunMainWindow(const std::function<void(CTorvaneDlg*)>& body)
{
    CTorvaneDlg dlg;
    ModalScript script;
    script.Then([&](CDialog*) { body(&dlg); });
    dlg.DoModal();
}
