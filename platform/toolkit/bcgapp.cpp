#include "platform/toolkit/bcgapp.h"

#include "platform/toolkit/visualmanager.h"

BOOL CBCGPWinApp::InitInstance()
{
    return CWinApp::InitInstance();
}

int CBCGPWinApp::ExitInstance()
{
    CBCGPVisualManager::DestroyInstance();
    return CWinApp::ExitInstance();
}
