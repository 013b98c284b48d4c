// Drops 100,000 existing files on the main window's drop zone, as the desktop
// does: a text/uri-list sent as a drag enter, drag moves and the drop. Times
// each event and the process's peak memory during the drop, and sets the
// drop beside AddFilesToList over the same files; the two are measured
// alternately, each into an empty queue. The dragged data is served as the
// platform serves a drop from another program: the list's bytes, handed out
// on request. Usage: bench_drop [files] [rounds]
#include "queue/TorvaneDlg.h"

#include "bench/support/memory.h"

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using bench::ResetPeak;
using bench::StatusKb;

// Drag moves sent per round, each timed alone, so moveMs ends with rounds × kMoves entries: 100 at
// the default 5 rounds.
constexpr int kMoves = 20;

// Data of a drag from another program: the list travels as bytes and is read
// when asked for, as the platform's drop data does.
class ForeignDragData : public QMimeData {
public:
    explicit ForeignDragData(QByteArray list)
        : m_list(std::move(list)) {}
    // Only text/uri-list is offered, so the list can be read from this one format alone.
    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
    bool hasFormat(const QString& mimeType) const override { return mimeType == QLatin1String("text/uri-list"); }

protected:
    // Hands back the stored bytes on every request and leaves parsing the list to the receiver;
    // any other type gets an empty QVariant.
    QVariant retrieveData(const QString& mimeType, QMetaType) const override
    {
        return hasFormat(mimeType) ? QVariant(m_list) : QVariant();
    }

private:
    QByteArray m_list;
};

double Ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Takes v by value and sorts the copy. For an even count it picks the upper middle, so {4, 1, 3,
// 2} gives 3; an empty vector gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double Max(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The setenv above does not overwrite an existing QT_QPA_PLATFORM, so offscreen is only the
    // default.
    QApplication app(argc, argv);
    // A count that isn't a number parses as 0 and is raised to 1.
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const char* extensions[] = {"jpg", "png", "nef", "cr2", "dng", "tif", "JPG"};
    QByteArray uriList;
    for (int i = 0; i < files; ++i) {
        // Names are zero-padded to six digits and cycle through the seven extensions, e.g. i = 12
        // gives IMG_000012.png.
        const QString path = dir.filePath(QString("IMG_%1.%2").arg(i, 6, 10, QChar('0')).arg(extensions[i % 7]));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        // Each line is an encoded file URL ended by CRLF, as text/uri-list requires.
        uriList += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    }
    auto data = std::make_unique<ForeignDragData>(uriList);
    // Clearing the local list leaves the drag data as the only holder of the bytes before peak
    // memory is reset.
    uriList.clear();
    if (!ResetPeak())
        std::printf("note: peak memory cannot be reset here; peaks are since the start\n");

    std::vector<double> addMs, enterMs, moveMs, dropMs;
    long dropPeakKb = 0, rssBeforeDropKb = 0;
    int addRows = 0, dropRows = 0;
    bool sameRows = true;
    CTorvaneDlg dlg;
    // All rounds run inside this callback on the dialog, which ends with EndDialog so that DoModal
    // below returns.
    CDialog::AfxSetModalHook([&](CDialog*) {
        QWidget* zone = dlg.m_btnDropZone.m_hWnd;
        const QPoint pos = zone->rect().center();
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QStringList addPaths;
        for (int r = 0; r < rounds; ++r) {
            // The same files through AddFilesToList, the list made beforehand.
            {
                // The list is built before the timer starts, so only AddFilesToList is timed.
                CList<CString> list(10);
                for (int i = 0; i < files; ++i)
                    list.AddTail(CString(dir.filePath(QString("IMG_%1.%2").arg(i, 6, 10, QChar('0')).arg(extensions[i % 7]))));
                // Emptying the grid and refreshing its state gives each run an empty queue.
                dlg.m_wndQueueGrid.RemoveAll();
                dlg.UpdateListState();
                QElapsedTimer timer;
                timer.start();
                dlg.AddFilesToList(list);
                addMs.push_back(Ms(timer));
                addRows = dlg.m_wndQueueGrid.GetRowCount();
                // Only the first round records the queued paths, and only the first drop is
                // compared against them.
                if (r == 0)
                    for (int i = 0; i < addRows; ++i)
                        addPaths << dlg.m_wndQueueGrid.GetRow(i)->GetItem(0)->GetLabel().q();
            }

            dlg.m_wndQueueGrid.RemoveAll();
            dlg.UpdateListState();
            // Pending events from clearing the grid are handled before the baseline and the peak
            // reset, so they are not timed with the drop.
            QApplication::processEvents();
            ResetPeak();
            rssBeforeDropKb = StatusKb("VmRSS");

            QElapsedTimer timer;
            timer.start();
            // Enter, each move and the drop are timed separately, all carrying the same drag data,
            // which is reused every round.
            QDragEnterEvent enter(pos, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(zone, &enter);
            enterMs.push_back(Ms(timer));
            for (int m = 0; m < kMoves; ++m) {
                timer.restart();
                // Positions shift by a few pixels per move, e.g. m = 7 gives an offset of (2, 1).
                QDragMoveEvent move(pos + QPoint(m % 5, m % 3), actions, data.get(), Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(zone, &move);
                moveMs.push_back(Ms(timer));
                // sameRows doubles as the pass flag: a rejected move, enter or drop clears it,
                // just as a row mismatch does.
                if (!move.isAccepted())
                    sameRows = false;
            }
            timer.restart();
            QDropEvent drop(QPointF(pos), actions, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(zone, &drop);
            dropMs.push_back(Ms(timer));
            // The peak kept is the highest over all rounds.
            dropPeakKb = std::max(dropPeakKb, StatusKb("VmHWM"));
            dropRows = dlg.m_wndQueueGrid.GetRowCount();
            if (!enter.isAccepted() || !drop.isAccepted())
                sameRows = false;
            if (r == 0) {
                // Compares row by row in order and stops at the first difference.
                for (int i = 0; i < dropRows && sameRows; ++i)
                    sameRows = i < addPaths.size() && dlg.m_wndQueueGrid.GetRow(i)->GetItem(0)->GetLabel().q() == addPaths[i];
                addPaths.clear();
            }
        }
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
    CDialog::AfxSetModalHook(nullptr);

    const double add = Median(addMs), dropped = Median(dropMs);
    std::printf("files: %d, rows by AddFilesToList: %d, rows by the drop: %d, same rows: %s, rounds: %d\n", files, addRows, dropRows,
                sameRows ? "yes" : "no", rounds);
    std::printf("%-34s %10.2f ms (median), %.2f ms (max)\n", "drag enter", Median(enterMs), Max(enterMs));
    std::printf("%-34s %10.2f ms (median), %.2f ms (max of %zu)\n", "drag move", Median(moveMs), Max(moveMs), moveMs.size());
    std::printf("%-34s %10.2f ms (median)\n", "drop", dropped);
    std::printf("%-34s %10.2f ms (median)\n", "AddFilesToList", add);
    std::printf("RSS before the drop: %ld kB; peak during the drop: %ld kB (%.1f MB)\n", rssBeforeDropKb, dropPeakKb,
                double(dropPeakKb) / 1024.0);
    // Drop time over AddFilesToList time: 120 ms against 100 ms prints 1.20.
    std::printf("ratio %.2f\n", add > 0 ? dropped / add : 0.0);
    // Exit code 2 marks a rejected event, a row differing from AddFilesToList's, or a last drop
    // whose row count differs from the file count.
    return sameRows && dropRows == files ? 0 : 2;
}
