// Queues 100,000 existing files through the main window's AddFilesToList and
// sets its time and peak memory beside a bare loop of stat and MIME lookups
// over the same paths, in one run. A middle phase makes the same file and
// shell calls that AddFilesToList makes per path, without the grid, so that
// what the grid and the duplicate set cost shows apart. Usage:
// bench_file_queue [files]
#include "queue/TorvaneDlg.h"
#include "queue/UseShGetFileInfo.h"

#include "platform/core/files.h"
#include "platform/shell/fileinfo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A field of /proc/self/status in kB, or -1.
long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

// Starts a new peak: the high-water mark drops to the current size.
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

struct Phase {
    const char* name;
    qint64 ms = 0;
    long rssBeforeKb = 0;
    long peakKb = 0;
};

template <class Fn>
Phase Measure(const char* name, Fn fn)
{
    Phase phase{name};
    ResetPeak();
    phase.rssBeforeKb = StatusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    fn();
    phase.ms = timer.elapsed();
    phase.peakKb = StatusKb("VmHWM");
    return phase;
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const char* extensions[] = {"jpg", "png", "nef", "cr2", "dng", "tif", "JPG"};
    std::vector<CString> paths;
    paths.reserve(size_t(files));
    for (int i = 0; i < files; ++i) {
        const QString path = dir.filePath(QString("IMG_%1.%2").arg(i, 6, 10, QChar('0')).arg(extensions[i % 7]));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        paths.emplace_back(path);
    }
    if (!ResetPeak())
        std::printf("note: peak memory cannot be reset here; peaks are since the start\n");

    // The floor: what the file system and the MIME database cost per path.
    size_t sink = 0;
    const Phase bare = Measure("stat + MIME lookups", [&] {
        QMimeDatabase db;
        for (const CString& path : paths) {
            struct stat st;
            if (::stat(path.ToLocal8Bit().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                const QMimeType mime = db.mimeTypeForFile(QFileInfo(path.q()).fileName(), QMimeDatabase::MatchExtension);
                sink += size_t(mime.comment().size() + mime.iconName().size());
            }
        }
    });

    const Phase calls = Measure("attributes + icon + type name calls", [&] {
        CUseShGetFileInfo shellInfo;
        for (const CString& path : paths) {
            if (GetFileAttributesW(path) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
                continue;
            SHFILEINFOW sfi;
            SHGetFileInfoW(path, FILE_ATTRIBUTE_NORMAL_INFO, &sfi, 696, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
            sink += size_t(sfi.iIcon) + size_t(shellInfo.GetFileTypeName(path).GetLength());
        }
    });

    CList<CString> list(10);
    for (const CString& path : paths)
        list.AddTail(path);

    Phase queue{"AddFilesToList"}, again{"AddFilesToList, all queued already"}, paint{"first paint of the grid"};
    int rows = 0;
    CTorvaneDlg dlg;
    CDialog::AfxSetModalHook([&](CDialog*) {
        queue = Measure(queue.name, [&] { dlg.AddFilesToList(list); });
        rows = dlg.m_wndQueueGrid.GetRowCount();
        again = Measure(again.name, [&] { dlg.AddFilesToList(list); });
        paint = Measure(paint.name, [&] { dlg.m_wndQueueGrid.m_hWnd->grab(); });
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
    CDialog::AfxSetModalHook(nullptr);

    std::printf("files: %d, rows queued: %d (checksum %zu)\n", files, rows, sink);
    std::printf("%-36s %8s %14s %14s\n", "phase", "ms", "RSS before kB", "peak kB");
    for (const Phase& p : {bare, calls, queue, again, paint})
        std::printf("%-36s %8lld %14ld %14ld\n", p.name, static_cast<long long>(p.ms), p.rssBeforeKb, p.peakKb);
    std::printf("AddFilesToList / bare loop: %.2f\n", bare.ms ? double(queue.ms) / double(bare.ms) : 0.0);
    return rows == files ? 0 : 2;
}
