// Queues 100,000 existing files through the main window's AddFilesToList and
// sets its time beside a bare loop of stat over the same paths; the two are
// measured alternately, each queueing into an empty queue. Also shown: the
// process's peak memory, and a loop of stat and one MIME lookup per path, the
// cost of looking every path up. Usage: bench_file_queue [files] [rounds]
#include "queue/TorvaneDlg.h"

#include "platform/core/files.h"

#include "bench/support/memory.h"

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
#include <algorithm>
#include <sys/stat.h>
#include <vector>

namespace {

using bench::ResetPeak;
using bench::StatusKb;

// One measured step: wall time in ms, plus RSS just before and the peak RSS reached, both in kB
// from the process status.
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
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const char* extensions[] = {"jpg", "png", "nef", "cr2", "dng", "tif", "JPG"};
    // Paths are kept as CString for the queue and as local 8-bit strings, so the bare stat loop
    // converts nothing while timed.
    std::vector<CString> paths;
    std::vector<std::string> localPaths;
    paths.reserve(size_t(files));
    for (int i = 0; i < files; ++i) {
        const QString path = dir.filePath(QString("IMG_%1.%2").arg(i, 6, 10, QChar('0')).arg(extensions[i % 7]));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        paths.emplace_back(path);
        localPaths.push_back(paths.back().ToLocal8Bit());
    }
    CList<CString> list(10);
    for (const CString& path : paths)
        list.AddTail(path);
    if (!ResetPeak())
        std::printf("note: peak memory cannot be reset here; peaks are since the start\n");

    // Collects results from the timed loops and is printed as the checksum, so their work is used.
    size_t sink = 0;
    // Measured once, before the dialog exists, as a cost reference outside the alternating rounds.
    const Phase lookups = Measure("stat + MIME lookup per path", [&] {
        QMimeDatabase db;
        for (const CString& path : paths) {
            struct stat st;
            // Only regular files get a MIME lookup, and it goes by extension alone, so no file
            // content is read.
            if (::stat(path.ToLocal8Bit().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                const QMimeType mime = db.mimeTypeForFile(QFileInfo(path.q()).fileName(), QMimeDatabase::MatchExtension);
                sink += size_t(mime.comment().size() + mime.iconName().size());
            }
        }
    });

    std::vector<qint64> bareMs, queueMs;
    // queue is overwritten each round, so the table shows the last round's figures; the medians
    // come from queueMs.
    Phase queue{"AddFilesToList"}, again{"AddFilesToList, all queued already"}, paint{"first paint of the grid"};
    int rows = 0;
    long processPeakKb = 0;
    CTorvaneDlg dlg;
    CDialog::AfxSetModalHook([&](CDialog*) {
        for (int r = 0; r < rounds; ++r) {
            const Phase bare = Measure("stat loop", [&] {
                for (const std::string& path : localPaths) {
                    struct stat st;
                    sink += ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
                }
            });
            bareMs.push_back(bare.ms);
            // Each round queues into an emptied grid.
            dlg.m_wndQueueGrid.RemoveAll();
            queue = Measure(queue.name, [&] { dlg.AddFilesToList(list); });
            queueMs.push_back(queue.ms);
            processPeakKb = std::max({processPeakKb, bare.peakKb, queue.peakKb});
            rows = dlg.m_wndQueueGrid.GetRowCount();
        }
        // After the last round every path is already queued, and this times AddFilesToList on the
        // same list once more.
        again = Measure(again.name, [&] { dlg.AddFilesToList(list); });
        // grab renders the grid's widget, forcing a full paint.
        paint = Measure(paint.name, [&] { dlg.m_wndQueueGrid.m_hWnd->grab(); });
        processPeakKb = std::max({processPeakKb, again.peakKb, paint.peakKb});
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
    CDialog::AfxSetModalHook(nullptr);

    std::sort(bareMs.begin(), bareMs.end());
    std::sort(queueMs.begin(), queueMs.end());
    // Medians take the upper middle; rounds is at least 1, so neither vector is empty.
    const qint64 bareMedian = bareMs[bareMs.size() / 2], queueMedian = queueMs[queueMs.size() / 2];
    std::printf("files: %d, rows queued: %d, rounds: %d (checksum %zu)\n", files, rows, rounds, sink);
    std::printf("%-36s %8s %14s %14s\n", "phase", "ms", "RSS before kB", "peak kB");
    for (const Phase& p : {lookups, queue, again, paint})
        std::printf("%-36s %8lld %14ld %14ld\n", p.name, static_cast<long long>(p.ms), p.rssBeforeKb, p.peakKb);
    std::printf("%-36s %8lld (median)\n", "stat loop", static_cast<long long>(bareMedian));
    std::printf("%-36s %8lld (median)\n", "AddFilesToList", static_cast<long long>(queueMedian));
    std::printf("peak RSS of the process: %ld kB (%.1f MB)\n", processPeakKb, double(processPeakKb) / 1024.0);
    std::printf("ratio %.2f\n", bareMedian ? double(queueMedian) / double(bareMedian) : 0.0);
    // Exit code 2 when the last round queued a row count other than the file count.
    return rows == files ? 0 : 2;
}
