#include "platform/shell/process.h"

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
};

namespace {

void WaitFor(ProcessHandle* process)
{
    if (process->reaped)
        return;
    int status = 0;
    while (::waitpid(process->pid, &status, 0) < 0) {
        if (errno != EINTR)
            break;
    }
    process->reaped = true;
}

} // namespace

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
    // Nothing else of ours leaks into the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The calling thread may block signals or the process ignore some; the
    // program starts with the defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, args.front().c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return FALSE;

    info->hProcess = new ProcessHandle{pid, false};
    return TRUE;
}

DWORD WaitForSingleObject(HPROCESS process, DWORD milliseconds)
{
    (void)milliseconds;  // the system waits for its programs without a limit
    if (process)
        WaitFor(process);
    return 0;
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
