// The toolkit's progress bar.
#pragma once

#include "platform/ui/controls.h"

class CBCGPProgressCtrl : public CProgressCtrl {
};
