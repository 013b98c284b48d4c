// Private profile files: Windows-style INI text (UTF-8) with [section]
// headers and entry=value lines. Section and entry names compare without
// regard to case.
//
// A file name without a folder names a file in the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config). Every change rewrites the whole
// file through a temporary file that then replaces it, so a reader never sees
// half a file.
#pragma once

#include "platform/core/wintypes.h"

// The entry's decimal value (an optional sign, then digits up to the first
// other character), or nDefault when the entry is missing or empty.
UINT GetPrivateProfileIntW(const wchar_t* lpAppName, const wchar_t* lpKeyName, int nDefault, const wchar_t* lpFileName);

// Copies the entry's value, or the default when it is missing, into the buffer:
// at most nSize - 1 characters and a terminating NUL. Returns the number of
// characters copied, without the NUL.
DWORD GetPrivateProfileStringW(const wchar_t* lpAppName, const wchar_t* lpKeyName, const wchar_t* lpDefault,
                               wchar_t* lpReturnedString, DWORD nSize, const wchar_t* lpFileName);

// A NULL entry deletes the whole section, a NULL value deletes the entry.
BOOL WritePrivateProfileStringW(const wchar_t* lpAppName, const wchar_t* lpKeyName, const wchar_t* lpString,
                                const wchar_t* lpFileName);
