// Files and folders: the Win32 and C runtime calls the system's code makes,
// on POSIX.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

#include <cstdint>
#include <functional>
#include <optional>

inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;   // no write bit at all
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;     // name starts with a dot
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;  // a folder, or a link to one
// FIFOs, sockets and character or block devices: never a photo, never a folder.
inline constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;  // a plain file with no other bit

// Attributes of what the path names, links followed (a link to a folder is a
// folder). INVALID_FILE_ATTRIBUTES when nothing is there, a dangling link
// included, or the path cannot be queried.
DWORD GetFileAttributesW(const CString& path);

// GetFileAttributesW, noting whether the path is itself a link now: a path
// found to be one is later opened through the link, any other never is.
DWORD AfxGetFileAttributesNotingLinks(const CString& path);

// One folder; the process umask gives it its rights. FALSE when it exists
// already or cannot be made.
BOOL CreateDirectoryW(const CString& path, void* securityAttributes);
// Removes an empty folder only.
BOOL RemoveDirectoryW(const CString& path);

// Removes the entry itself: a link goes as a link. A file without any write
// bit counts as read-only and stays (errno EACCES), as on Windows. 0 or -1.
int _wunlink(const CString& path);

// Mode 0 only: 0 when something exists at the path (a dangling link too),
// -1 otherwise. Closing separators are ignored, so a plain file answers for
// "name/" as well.
int _waccess(const CString& path, int mode);

// Full path of the running executable, read whole. When a test has named
// another folder, the executable's name in that folder.
CString AfxGetModuleFileName();
// Tests name a folder of their own as the executable's folder; empty resets.
void AfxSetModuleFolderOverride(const CString& folder);

// Test seam: sees every CreateDirectoryW call first. A result replaces the
// real call; std::nullopt lets it go ahead. An empty function removes it.
using CreateDirectoryHook = std::function<std::optional<BOOL>(const CString& path)>;
void AfxSetCreateDirectoryHook(CreateDirectoryHook hook);

// Copies a plain file into a new one; only failIfExists TRUE is supported:
// nothing already at `to` is replaced, and a link put there is never
// followed. The new file gets the process umask's rights. When anything goes
// wrong (a read or write fails, the disk fills) the part written is removed
// again and the result is FALSE.
BOOL CopyFileW(const CString& from, const CString& to, BOOL failIfExists);

// A symbolic link at `link` holding `target` as its text. FALSE when
// something is there already or the file system holds no links.
BOOL CreateSymbolicLinkW(const CString& link, const CString& target, DWORD flags);

// A new folder that only this user can enter, in the temporary folder ($TMPDIR
// or /tmp), whose file system normally holds links; empty when none can be
// made. AfxRemovePrivateFolder removes it with the entries directly in it.
CString AfxCreatePrivateFolder();
void AfxRemovePrivateFolder(const CString& path);

// The longest name, in bytes, that the file system of the folder takes for an
// entry in it (255 when it does not say).
int AfxMaxNameLength(const CString& folder);

// Test seam: makes the layer's calls fail as a file system without links, or
// a nearly full disk, would. `links` refuses every link (ENOSYS);
// `roomForWrites`, when set, is how many bytes one copy may write before it
// fails with ENOSPC.
struct FileSystemRefusals {
    bool links = false;
    std::optional<std::uint64_t> roomForWrites;
};
void AfxSetFileSystemRefusals(const FileSystemRefusals& refusals);

// Opens the folder itself, never a link put at its name; closing separators
// are ignored. -1 when the path names no folder of its own: one that is not
// the user's, or, where CreateDirectoryW made a folder at this path, any
// other folder than the one it made (a folder swapped in).
int AfxOpenFolderNoFollow(const CString& path);
// Opens a plain file for reading, without ever waiting on a FIFO or device.
// -1 when the path names anything but a plain file. A link at the path is
// followed only where AfxGetFileAttributesNotingLinks last found one.
int AfxOpenPlainFile(const CString& path);
void AfxCloseFile(int fd);
// A path that reaches what the descriptor holds open, whatever becomes of
// the name it was opened by; for a folder it ends with a separator.
CString AfxOpenFilePath(int fd, bool folder);

// The path a file dialog showed, as a name on disk. Such a dialog shows bytes
// that are not UTF-8 as U+FFFD; a name with U+FFFD is taken back to the one
// entry of its folder that it can stand for. std::nullopt when there is no
// such single entry, so that a neighbour is never taken in its place.
std::optional<CString> AfxExactShownPath(const CString& shown);
