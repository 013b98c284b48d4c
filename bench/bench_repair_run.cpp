// Per-file cost of a repair run whose two programs end at once: the real
// progress dialog and its worker over a queue of files, against the floor of
// the same work done bare (the job folder made and looked at, opened without
// following links and looked at again, the input opened, FFmpeg's private
// folder made with its link to the input and removed, its output looked
// for, two programs started with their standard streams on /dev/null and two
// open files at 3 and 4, and awaited, the folder listed and removed). Both stand-in programs are /bin/true. Rounds alternate.
// Usage: bench_repair_run [files] [rounds]
#include "queue/TorvaneDlg.h"
#include "run/DlgProgressNew.h"

#include "platform/core/files.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX declares no header for environ. It is passed to posix_spawn so that each child inherits
// this process's environment.
extern char** environ;

namespace {

// Every program that Floor starts is /bin/true, the same program that main links as bin/ffmpeg and
// bin/ZelmarImageParser.
const char kTrue[] = "/bin/true";

// One program started and awaited, as bare as the job allows; `folder` and
// `input` are handed on at 3 and 4.
void SpawnAndWait(const std::string& program, const std::vector<std::string>& arguments, int devNull, int folder, int input)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves each new descriptor without close-on-exec. The O_CLOEXEC descriptors therefore
    // reach the child at 3 and 4, while every other descriptor is closed at exec.
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_adddup2(&actions, devNull, fd);
    posix_spawn_file_actions_adddup2(&actions, folder, 3);
    posix_spawn_file_actions_adddup2(&actions, input, 4);
    pid_t pid = -1;
    // If the spawn fails, nothing is awaited. The exit status is never read, because only the time
    // counts.
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // A wait interrupted by a signal is retried, so that no child is left unreaped.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

// This returns milliseconds for all the inputs together; main divides the result by the file
// count.
double Floor(const std::vector<std::string>& inputs, const std::string& out)
{
    // /dev/null is opened before the timer starts, and it is closed after the timer stops.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    QElapsedTimer timer;
    timer.start();
    for (const std::string& input : inputs) {
        // rfind gives npos when there is no slash, and npos + 1 wraps to 0, so the whole string is
        // kept. For example, ".../in/IMG_0007.jpg" gives "IMG_0007.jpg" and the job folder
        // "<out>/Rec_IMG_0007.jpg/".
        const std::string name = input.substr(input.rfind('/') + 1);
        const std::string job = out + "/Rec_" + name + "/";
        struct stat st;
        // mkdirat and fstatat work relative to this descriptor. A folder left over from an earlier
        // round makes mkdirat fail, and that failure is ignored.
        const int parent = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::mkdirat(parent, ("Rec_" + name).c_str(), 0777);
        ::fstatat(parent, ("Rec_" + name).c_str(), &st, AT_SYMLINK_NOFOLLOW);
        ::close(parent);
        const int folder = ::open(job.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0)
            ::fstat(folder, &st);
        const int in = ::open(input.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        // Both programs run only when the job folder opened and the input is a regular file.
        if (folder >= 0 && in >= 0 && ::fstat(in, &st) == 0 && S_ISREG(st.st_mode)) {
            // mkdtemp replaces the Xs inside the string's own buffer, which std::string::data lets
            // the code write to.
            std::string priv = "/tmp/.private-XXXXXX";
            if (::mkdtemp(priv.data())) {
                const int privFd = ::open(priv.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                ::symlinkat("/proc/self/fd/3", privFd, "input.jpg");
                // Here the input goes to descriptor 3 and the private folder to 4. Inside the
                // child, the paths under /proc/self/fd/4 point into the private folder, and the
                // input.jpg link there resolves through the child's own fd 3 to the input.
                SpawnAndWait(kTrue, {"-i", "/proc/self/fd/4/input.jpg", "-vf", "scale=-1:-1", "/proc/self/fd/4/output.jpg"}, devNull, in,
                             privFd);
                // /bin/true writes nothing, so this open normally fails and only the lookup is
                // timed.
                const int output = ::openat(privFd, "output.jpg", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                if (output >= 0)
                    ::close(output);
                ::unlinkat(privFd, "input.jpg", 0);
                ::close(privFd);
                ::rmdir(priv.c_str());
            }
            // In the second program the job folder sits at 3 and the input at 4, so the target
            // "__name" is made inside the job folder.
            SpawnAndWait(kTrue, {"/proc/self/fd/4", "/proc/self/fd/3/__" + name}, devNull, folder, in);
        }
        if (in >= 0)
            ::close(in);
        int files = 0;
        // fdopendir takes ownership of the descriptor, and closedir closes it. Opening "." again
        // gives fdopendir a second descriptor, so `folder` stays open to be closed below.
        if (DIR* dir = folder >= 0 ? ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) : nullptr) {
            while (dirent* e = ::readdir(dir))
                files += e->d_name[0] != '.';
            ::closedir(dir);
        }
        if (folder >= 0)
            ::close(folder);
        // Entries whose names start with a dot are not counted. Because /bin/true leaves the
        // folder empty, the job folder is removed on every pass.
        if (files == 0)
            ::rmdir(job.c_str());
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    ::close(devNull);
    return ms;
}

// One photo and one empty reference are queued per input. The owner only supplies the output
// folder.
double Program(const QStringList& inputs, const QString& out)
{
    CTorvaneDlg owner;
    owner.m_strOutputFolder = CString(out);
    CDlgProgressNew dlg;
    dlg.m_pOwner = &owner;
    for (const QString& f : inputs) {
        dlg.m_lstPhotoFiles.AddTail(CString(f));
        dlg.m_lstReferenceFiles.AddTail(CString());
    }
    QElapsedTimer timer;
    double ms = 0;
    // The hook runs its own event loop, checking every 10 ms until dlg.m_bRunning is false. It
    // then records the time and ends the dialog with IDOK. The time is read at the first check
    // after the run ends, so it can be up to about 10 ms late; over 500 files, that is at most
    // 0.02 ms per file.
    CDialog::AfxSetModalHook([&](CDialog*) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!dlg.m_bRunning) {
                ms = double(timer.nsecsElapsed()) / 1e6;
                loop.quit();
            }
        });
        poll.start(10);
        loop.exec();
        dlg.EndDialog(IDOK);
    });
    // The timer starts after the queue is built, so setup is not counted.
    timer.start();
    dlg.DoModal();
    // The hook is cleared once DoModal returns, because the lambda holds references to this call's
    // locals.
    CDialog::AfxSetModalHook(nullptr);
    return ms;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // For an even count this takes the upper middle value: {3,1,4,2} sorts to {1,2,3,4} and gives
    // 3. The vector is taken by value, so the caller's order is kept.
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // A missing or non-numeric argument makes atoi return 0, which is raised to 1.
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    QTemporaryDir dir(QDir::tempPath() + "/zb-XXXXXX");
    if (!dir.isValid())
        return 1;
    QDir(dir.path()).mkpath("bin");
    QDir(dir.path()).mkpath("in");
    QDir(dir.path()).mkpath("out");
    QDir(dir.path()).mkpath("floor");
    QFile::link(kTrue, dir.filePath("bin/ffmpeg"));
    QFile::link(kTrue, dir.filePath("bin/ZelmarImageParser"));
    AfxSetModuleFolderOverride(CString(dir.filePath("bin")));

    QStringList inputs;
    std::vector<std::string> inputPaths;
    for (int i = 0; i < files; ++i) {
        // Names are padded to four digits (IMG_0000.jpg upward). The files are created empty.
        const QString path = dir.filePath(QString("in/IMG_%1.jpg").arg(i, 4, 10, QChar('0')));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        inputs << path;
        inputPaths.push_back(path.toStdString());
    }

    std::vector<double> program, floor;
    // The warm-up run is not recorded.
    Program(inputs, dir.filePath("out"));  // warms caches up
    for (int r = 0; r < rounds; ++r) {
        // Floor and Program alternate within each round, and each value is in milliseconds per
        // file.
        floor.push_back(Floor(inputPaths, dir.filePath("floor").toStdString()) / files);
        program.push_back(Program(inputs, dir.filePath("out")) / files);
    }
    // Program writes to the same out folder in every round, so anything left there is reported
    // once at the end.
    if (!QDir(dir.filePath("out")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot))
        std::printf("note: job folders were left behind\n");
    const double p = Median(program), f = Median(floor);
    std::printf("files: %d, rounds: %d (medians)\n", files, rounds);
    std::printf("%-32s %8.3f ms per file\n", "repair run", p);
    std::printf("%-32s %8.3f ms per file\n", "job floor", f);
    std::printf("ratio %.3f\n", p / f);
    return 0;
}
