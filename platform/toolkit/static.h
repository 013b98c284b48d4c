// The toolkit's static text control.
#pragma once

#include "platform/ui/controls.h"

class CBCGPStatic : public CStatic {
};
