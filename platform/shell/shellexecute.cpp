#include "platform/shell/shellexecute.h"

#include "platform/shell/process.h"
#include "platform/ui/prompts.h"
#include "platform/ui/wnd.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr INT_PTR kOpened = 42;
constexpr INT_PTR kNoAssociation = 31;  // SE_ERR_NOASSOC

int g_openersRunning = 0;

// What the shell says when the desktop could not open the target. A local
// path that is not there is named as missing; anything else lacked a program.
void TellUser(const CString& target, bool isLink)
{
    struct stat st;
    const bool missing = !isLink && ::stat(target.ToLocal8Bit().c_str(), &st) != 0;
    CString text;
    if (missing)
        text.Format(L"Cannot find \"%s\". Make sure the name is right, and then try again.", target.GetString());
    else
        text.Format(L"No application is available to open \"%s\".", target.GetString());
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// Tells the user later, from the event loop: the caller never waits for it.
void TellUserLater(const CString& target, bool isLink)
{
    ++g_openersRunning;
    QTimer::singleShot(0, qApp, [target, isLink] {
        TellUser(target, isLink);
        --g_openersRunning;
    });
}

// Starts xdg-open with the URL, its input on /dev/null and no descriptor of
// ours beyond the standard three; the pid, or -1 when it could not start.
pid_t StartOpener(const QByteArray& url)
{
    std::string program = "xdg-open";
    std::string argument = url.toStdString();
    char* argv[] = {program.data(), argument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const AfxSpawnWithDefaultSignals attributes;
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, program.c_str(), &actions, attributes.get(), argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// The opener's exit status once it has ended, else nullopt; reaps it.
std::optional<int> Ended(pid_t pid)
{
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0)
        return std::nullopt;
    // Reaped elsewhere or ended by a signal: nothing to tell.
    return r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs from the event loop, after the watch has gone: the message box may
// run a loop of its own.
void Finish(int status, const CString& target, bool isLink)
{
    QTimer::singleShot(0, qApp, [status, target, isLink] {
        if (status > 0)
            TellUser(target, isLink);
        --g_openersRunning;
    });
}

// Watches the opener from the event loop and tells the user when it fails.
// It is never killed: xdg-open may wait for the browser it started, which
// outlives the program.
void Watch(pid_t pid, const CString& target, bool isLink)
{
    ++g_openersRunning;
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
        auto* notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pidfd, pid, target, isLink] {
            const std::optional<int> status = Ended(pid);
            if (!status)
                return;
            notifier->setEnabled(false);
            notifier->deleteLater();
            ::close(pidfd);
            Finish(*status, target, isLink);
        });
        return;
    }
    // A kernel without process descriptors: a look every so often.
    auto* timer = new QTimer(qApp);
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pid, target, isLink] {
        const std::optional<int> status = Ended(pid);
        if (!status)
            return;
        timer->stop();
        timer->deleteLater();
        Finish(*status, target, isLink);
    });
    timer->start();
}

}  // namespace

ShellSeam& ShellSeam::Instance()
{
    static ShellSeam seam;
    return seam;
}

int ShellSeam::OpenersRunning()
{
    return g_openersRunning;
}

INT_PTR ShellExecuteW(HWND, const wchar_t* lpOperation, const wchar_t* lpFile, const wchar_t*, const wchar_t*, int nShowCmd)
{
    const CString file(lpFile);
    if (file.IsEmpty())
        return 2;  // file not found
    INT_PTR result = kOpened;
    AfxRunOnUiThread([&] {
        ShellSeam& seam = ShellSeam::Instance();
        if (seam.active) {
            seam.opened.push_back({CString(lpOperation), file, nShowCmd});
            return;
        }
        const QString text = file.q();
        const bool isLink = text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                            || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
                            || text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
        // Anything else is a path: never a command line. Its URL carries the
        // name's own bytes, also those that are not UTF-8.
        const QUrl url = isLink ? QUrl(text, QUrl::StrictMode)
                                : QUrl::fromEncoded("file://" + QByteArray::fromStdString(file.ToLocal8Bit()).toPercentEncoding("/"),
                                                    QUrl::StrictMode);
        const pid_t pid = url.isValid() ? StartOpener(url.toEncoded()) : -1;
        if (pid < 0) {
            result = kNoAssociation;
            TellUserLater(file, isLink);
            return;
        }
        Watch(pid, file, isLink);
    });
    return result;
}
