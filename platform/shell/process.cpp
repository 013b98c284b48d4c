#include "platform/shell/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

struct ProcessHandle {
    pid_t pid = -1;
    bool reaped = false;
    DWORD exitCode = STILL_ACTIVE;
};

namespace {

void WaitFor(ProcessHandle* process)
{
    if (process->reaped)
        return;
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(process->pid, &status, 0)) < 0) {
        if (errno != EINTR)
            break;
    }
    process->reaped = true;
    // A program ended by a signal has failed, as a crash on Windows has.
    if (got < 0)
        process->exitCode = DWORD(-1);
    else if (WIFEXITED(status))
        process->exitCode = DWORD(WEXITSTATUS(status));
    else
        process->exitCode = DWORD(128 + WTERMSIG(status));
}

}  // namespace

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info)
{
    if (!info || info->lpFile.IsEmpty())
        return FALSE;
    info->hProcess = nullptr;

    std::vector<std::string> args;
    args.push_back(info->lpFile.ToLocal8Bit());
    for (const CString& argument : info->arguments)
        args.push_back(argument.ToLocal8Bit());
    std::vector<char*> argv;
    for (std::string& argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The child only duplicates descriptors opened once here, rather than
    // looking /dev/null up three times between fork and exec.
    static const int nullIn = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    static const int nullOut = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (nullIn >= 0)
        posix_spawn_file_actions_adddup2(&actions, nullIn, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    for (int fd : {1, 2}) {
        if (nullOut >= 0)
            posix_spawn_file_actions_adddup2(&actions, nullOut, fd);
        else
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
    }
    // The files handed on land at 3, 4, ...; copies above that range first,
    // so that no move overwrites a file still to be moved.
    const int firstFree = 3 + int(info->inheritedFiles.size());
    std::vector<int> copies;
    for (int fd : info->inheritedFiles) {
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, firstFree);
        copies.push_back(copy);
        if (copy >= 0)
            posix_spawn_file_actions_adddup2(&actions, copy, 3 + int(copies.size()) - 1);
    }
    // Nothing else of ours leaks into the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, firstFree);

    // The calling thread may block signals or the process ignore some; the
    // program starts with the defaults.
    const AfxSpawnWithDefaultSignals attributes;

    pid_t pid = -1;
    const bool copied = std::find(copies.begin(), copies.end(), -1) == copies.end();
    const int error = !copied ? EMFILE : ::posix_spawn(&pid, args.front().c_str(), &actions, attributes.get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (int copy : copies) {
        if (copy >= 0)
            ::close(copy);
    }
    if (error != 0)
        return FALSE;

    info->hProcess = new ProcessHandle{pid, false, STILL_ACTIVE};
    return TRUE;
}

CString AfxInheritedFilePath(int index, bool folder)
{
    CString path;
    path.Format(L"/proc/self/fd/%d", 3 + index);
    if (folder)
        path += L'/';
    return path;
}

DWORD WaitForSingleObject(HPROCESS process, DWORD milliseconds)
{
    (void)milliseconds;  // the system waits for its programs without a limit
    if (process)
        WaitFor(process);
    return 0;
}

BOOL GetExitCodeProcess(HPROCESS process, DWORD* exitCode)
{
    if (!process || !exitCode)
        return FALSE;
    *exitCode = process->exitCode;
    return TRUE;
}

BOOL CloseHandle(HPROCESS process)
{
    if (!process)
        return FALSE;
    // As on Windows, closing does not wait; a program that has ended already
    // is reaped so that it leaves no zombie.
    if (!process->reaped) {
        int status = 0;
        ::waitpid(process->pid, &status, WNOHANG);
    }
    delete process;
    return TRUE;
}

AfxSpawnWithDefaultSignals::AfxSpawnWithDefaultSignals()
{
    posix_spawnattr_init(&m_attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&m_attributes, &none);
    posix_spawnattr_setsigdefault(&m_attributes, &all);
    posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

AfxSpawnWithDefaultSignals::~AfxSpawnWithDefaultSignals()
{
    posix_spawnattr_destroy(&m_attributes);
}
