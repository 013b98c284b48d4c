// Starting a program and waiting for it, in the shape of ShellExecuteExW,
// WaitForSingleObject and CloseHandle. Programs start directly from their
// path with an argument list; no shell ever sees the arguments.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

#include <spawn.h>
#include <vector>

struct ProcessHandle;
using HPROCESS = ProcessHandle*;

struct SHELLEXECUTEINFOW {
    DWORD cbSize = sizeof(SHELLEXECUTEINFOW);
    CString lpFile;                  // the program's path, run as it is
    std::vector<CString> arguments;  // one entry per argument, never joined
    HPROCESS hProcess = nullptr;     // out: the started program
    // Open files the program gets as its descriptors 3, 4, ... in this order;
    // it gets no other of ours.
    std::vector<int> inheritedFiles;
};

// Starts lpFile with the arguments; standard input, output and error on
// /dev/null, the current folder and environment inherited. FALSE at once when
// the program cannot be started (missing, not executable).
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);
// The path by which a started program reaches inheritedFiles[index]; for a
// folder it ends with a separator.
CString AfxInheritedFilePath(int index, bool folder);
// Waits until the program has ended; only INFINITE is supported. 0.
DWORD WaitForSingleObject(HPROCESS process, DWORD milliseconds);
inline constexpr DWORD STILL_ACTIVE = 259;
// The program's exit code once WaitForSingleObject has seen it end (a signal
// that ended it counts as 128 plus its number); STILL_ACTIVE before.
BOOL GetExitCodeProcess(HPROCESS process, DWORD* exitCode);
// Releases the handle without waiting.
BOOL CloseHandle(HPROCESS process);

// Spawn attributes under which a program starts with no signal blocked and
// every signal at its default, whatever the calling thread blocks or the
// process ignores.
class AfxSpawnWithDefaultSignals {
public:
    AfxSpawnWithDefaultSignals();
    ~AfxSpawnWithDefaultSignals();
    AfxSpawnWithDefaultSignals(const AfxSpawnWithDefaultSignals&) = delete;
    AfxSpawnWithDefaultSignals& operator=(const AfxSpawnWithDefaultSignals&) = delete;
    const posix_spawnattr_t* get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};
