// Choosing a job folder for one file of a repair run.
#pragma once

#include "platform/core/cstring.h"

// The first of base+name+"/", base+name+"(0)/", base+name+"(1)/", ... at
// which nothing exists yet. Nothing is created here.
CString MakeUniqueFolderPath(CString strBase, CString strName);
