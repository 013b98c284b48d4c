// The About box.
#pragma once

#include "platform/toolkit/bcgdialog.h"

class CAboutDlg : public CBCGPDialog {
public:
    CAboutDlg();
};
