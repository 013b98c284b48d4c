// Appends 100,000 rows to the grid without layout, lays it out once and paints
// it once, as adding a large selection to the queue does.
#include "platform/toolkit/grid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // A plain 800×600 widget serves as the grid's parent once it is attached to host.
    QWidget window;
    window.resize(800, 600);
    CWnd host;
    host.Attach(&window);
    window.show();

    constexpr int kRows = 100000;
    {
        CBCGPGridCtrl grid;
        // The grid lives in its own block, so it is destroyed before host is detached at the end.
        grid.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 790, 590), &host, 500);
        grid.InsertColumn(0, L"File Path", 400);
        grid.InsertColumn(1, L"File Type", 0);
        grid.InsertColumn(2, L"", 0);
        grid.GetColumnsInfo().SetColumnWidthFixed(1);
        grid.GetColumnsInfo().SetColumnWidthFixed(2);
        grid.EnableColumnAutoSize(TRUE);
        grid.EnableHeader(TRUE, 0x100);

        // All paths are formatted before timing, so only creating and adding rows is measured.
        std::vector<CString> paths;
        paths.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            CString path;
            path.Format(L"/home/someone/Pictures/camera/IMG_%06d.jpg", i);
            paths.push_back(path);
        }

        QElapsedTimer timer;
        timer.start();
        for (const CString& path : paths) {
            CBCGPGridRow* row = grid.CreateRow(grid.GetColumnCount());
            CBCGPGridItem* item = row->GetItem(0);
            item->SetFlags(item->GetFlags() | BCGP_GRID_ITEM_MULTILINE | BCGP_GRID_ITEM_WORDWRAP);
            item->SetValue(_variant_t(path), TRUE);
            item->SetReadOnly();
            row->GetItem(1)->SetValue(_variant_t(L"JPEG image"), TRUE);
            row->GetItem(2)->SetValue(_variant_t(L"No reference file needed"), TRUE);
            row->GetItem(2)->SetTextColor(RGB(192, 192, 192), TRUE);
            // FALSE defers layout, which AdjustLayout below then does once for all rows.
            grid.AddRow(row, FALSE);
        }
        const qint64 added = timer.restart();
        grid.AdjustLayout();
        const qint64 laidOut = timer.restart();
        // The first grab paints the rows visible at the top.
        grid.m_hWnd->grab();
        const qint64 painted = timer.restart();
        // A scroll position far past any row count, aimed at the last rows for the second paint.
        grid.SetVScrollPos(1 << 30);
        grid.m_hWnd->grab();
        const qint64 paintedEnd = timer.restart();
        // The middle row is removed with TRUE and timed alone, after both paints.
        grid.RemoveRow(kRows / 2, TRUE);
        const qint64 removed = timer.restart();
        std::printf("rows: %d\nappend: %lld ms\nlayout: %lld ms\npaint top: %lld ms\npaint end: %lld ms\n"
                    "remove middle row: %lld ms\n",
                    grid.GetRowCount(), added, laidOut, painted, paintedEnd, removed);
    }
    host.Detach();
    return 0;
}
