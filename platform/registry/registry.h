// The machine-wide registry hive HKEY_LOCAL_MACHINE, kept in a SQLite
// database.
//
// Where it lives: /var/lib/winreg/HKEY_LOCAL_MACHINE.sqlite, or the file that
// the environment variable WINREG_HKLM_DB names (read at every call, so tests
// can point it into a folder of their own).
//
// Keys and value names compare without regard to case. Values keep their type
// and exactly the bytes they were given: REG_DWORD is 4 bytes, REG_SZ is text
// in UTF-16 with its terminating NUL, REG_BINARY is unchanged. A fresh hive
// holds the key "Software", as every Windows machine does.
//
// Writing needs the right to write the database: its file (or, while it does
// not exist yet, its folder, created as needed) must be writable, and a file
// without any write bit counts as read-only even for root. Without that right,
// opening a key for writing and creating keys fail with ERROR_ACCESS_DENIED,
// as they do without administrator rights.
//
// A hive that is no database or fails SQLite's integrity check when it is
// opened is damaged: every call on it fails with ERROR_CANTREAD, or
// ERROR_CANTWRITE when it opens the hive for writing, and the file is left
// exactly as it is.
//
// Every call opens the database, does its work in one transaction and closes
// it again, so processes share the hive safely and nothing stays open between
// calls except the small key handles, which RegCloseKey releases.
#pragma once

#include "platform/core/wintypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using LSTATUS = LONG;
using REGSAM = DWORD;
using LPDWORD = DWORD*;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// The predefined root key; never needs closing.
extern HKEY const HKEY_LOCAL_MACHINE;

inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;

inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_KEY_DELETED = 1018;

LSTATUS RegOpenKeyExW(HKEY hKey, const wchar_t* lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LSTATUS RegCreateKeyExW(HKEY hKey, const wchar_t* lpSubKey, DWORD Reserved, wchar_t* lpClass, DWORD dwOptions,
                        REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);
// With lpData NULL only the size is reported. A buffer smaller than the value
// gives ERROR_MORE_DATA and the size needed.
LSTATUS RegQueryValueExW(HKEY hKey, const wchar_t* lpValueName, LPDWORD lpReserved, LPDWORD lpType, BYTE* lpData,
                         LPDWORD lpcbData);
LSTATUS RegSetValueExW(HKEY hKey, const wchar_t* lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData);
// A key that still has subkeys is not deleted (ERROR_ACCESS_DENIED).
LSTATUS RegDeleteKeyW(HKEY hKey, const wchar_t* lpSubKey);
LSTATUS RegDeleteValueW(HKEY hKey, const wchar_t* lpValueName);
LSTATUS RegCloseKey(HKEY hKey);

// For tests: how many key handles are open in this process.
int RegOpenHandleCount();
