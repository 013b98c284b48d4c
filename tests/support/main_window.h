// Runs the main window for a test: through the application's start-up, as
// the program does, or alone.
#pragma once

#include "support/modal.h"

#include "app/TorvaneApp.h"
#include "queue/TorvaneDlg.h"

#include <gtest/gtest.h>

#include <QStringList>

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

// Queues the paths in the main window as the "Add" dialog hands them over.
inline void Queue(CTorvaneDlg* dlg, const QStringList& paths)
{
    CList<CString> list;
    for (const QString& path : paths)
        list.AddTail(CString(path));
    dlg->AddFilesToList(list);
}
