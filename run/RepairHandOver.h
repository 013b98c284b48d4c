// The hand-over of the queue to a repair run.
#pragma once

#include "platform/core/cstring.h"

// A new GUID in registry form: "{8-4-4-4-12}", upper-case, 38 characters.
CString CreateGuidString();
