/*
 * Creates the toolkit's shell manager before the base application starts, unless one already
 * exists, and on exit destroys the visual manager and shell manager before the base class
 * finishes.
 */
#include "platform/toolkit/bcgapp.h"

#include "platform/toolkit/shellmanager.h"
#include "platform/toolkit/visualmanager.h"

BOOL CBCGPWinApp::InitInstance()
{
    if (!g_pShellManager)
        g_pShellManager = new CBCGPShellManager;
    return CWinApp::InitInstance();
}

int CBCGPWinApp::ExitInstance()
{
    CBCGPVisualManager::DestroyInstance();
    delete g_pShellManager;
    // Reset so a later InitInstance makes a new manager instead of keeping a deleted one.
    g_pShellManager = nullptr;
    return CWinApp::ExitInstance();
}
