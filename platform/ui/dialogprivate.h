// Shared by the pieces that make dialogs from templates; the program never
// sees it.
#pragma once

#include "platform/ui/dialog.h"

#include <map>
#include <string>

namespace ui_detail {

// The control classes by name; the standard ones are registered on first use.
std::map<std::wstring, AfxControlFactory>& Factories();
void RegisterStandardClasses();

}  // namespace ui_detail
