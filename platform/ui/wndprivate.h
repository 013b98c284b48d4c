// Shared by the pieces of the window machinery; the program never sees it.
#pragma once

#include "platform/ui/msg.h"

class QEvent;

namespace ui_detail {

// The worker-to-UI call queue (uithread.cpp).
// Runs every queued call; true when there was one.
bool DrainUiCalls();
bool UiCallsPending();
void EnsureUiWake();

// Input events as window messages (input.cpp).
bool MessageFromInputEvent(QWidget* widget, QEvent* event, MSG* msg);
void EnsurePreTranslateFilter();
// A new window's keyboard cues, from the last input the program had.
void InitKeyboardCues(QWidget* window);

}  // namespace ui_detail
