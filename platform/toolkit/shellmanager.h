// The toolkit's shell manager: the folder picker among the shell's services.
#pragma once

#include "platform/core/cstring.h"

class CWnd;

// Folder picker flags.
constexpr unsigned int BIF_RETURNONLYFSDIRS = 0x0001;
constexpr unsigned int BIF_NEWDIALOGSTYLE = 0x0040;

class CBCGPShellManager {
public:
    // Asks for a folder. strOutFolder receives it only when the user chose
    // one. The desktop's picker opens where it likes: no initial folder.
    BOOL BrowseForFolder(CString& strOutFolder, CWnd* pWndParent = nullptr, const wchar_t* lplszInitialFolder = nullptr,
                         const wchar_t* lpszTitle = nullptr, UINT ulFlags = BIF_RETURNONLYFSDIRS, int* piFolderImage = nullptr);
};

// Made by the toolkit's application when it initialises.
extern CBCGPShellManager* g_pShellManager;
