// Private profile files: Windows-style INI text with [section] headers and
// entry=value lines. Section and entry names compare without regard to case.
// The text is UTF-8 (or any 8-bit text), or UTF-16LE after its byte-order
// mark.
//
// A file name without a folder names a file in the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config). A change touches only the line it
// is about (or adds one) and keeps every other byte of the file: its encoding,
// byte-order mark and line ends. The new text goes to a temporary file that
// then replaces the old one with its mode, so a reader never sees half a file.
// A file larger than 16 MB is not read, a file without any write bit is never
// written (even by root), and a file that cannot be changed exactly (UTF-16
// of odd length or in big-endian order) is left as it is; those calls fail.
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
// Names and values with a line break in them are refused.
BOOL WritePrivateProfileStringW(const wchar_t* lpAppName, const wchar_t* lpKeyName, const wchar_t* lpString,
                                const wchar_t* lpFileName);
