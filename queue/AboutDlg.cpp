#include "queue/AboutDlg.h"

#include "res/resource.h"

CAboutDlg::CAboutDlg() : CBCGPDialog(IDD_ABOUTBOX, nullptr)
{
    EnableVisualManagerStyle(TRUE, TRUE);
    SetBackgroundColor(0xF8F5F2, TRUE);
}
