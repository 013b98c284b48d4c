// Calls from other threads on the user-interface thread's windows.
#pragma once

#include <functional>

// Runs fn on the user-interface thread and waits for it, as a sent message
// does. Direct call when already there.
void AfxRunOnUiThread(const std::function<void()>& fn);
// Queues fn for the user-interface thread without waiting, behind every call
// queued before it; direct call when already there.
void AfxPostToUiThread(std::function<void()> fn);
// Waits until every call queued so far has run.
void AfxFlushUiCalls();
bool AfxIsUiThread();

// For a long task on the user-interface thread, called between its steps:
// lets the windows repaint and serves what does not come from the user.
// Input waits until the task is over, and no window takes a drop meanwhile,
// so nothing the task works on changes under it.
void AfxServeWindowsDuringTask();
// True while AfxServeWindowsDuringTask serves.
bool AfxIsServingDuringTask();
