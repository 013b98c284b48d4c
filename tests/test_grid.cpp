// The toolkit grid on real widgets, most of it on the main window's queue
// grid as the window sets it up: layout through the overridable metrics,
// fixed and auto-sized columns, selection, rows, wrapping and theme colours.
#include "platform/toolkit/grid.h"

#include "queue/TorvaneDlg.h"

#include "support/main_window.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The queue's theme as it paints: white and near-white rows, a light header
// band with white borders, a white scroll bar with a grey thumb.
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Odd-numbered rows, counting from 0, paint this colour; even ones paint kWhite.
constexpr COLORREF kOdd = RGB(249, 250, 252);
constexpr COLORREF kHeader = RGB(238, 241, 246);
// Thumb colour of the vertical scroll bar; its track paints kWhite.
constexpr COLORREF kThumb = RGB(236, 240, 241);

// A top-level window with a CWnd, as a dialog would be, for grids of the
// tests' own; and the main window, for its queue grid.
class GridTest : public ::testing::Test {
protected:
    // The host window stands in for a dialog: the tests' own grids are created as its children
    // through m_host.
    void SetUp() override
    {
        m_window.resize(600, 500);
        m_host.Attach(&m_window);
        m_window.show();
    }
    // m_window is a member that m_host did not create, so m_host lets go of it before either
    // member is destroyed.
    void TearDown() override { m_host.Detach(); }

    // Runs body on the main window's queue grid, as the window sets it up.
    void OnQueueGrid(const std::function<void(CBCGPReportCtrlEx&)>& body)
    {
        // m_pMainWindow is set only while body runs. Layout therefore calls UpdateListState for
        // the queue grid and never for the tests' own grids.
        RunMainWindow([&](CTorvaneDlg* dlg) {
            m_pMainWindow = dlg;
            body(dlg->m_wndQueueGrid);
            m_pMainWindow = nullptr;
        });
    }

    // A grid of the test's own in the host window: three columns, a header.
    void CreatePlainGrid(CBCGPGridCtrl& grid)
    {
        // WS_BORDER puts the grid area one pixel inside the client rect, as
        // CreateHonoursVisibilityAndId shows.
        ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(20, 20, 420, 320), &m_host, 500));
        for (int i = 0; i < 3; ++i)
            grid.InsertColumn(i, L"column", 100);
        grid.EnableHeader(TRUE, 0);
    }

    // Shows the list view, as the window does once the queue has rows, and
    // lays the grid out.
    void Layout(CBCGPGridCtrl& grid)
    {
        if (m_pMainWindow)
            m_pMainWindow->UpdateListState();
        grid.AdjustLayout();
    }

    static CBCGPGridRow* AddTextRow(CBCGPGridCtrl& grid, const wchar_t* text, DWORD flags = 0)
    {
        // Each row gets one item per grid column, so the grid needs at least three columns. The
        // given flags are added to the first item's own, and its text becomes the label that
        // Labels reads back.
        CBCGPGridRow* row = grid.CreateRow(grid.GetColumnCount());
        CBCGPGridItem* item = row->GetItem(0);
        item->SetFlags(item->GetFlags() | flags);
        item->SetValue(_variant_t(text), TRUE);
        row->GetItem(1)->SetValue(_variant_t(L"type"), TRUE);
        row->GetItem(2)->SetValue(_variant_t(L"note"), TRUE);
        grid.AddRow(row, FALSE);
        return row;
    }

    static std::vector<CString> Labels(const CBCGPGridCtrl& grid)
    {
        std::vector<CString> out;
        // Column 0's labels in row order, so a single comparison checks both order and content.
        for (int i = 0; i < grid.GetRowCount(); ++i)
            out.push_back(grid.GetRow(i)->GetItem(0)->GetLabel());
        return out;
    }

    static std::vector<int> SelectedRows(const CBCGPGridCtrl& grid)
    {
        CList<CBCGPGridItem*, CBCGPGridItem*> items;
        grid.GetSelectedItems(items);
        std::vector<int> rows;
        // One id is pushed per selected item. In these tests a clicked row gives one item, so the
        // vector reads as the selected rows.
        for (POSITION pos = items.GetHeadPosition(); pos;)
            rows.push_back(items.GetNext(pos)->GetParentRow()->GetRowId());
        return rows;
    }

    static void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers mods = {})
    {
        // Carries the local position and its global one. sendEvent delivers synchronously, so the
        // grid has handled the event when Mouse returns.
        QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
        QApplication::sendEvent(w, &e);
    }

    static void Click(QWidget* w, QPoint pos, Qt::KeyboardModifiers mods = {})
    {
        // Qt reports in buttons the state after the event: held on press, none on release.
        Mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, mods);
        Mouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, mods);
    }

    static void Drag(QWidget* w, QPoint from, QPoint to)
    {
        // Two moves with the button held, half way and then to the end, so the grid sees movement
        // before the release rather than a jump.
        Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        Mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    // Integer centre of r, rounded down.
    static QPoint Centre(const CRect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    static COLORREF Pixel(const QImage& image, int x, int y)
    {
        const QColor c = image.pixelColor(x, y);
        return RGB(c.red(), c.green(), c.blue());
    }

    // Renders the grid's widget into an image that Pixel and InkBands read.
    static QImage Grab(CBCGPGridCtrl& grid) { return grid.m_hWnd->grab().toImage(); }

    // Groups of pixel lines within r that hold ink darker than the threshold.
    static int InkBands(const QImage& image, const CRect& r, int threshold = 128)
    {
        int bands = 0;
        bool inBand = false;
        for (int y = r.top; y < r.bottom; ++y) {
            bool ink = false;
            for (int x = r.left; x < r.right && !ink; ++x)
                ink = qGray(image.pixel(x, y)) < threshold;
            if (ink && !inBand)
                ++bands;
            inBand = ink;
        }
        return bands;
    }

    QWidget m_window;
    CWnd m_host;
    // Set only inside OnQueueGrid; null for the tests' own grids.
    CTorvaneDlg* m_pMainWindow = nullptr;
};

TEST_F(GridTest, OverriddenMetricsLayRowsHeaderAndOffsetAlsoAfterFontChange)
{
    // 40-pixel rows, a 24-pixel header band and a 1-pixel left offset,
    // whatever the font.
    CFont big;
    // A large font, which would give taller rows if the queue grid followed it.
    big.CreateFromQFont(QFont(QStringLiteral("DejaVu Sans"), 28));
    OnQueueGrid([&](CBCGPReportCtrlEx& grid) {
        for (const wchar_t* t : {L"a", L"b", L"c"})
            AddTextRow(grid, t);
        Layout(grid);

        auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            const CRect client = grid.GetGridClientRect();
            EXPECT_EQ(grid.GetRowHeight(), 40);
            EXPECT_EQ(grid.GetHeaderRect().top, client.top);
            EXPECT_EQ(grid.GetHeaderRect().Height(), 24);
            EXPECT_EQ(grid.GetRowRect(0).top, client.top + 24);
            EXPECT_EQ(grid.GetRowRect(1).top, client.top + 24 + 40);
            EXPECT_EQ(grid.GetRowRect(2).Height(), 40);
            // The 1-pixel left offset moves both header cells and row items right by one.
            EXPECT_EQ(grid.GetHeaderItemRect(0).left, client.left + 1);
            EXPECT_EQ(grid.GetItemRect(1, 0).left, client.left + 1);
            // With 40-pixel rows, row 1 spans client.top + 64 to client.top + 103. A point 39
            // below its top still hits row 1, client.top + 104 hits row 2, and a point in the
            // header hits no row.
            EXPECT_EQ(grid.HitTestRow(CPoint(client.left + 50, client.top + 24 + 40 + 39)), 1);
            EXPECT_EQ(grid.HitTestRow(CPoint(client.left + 50, client.top + 24 + 80)), 2);
            EXPECT_EQ(grid.HitTestRow(CPoint(client.left + 50, client.top + 10)), -1);
        };
        check("as created");

        // A plain grid's metrics follow the font (below): these stay only
        // when a font change asks the derived grid again.
        grid.SetFont(&big, TRUE);
        check("after a font change");
        grid.AdjustLayout();
        check("after another layout");
    });
}

TEST_F(GridTest, BaseMetricsFollowTheFont)
{
    CBCGPGridCtrl grid;
    CreatePlainGrid(grid);
    AddTextRow(grid, L"a");
    grid.AdjustLayout();

    // Two sizes, so a value that happens to fit one font fails on the other.
    for (int points : {9, 30}) {
        CFont font;
        font.CreateFromQFont(QFont(QStringLiteral("DejaVu Sans"), points));
        grid.SetFont(&font, TRUE);
        // Row height is the font's line height plus 4, the header 4 more, and the left offset
        // equals the row height. A line height of 15 gives rows of 19, a header of 23 and an
        // offset of 19.
        const int expected = QFontMetrics(font.GetSafeHandle()->font).height() + 4;
        SCOPED_TRACE(points);
        EXPECT_EQ(grid.GetRowHeight(), expected);
        EXPECT_EQ(grid.GetHeaderRect().Height(), expected + 4);
        EXPECT_EQ(grid.GetRowRect(0).Height(), expected);
        EXPECT_EQ(grid.GetLeftOffset(), expected);
        EXPECT_EQ(grid.GetHeaderItemRect(0).left, grid.GetGridClientRect().left + expected);
    }

    // Without a header its rect is empty and the first row starts at the top of the client area.
    grid.EnableHeader(FALSE, 0);
    EXPECT_TRUE(grid.GetHeaderRect().IsRectEmpty());
    EXPECT_EQ(grid.GetRowRect(0).top, grid.GetGridClientRect().top);
}

TEST_F(GridTest, FixedZeroWidthColumnsStayZeroWhileTheOthersFillTheGrid)
{
    OnQueueGrid([&](CBCGPReportCtrlEx& grid) {
        auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            // The first column takes the list width less one pixel; the other two stay at zero.
            EXPECT_EQ(grid.GetColumnWidth(0), grid.GetListRect().Width() - 1);
            EXPECT_EQ(grid.GetColumnWidth(1), 0);
            EXPECT_EQ(grid.GetColumnWidth(2), 0);
        };
        check("after auto-size");
        EXPECT_EQ(grid.GetColumnCount(FALSE), 3);
        EXPECT_EQ(grid.GetColumnName(0), CString(L"File Path"));

        // Enough rows for a scroll bar, which narrows the list.
        for (int i = 0; i < 30; ++i)
            AddTextRow(grid, L"row");
        Layout(grid);
        // The scroll bar takes width from the list, and column 0 narrows with it.
        ASSERT_TRUE(grid.IsVScrollVisible());
        check("with a scroll bar");

        // A resize reruns the auto-size, so the widths follow the new list width.
        grid.MoveWindow(CRect(20, 20, 520, 300));
        check("after a resize");

        // The shared border of all three columns: only the stretched one may
        // take it, and auto-size undoes any change to that one.
        const CRect header0 = grid.GetHeaderItemRect(0);
        // All three columns end at header0.right, since the last two have zero width. Dragging
        // that border left, then right, must leave the widths as they were.
        Drag(grid.m_hWnd, QPoint(header0.right, Centre(header0).y()), QPoint(header0.right - 120, Centre(header0).y()));
        check("after dragging the border left");
        // This drag starts one pixel left of the border.
        Drag(grid.m_hWnd, QPoint(header0.right - 1, Centre(header0).y()), QPoint(header0.right + 80, Centre(header0).y()));
        check("after dragging the border right");
        // Dragging in the header leaves the rows alone.
        EXPECT_EQ(grid.GetRowCount(), 30);
    });
}

// fixed marks column Two's width as fixed; expectedWidth is Two's width after the drag.
struct BorderDragCase {
    bool fixed;
    int expectedWidth;
};
// gtest prints the parameter with this in failure messages.
void PrintTo(const BorderDragCase& c, std::ostream* os)
{
    *os << (c.fixed ? "fixed" : "free");
}

class GridBorderDragTest : public GridTest, public ::testing::WithParamInterface<BorderDragCase> {};

TEST_P(GridBorderDragTest, OnlyColumnsThatAreNotFixedCanBeWidenedByTheirBorder)
{
    // Without auto-size the widths are the ones set, so a drag shows directly.
    CBCGPGridCtrl grid;
    // No WS_BORDER and no auto-size, so the widths are exactly the ones set.
    ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 200), &m_host, 7));
    grid.InsertColumn(0, L"One", 100);
    grid.InsertColumn(1, L"Two", 0);
    grid.GetColumnsInfo().SetColumnWidthFixed(1, GetParam().fixed);
    grid.EnableHeader(TRUE, 0);
    const CRect h = grid.GetHeaderItemRect(0);
    // Drags the right edge of One, which Two shares because it has no width, 80 pixels right. When
    // Two is fixed, One grows from 100 to 180; when Two is free, it takes the 80 and One stays at
    // 100.
    Drag(grid.m_hWnd, QPoint(h.right, Centre(h).y()), QPoint(h.right + 80, Centre(h).y()));
    EXPECT_EQ(grid.GetColumnWidth(1), GetParam().expectedWidth);
    EXPECT_EQ(grid.GetColumnWidth(0), GetParam().fixed ? 180 : 100);
}

// The name function gives the suffixes Fixed and Free instead of indices.
INSTANTIATE_TEST_SUITE_P(Fixed, GridBorderDragTest,
                         ::testing::Values(BorderDragCase{true, 0}, BorderDragCase{false, 80}),
                         [](const ::testing::TestParamInfo<BorderDragCase>& info) {
                             return std::string(info.param.fixed ? "Fixed" : "Free");
                         });

TEST_F(GridTest, HeaderClickNeitherSortsNorSelects)
{
    OnQueueGrid([&](CBCGPReportCtrlEx& grid) {
        // Added out of order, so a sort on a header click would show in Labels.
        for (const wchar_t* t : {L"b", L"c", L"a"})
            AddTextRow(grid, t);
        Layout(grid);
        const CRect header0 = grid.GetHeaderItemRect(0);
        // Two clicks, so a sort that flips direction on the second click would still show.
        Click(grid.m_hWnd, Centre(header0));
        Click(grid.m_hWnd, Centre(header0));
        EXPECT_EQ(Labels(grid), (std::vector<CString>{L"b", L"c", L"a"}));
        EXPECT_TRUE(SelectedRows(grid).empty());
    });
}

struct SelectionCase {
    const char* name;
    bool single;
    Qt::KeyboardModifiers second;
    std::vector<int> expected;
};
void PrintTo(const SelectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class GridSelectionTest : public GridTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(GridSelectionTest, ClicksSelectRows)
{
    // A grid of its own: the main window takes a click with both Ctrl and
    // Shift for itself, as its wParam reads as Enter.
    const SelectionCase& c = GetParam();
    CBCGPGridCtrl grid;
    CreatePlainGrid(grid);
    // In single mode every modifier, even Ctrl with Shift, leaves only the last row clicked. In
    // multi mode Ctrl adds row 3 to row 1, and Shift takes the range 1 to 3.
    grid.SetSingleSel(c.single);
    for (const wchar_t* t : {L"a", L"b", L"c", L"d"})
        AddTextRow(grid, t);
    grid.AdjustLayout();

    Click(grid.m_hWnd, Centre(grid.GetItemRect(1, 0)));
    // The first click always selects its row alone.
    EXPECT_EQ(SelectedRows(grid), std::vector<int>{1});
    Click(grid.m_hWnd, Centre(grid.GetItemRect(3, 0)), c.second);
    EXPECT_EQ(SelectedRows(grid), c.expected);
    // The current row is the one clicked last, which is the final entry of each expected list.
    EXPECT_EQ(grid.GetCurSel(), grid.GetRow(c.expected.back()));
    // Each row's own flag must agree with the list, so no row outside it stays marked.
    for (int i = 0; i < grid.GetRowCount(); ++i)
        EXPECT_EQ(grid.GetRow(i)->IsSelected() != FALSE,
                  std::find(c.expected.begin(), c.expected.end(), i) != c.expected.end());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, GridSelectionTest,
    ::testing::Values(SelectionCase{"SinglePlain", true, Qt::NoModifier, {3}},
                      SelectionCase{"SingleCtrl", true, Qt::ControlModifier, {3}},
                      SelectionCase{"SingleShift", true, Qt::ShiftModifier, {3}},
                      SelectionCase{"SingleCtrlShift", true, Qt::ControlModifier | Qt::ShiftModifier, {3}},
                      SelectionCase{"MultiCtrl", false, Qt::ControlModifier, {1, 3}},
                      SelectionCase{"MultiShift", false, Qt::ShiftModifier, {1, 2, 3}}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

TEST_F(GridTest, SelectedItemsAreAppendedAndBelongToTheirRows)
{
    OnQueueGrid([&](CBCGPReportCtrlEx& grid) {
        for (const wchar_t* t : {L"a", L"b", L"c"})
            AddTextRow(grid, t);
        Layout(grid);

        CList<CBCGPGridItem*, CBCGPGridItem*> items;
        // Nothing is selected before any click.
        grid.GetSelectedItems(items);
        EXPECT_EQ(items.GetCount(), 0);

        Click(grid.m_hWnd, Centre(grid.GetItemRect(2, 0)));
        CBCGPGridItem* marker = grid.GetRow(0)->GetItem(1);
        // The marker must stay at the head, so GetSelectedItems appends rather than clearing. The
        // count is then two: the marker and the clicked row's first item.
        items.AddTail(marker);
        grid.GetSelectedItems(items);
        ASSERT_EQ(items.GetCount(), 2);
        EXPECT_EQ(items.GetHead(), marker);
        EXPECT_EQ(items.GetTail(), grid.GetRow(2)->GetItem(0));
        EXPECT_EQ(items.GetTail()->GetParentRow(), grid.GetRow(2));
        EXPECT_EQ(items.GetTail()->GetLabel(), CString(L"c"));

        // A click beside the rows or in the left offset band still picks the row.
        Click(grid.m_hWnd, QPoint(grid.GetGridClientRect().left, Centre(grid.GetItemRect(1, 0)).y()));
        EXPECT_EQ(SelectedRows(grid), std::vector<int>{1});
        // A click below the last row changes nothing.
        Click(grid.m_hWnd, QPoint(50, grid.GetRowRect(3).top + 5));
        EXPECT_EQ(SelectedRows(grid), std::vector<int>{1});
    });
}

TEST_F(GridTest, RemoveRowTakesThePositionAndRenumbers)
{
    OnQueueGrid([&](CBCGPReportCtrlEx& grid) {
        for (const wchar_t* t : {L"a", L"b", L"c", L"d", L"e"})
            AddTextRow(grid, t);
        Layout(grid);
        // Selects row c, so the removal can be seen to take the selection with it.
        Click(grid.m_hWnd, Centre(grid.GetItemRect(2, 0)));
        ASSERT_EQ(SelectedRows(grid), std::vector<int>{2});

        EXPECT_TRUE(grid.RemoveRow(2, TRUE));
        // The rows after the removed one move up and are numbered 0 to 3 again.
        EXPECT_EQ(Labels(grid), (std::vector<CString>{L"a", L"b", L"d", L"e"}));
        EXPECT_TRUE(SelectedRows(grid).empty());
        EXPECT_EQ(grid.GetCurSel(), nullptr);
        for (int i = 0; i < grid.GetRowCount(); ++i)
            EXPECT_EQ(grid.GetRow(i)->GetRowId(), i);

        // Four rows remain, so 4 is past the end and -1 before the start; both fail and change
        // nothing. Then a goes and, at index 2, e, leaving b and d.
        EXPECT_FALSE(grid.RemoveRow(4, TRUE));
        EXPECT_FALSE(grid.RemoveRow(-1, TRUE));
        EXPECT_TRUE(grid.RemoveRow(0, FALSE));
        EXPECT_TRUE(grid.RemoveRow(2, TRUE));
        EXPECT_EQ(Labels(grid), (std::vector<CString>{L"b", L"d"}));

        // Another row stays selected when an earlier one goes.
        Click(grid.m_hWnd, Centre(grid.GetItemRect(1, 0)));
        // d moves from index 1 to 0, keeps its selection and is still the current row.
        EXPECT_TRUE(grid.RemoveRow(0, TRUE));
        EXPECT_EQ(SelectedRows(grid), std::vector<int>{0});
        EXPECT_EQ(grid.GetCurSel()->GetItem(0)->GetLabel(), CString(L"d"));
    });
}

TEST_F(GridTest, RemoveAllEmptiesTheGridAndItsScrollBar)
{
    OnQueueGrid([&](CBCGPReportCtrlEx& grid) {
        for (int i = 0; i < 50; ++i)
            AddTextRow(grid, L"x");
        Layout(grid);
        ASSERT_TRUE(grid.IsVScrollVisible());
        // Scrolled down and with a row selected, so RemoveAll must reset both.
        grid.SetVScrollPos(400);
        grid.SelectRow(12);

        grid.RemoveAll();
        grid.AdjustLayout();
        EXPECT_EQ(grid.GetRowCount(FALSE), 0);
        EXPECT_EQ(grid.GetRow(0), nullptr);
        EXPECT_FALSE(grid.IsVScrollVisible());
        EXPECT_TRUE(SelectedRows(grid).empty());
        // A click where the first row was selects nothing, and painting the empty grid must still
        // work.
        Click(grid.m_hWnd, Centre(grid.GetItemRect(0, 0)));
        EXPECT_TRUE(SelectedRows(grid).empty());
        (void)Grab(grid);  // paints an empty grid

        AddTextRow(grid, L"again");
        Layout(grid);
        EXPECT_EQ(Labels(grid), std::vector<CString>{L"again"});
        // The new row starts at the top of the list, so no old scroll position remains.
        EXPECT_EQ(grid.GetRowRect(0).top, grid.GetListRect().top);
    });
}

TEST_F(GridTest, RowsKeepTheOrderInWhichTheyWereAdded)
{
    OnQueueGrid([&](CBCGPReportCtrlEx& grid) {
        std::vector<CString> expected;
        for (int i = 0; i < 500; ++i) {
            CString s;
            // For i = 0, 1, 2 this gives 000, 419 and 338, so the labels are not in sorted order
            // and only the insertion order can match expected.
            s.Format(L"/photos/%03d.jpg", (i * 7919) % 500);
            expected.push_back(s);
            CBCGPGridRow* row = grid.CreateRow(grid.GetColumnCount());
            // A row not yet added has id -1 and as many items as the grid has columns.
            EXPECT_EQ(row->GetRowId(), -1);
            EXPECT_EQ(row->GetItemCount(), 3);
            row->GetItem(0)->SetValue(_variant_t(s), TRUE);
            // AddRow returns the new row's index, which equals the number of rows added before it.
            EXPECT_EQ(grid.AddRow(row, FALSE), i);
        }
        Layout(grid);
        EXPECT_EQ(Labels(grid), expected);
        for (int i = 0; i < grid.GetRowCount(); ++i)
            EXPECT_EQ(grid.GetRow(i)->GetRowId(), i);

        // A row that is in a grid already is not taken again.
        EXPECT_EQ(grid.AddRow(grid.GetRow(3), TRUE), -1);
        // A null row is refused as well, and the count stays at 500.
        EXPECT_EQ(grid.AddRow(nullptr, TRUE), -1);
        EXPECT_EQ(grid.GetRowCount(), 500);
    });
}

TEST_F(GridTest, ScrollingShowsAndHitsLaterRows)
{
    OnQueueGrid([&](CBCGPReportCtrlEx& grid) {
        for (int i = 0; i < 100; ++i) {
            CString s;
            s.Format(L"%d", i);
            AddTextRow(grid, s.GetString());
        }
        Layout(grid);
        ASSERT_TRUE(grid.IsVScrollVisible());

        const QPoint inList(Centre(grid.GetListRect()).x(), grid.GetListRect().top + 5);
        // An angleDelta of -120 is one notch down. The check after it expects the grid to scroll
        // three 40-pixel rows, 120 pixels, which puts row 3 at the top of the list.
        QWheelEvent wheel(QPointF(inList), QPointF(grid.m_hWnd->mapToGlobal(inList)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid.m_hWnd, &wheel);
        EXPECT_EQ(grid.GetVScrollPos(), 3 * 40);
        // A click 5 pixels into the list then hits row 3.
        Click(grid.m_hWnd, inList);
        EXPECT_EQ(SelectedRows(grid), std::vector<int>{3});

        // At the end the last row sits at the bottom of the list.
        grid.SetVScrollPos(1 << 30);
        // A position far past the end is held at the end, with row 99's bottom on the list's
        // bottom edge.
        EXPECT_EQ(grid.GetRowRect(99).bottom, grid.GetListRect().bottom);
        Click(grid.m_hWnd, QPoint(inList.x(), grid.GetListRect().bottom - 2));
        EXPECT_EQ(SelectedRows(grid), std::vector<int>{99});
        // Only the rows in view are painted, in their own colours.
        const QImage image = Grab(grid);
        // Sampled 3 pixels inside the list's right edge: row 97 is odd and paints kOdd, row 98
        // paints white.
        EXPECT_EQ(Pixel(image, grid.GetListRect().right - 3, grid.GetRowRect(97).top + 2), kOdd);
        EXPECT_EQ(Pixel(image, grid.GetListRect().right - 3, grid.GetRowRect(98).top + 2), kWhite);
    });
}

TEST_F(GridTest, ThemeColoursPaintRowsOffsetBandAndHeader)
{
    OnQueueGrid([&](CBCGPReportCtrlEx& grid) {
        for (int i = 0; i < 30; ++i) {
            // Rows without text, so the samples meet only background.
            CBCGPGridRow* row = grid.CreateRow(grid.GetColumnCount());
            grid.AddRow(row, FALSE);
        }
        Layout(grid);
        ASSERT_TRUE(grid.IsVScrollVisible());
        const int x = grid.GetListRect().right - 5;
        const int left = grid.GetGridClientRect().left;
        QImage image = Grab(grid);
        // The one-pixel left offset band paints white at first.
        EXPECT_EQ(Pixel(image, left, Centre(grid.GetRowRect(1)).y()), kWhite);

        // Only the colours that a theme sets are taken over without a full copy.
        BCGP_GRID_COLOR_DATA band;
        band.m_LeftOffsetColors.m_clrBackground = RGB(200, 30, 40);
        // Only the left offset background is set in band. With the last argument FALSE the unset
        // colours are not taken over, so odd rows keep kOdd.
        grid.SetColorTheme(band, TRUE, FALSE);
        EXPECT_EQ(grid.GetColorTheme().m_OddColors.m_clrBackground, kOdd);
        image = Grab(grid);
        EXPECT_EQ(Pixel(image, x, Centre(grid.GetRowRect(0)).y()), kWhite);
        EXPECT_EQ(Pixel(image, x, Centre(grid.GetRowRect(1)).y()), kOdd);
        EXPECT_EQ(Pixel(image, x, Centre(grid.GetRowRect(2)).y()), kWhite);
        // The band's new colour covers exactly one pixel; the next one already shows the row.
        EXPECT_EQ(Pixel(image, left, Centre(grid.GetRowRect(1)).y()), RGB(200, 30, 40));
        EXPECT_EQ(Pixel(image, left + 1, Centre(grid.GetRowRect(1)).y()), kOdd);
        const CRect header = grid.GetHeaderItemRect(0);
        // Header cells fill with kHeader and end in a white border on their last pixel.
        EXPECT_EQ(Pixel(image, header.right - 5, header.top + 4), kHeader);
        EXPECT_EQ(Pixel(image, header.right - 1, header.top + 4), kWhite);  // border
        // The scroll bar in the theme's track and thumb colours: at the top the
        // thumb sits under the up button, the track shows above the down button.
        const CRect list = grid.GetListRect();
        // barX is the middle of the bar between the list and the client edge. barWidth is used as
        // the height of each arrow button, so the samples 4 pixels beyond the buttons land on the
        // thumb and the track.
        const int barX = (list.right + grid.GetGridClientRect().right) / 2;
        const int barWidth = grid.GetGridClientRect().right - list.right;
        EXPECT_EQ(Pixel(image, barX, list.top + barWidth + 4), kThumb);
        EXPECT_EQ(Pixel(image, barX, list.bottom - barWidth - 4), kWhite);

        // A full copy resets what the new theme leaves unset.
        grid.SetColorTheme(BCGP_GRID_COLOR_DATA(), TRUE, TRUE);
        // Default values come through: -1 for the odd background and 90 for its gradient angle.
        EXPECT_EQ(grid.GetColorTheme().m_OddColors.m_clrBackground, COLORREF(-1));
        EXPECT_EQ(grid.GetColorTheme().m_OddColors.m_nGradientAngle, 90);
    });
}

TEST_F(GridTest, SelectedRowIsHighlighted)
{
    OnQueueGrid([&](CBCGPReportCtrlEx& grid) {
        AddTextRow(grid, L"");
        AddTextRow(grid, L"");
        Layout(grid);
        grid.SelectRow(1);
        const QImage image = Grab(grid);
        // The highlight colour is read from the widget's own palette, so the check does not depend
        // on the style.
        const COLORREF highlight = AfxRefFromColor(grid.m_hWnd->palette().color(QPalette::Highlight));
        // Sampled near the list's right edge: the selected row 1 shows the highlight and row 0
        // stays white.
        EXPECT_EQ(Pixel(image, grid.GetListRect().right - 5, Centre(grid.GetRowRect(1)).y()), highlight);
        EXPECT_EQ(Pixel(image, grid.GetListRect().right - 5, Centre(grid.GetRowRect(0)).y()), kWhite);
    });
}

TEST_F(GridTest, MultiLineWordWrapItemWrapsInsideItsRow)
{
    OnQueueGrid([&](CBCGPReportCtrlEx& grid) {
        const wchar_t* longPath = L"/home/someone/Pictures/holiday 2023/camera roll/IMG_20230812_154512_long_name.jpg";
        // The same long path in a multi-line word-wrap item and in a plain item, with an empty row
        // below them.
        CBCGPGridRow* wrapped = AddTextRow(grid, longPath, BCGP_GRID_ITEM_MULTILINE | BCGP_GRID_ITEM_WORDWRAP);
        CBCGPGridRow* single = AddTextRow(grid, longPath);
        AddTextRow(grid, L"");
        for (CBCGPGridRow* row : {wrapped, single})
            row->GetItem(0)->SetTextColor(RGB(0, 0, 0), TRUE);
        // The two items' black text falls under InkBands' threshold of 128.
        Layout(grid);
        // Narrower than the path.
        grid.MoveWindow(CRect(0, 0, 260, 200));
        const QImage image = Grab(grid);

        // The wrapped item draws two or more lines and the plain item one. The empty row below has
        // no ink, so the wrapped text stays inside its own row.
        EXPECT_GE(InkBands(image, grid.GetRowRect(0)), 2);
        EXPECT_EQ(InkBands(image, grid.GetRowRect(1)), 1);
        EXPECT_EQ(InkBands(image, grid.GetRowRect(2)), 0);  // nothing spills into the next row

        // Word wrap without multi-line keeps one line.
        wrapped->GetItem(0)->SetFlags(BCGP_GRID_ITEM_WORDWRAP, TRUE);
        // Setting the flags to word wrap alone drops multi-line, so the item paints one line
        // again.
        EXPECT_EQ(InkBands(Grab(grid), grid.GetRowRect(0)), 1);
    });
}

TEST_F(GridTest, ItemsDrawTheirImageAndTextColour)
{
    // The list outlives the window that draws with it.
    HIMAGELIST__ shared;
    // images and shared are declared outside OnQueueGrid, so they are still alive after the main
    // window is gone.
    CImageList images;
    ASSERT_TRUE(images.Attach(&shared));
    OnQueueGrid([&](CBCGPReportCtrlEx& grid) {
        grid.SetImageList(&images);
        CBCGPGridRow* row = AddTextRow(grid, L"WWWWWWWW");
        row->GetItem(0)->SetImage(0, TRUE);
        row->GetItem(0)->SetTextColor(RGB(220, 0, 0), TRUE);
        CBCGPGridRow* plain = AddTextRow(grid, L"WWWWWWWW");
        Layout(grid);

        // The shared list grows after it was given to the grid, as the shell's does.
        QPixmap blue(16, 16);
        blue.fill(QColor(0, 0, 255));
        CImageList other;
        other.Attach(&shared);
        // other is attached to the same list. The icon it adds becomes index 0, and images counts
        // it at once because both wrap shared.
        EXPECT_EQ(other.Add(QIcon(blue)), 0);
        EXPECT_EQ(images.GetImageCount(), 1);

        const QImage image = Grab(grid);
        const CRect item = grid.GetItemRect(0, 0);
        const int mid = (item.top + item.bottom) / 2;
        // The image is drawn 4 pixels into the item and is 16 wide, so its centre column is
        // item.left + 12.
        EXPECT_EQ(Pixel(image, item.left + 4 + 8, mid), RGB(0, 0, 255));

        // Counts strongly red pixels to the right of the image area, where only text is drawn.
        auto redPixels = [&](const CRect& r) {
            int n = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left + 4 + 16; x < r.right; ++x) {
                    const QColor c = image.pixelColor(x, y);
                    n += c.red() > 180 && c.green() < 60 && c.blue() < 60;
                }
            return n;
        };
        // The first item's red text shows. The second item has no colour set (-1) and draws no
        // red.
        EXPECT_GT(redPixels(item), 10);
        EXPECT_EQ(redPixels(grid.GetItemRect(1, 0)), 0);
        EXPECT_EQ(plain->GetItem(0)->GetTextColor(), COLORREF(-1));
        // Detach returns the same list object, so both wrappers let go of shared before it leaves
        // scope.
        EXPECT_EQ(other.Detach(), &shared);
    });
    EXPECT_EQ(images.Detach(), &shared);
}

TEST_F(GridTest, CreateHonoursVisibilityAndId)
{
    CBCGPGridCtrl shown;
    CBCGPGridCtrl hidden;
    ASSERT_TRUE(shown.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(5, 6, 205, 106), &m_host, 500));
    ASSERT_TRUE(hidden.Create(WS_CHILD, CRect(0, 0, 100, 100), &m_host, 501));
    // A second Create on a grid that already has a window fails.
    EXPECT_FALSE(shown.Create(WS_CHILD, CRect(0, 0, 10, 10), &m_host, 502));
    EXPECT_TRUE(shown.IsWindowVisible());
    EXPECT_FALSE(hidden.IsWindowVisible());
    EXPECT_EQ(shown.GetDlgCtrlID(), 500);
    // GetDlgItem finds the hidden grid by its id.
    EXPECT_EQ(m_host.GetDlgItem(501), &hidden);
    CRect r;
    shown.GetClientRect(&r);
    // The client rect has the size of the rect given, 200 by 100. The border takes one pixel on
    // each side from the grid area, and the grid without WS_BORDER keeps all of it.
    EXPECT_EQ(r, CRect(0, 0, 200, 100));
    EXPECT_EQ(shown.GetGridClientRect(), CRect(1, 1, 199, 99));  // inside the frame
    EXPECT_EQ(hidden.GetGridClientRect(), CRect(0, 0, 100, 100));
    hidden.ShowWindow(SW_SHOW);
    EXPECT_TRUE(hidden.IsWindowVisible());
}

TEST_F(GridTest, GridOutlivesItsWindow)
{
    // The dialog's window may go before the grid object; rows stay usable.
    auto* dialog = new QWidget;
    CWnd dlg;
    dlg.Attach(dialog);
    CBCGPReportCtrlEx grid;
    // The grid is a child of dialog, so deleting dialog destroys the grid's window too.
    ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &dlg, 500));
    for (int i = 0; i < 3; ++i)
        grid.InsertColumn(i, L"column", 50);
    AddTextRow(grid, L"kept");
    delete dialog;
    // The grid sees its window go and clears m_hWnd, and its layout and row calls still work
    // without one.
    EXPECT_EQ(grid.m_hWnd, nullptr);
    grid.AdjustLayout();
    EXPECT_EQ(Labels(grid), std::vector<CString>{L"kept"});
    EXPECT_TRUE(grid.RemoveRow(0, TRUE));
}

TEST(GridVariant, HoldsAStringOrNothing)
{
    // A default variant is empty and converts to an empty CString.
    const _variant_t empty;
    EXPECT_EQ(empty.vt, VT_EMPTY);
    EXPECT_TRUE(CString(empty).IsEmpty());
    const CString path(L"/tmp/a b.jpg");
    const _variant_t fromString(path);
    // A CString, like a wide literal below, is stored as VT_BSTR and converts back to the same
    // text.
    EXPECT_EQ(fromString.vt, VT_BSTR);
    EXPECT_EQ(CString(fromString), path);
    _variant_t fromWide(L"No reference file needed");
    EXPECT_EQ(fromWide.vt, VT_BSTR);
    EXPECT_EQ(CString(fromWide), CString(L"No reference file needed"));
    // Clear returns the variant to empty.
    fromWide.Clear();
    EXPECT_EQ(fromWide.vt, VT_EMPTY);
}

}  // namespace
