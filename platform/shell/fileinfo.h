// The shell's file information: type names and small icons, answered from the
// file name alone through the MIME database.
#pragma once

#include "platform/core/cstring.h"
#include "platform/ui/imagelist.h"

struct SHFILEINFOW {
    void* hIcon = nullptr;
    int iIcon = 0;
    DWORD dwAttributes = 0;
    wchar_t szDisplayName[260] = {};
    wchar_t szTypeName[80] = {};
};

constexpr UINT SHGFI_SMALLICON = 0x000001;
constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x000010;
constexpr UINT SHGFI_TYPENAME = 0x000400;
constexpr UINT SHGFI_SYSICONINDEX = 0x004000;
constexpr DWORD FILE_ATTRIBUTE_NORMAL_INFO = 0x80;

// With SHGFI_SYSICONINDEX the result is the shared list of small file icons
// and iIcon the index of the path's icon in it; with SHGFI_TYPENAME the type
// name lands in szTypeName. The file is never opened. 0 on failure.
DWORD_PTR SHGetFileInfoW(const CString& path, DWORD dwFileAttributes, SHFILEINFOW* psfi, UINT cbFileInfo, UINT uFlags);
