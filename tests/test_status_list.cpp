// The status list of the progress dialog, as the dialog sets it up: Status
// colours, the location drawn as a link, the hand cursor over it and the
// shell open on a click, on the real widget.
#include "run/DlgProgressNew.h"
#include "run/RowStatus.h"

#include "platform/shell/shellexecute.h"
#include "platform/toolkit/globaldata.h"
#include "platform/toolkit/visualmanager.h"

#include "support/modal.h"
#include "support/repair_stubs.h"

#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

#include <atomic>
#include <optional>
#include <thread>

namespace {

// The texts of one list row; Run sets the reference column empty for every row.
struct Row {
    const wchar_t* photo;
    const wchar_t* status;
    const wchar_t* location;
};

class StatusListTest : public ::testing::Test {
protected:
    // Clicks on a location are only recorded by the shell seam, so no file manager starts.
    void SetUp() override
    {
        // A theme whose list colours differ from plain black on white.
        CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CBCGPVisualManagerVS2012));
        ShellSeam::Instance().active = true;
        ShellSeam::Instance().opened.clear();
    }
    void TearDown() override { ShellSeam::Instance().active = false; }

    // Runs body on the progress dialog as it stands after a run over no
    // files, with the rows put in its list.
    void Run(const std::vector<Row>& rows, const std::function<void(CDlgProgressNew&, QTableWidget*)>& body)
    {
        AfterRun(nullptr, {}, [&](CDlgProgressNew& dlg) {
            for (const Row& row : rows) {
                const int n = dlg.m_wndList.InsertItem(dlg.m_wndList.GetItemCount(), row.photo);
                dlg.m_wndList.SetItemText(n, COL_REFERENCE, L"");
                dlg.m_wndList.SetItemText(n, COL_STATUS, row.status);
                dlg.m_wndList.SetItemText(n, COL_LOCATION, row.location);
            }
            // The list's window is the QTableWidget itself; if it is not, the assert ends the
            // lambda and body never runs.
            auto* view = qobject_cast<QTableWidget*>(dlg.m_wndList.m_hWnd);
            ASSERT_NE(view, nullptr);
            QApplication::processEvents();
            body(dlg, view);
        });
    }

    // Both colours are read from whichever visual manager is current, so they follow the theme set
    // in SetUp.
    static COLORREF DefaultText() { return CBCGPVisualManager::GetInstance()->GetListControlTextColor(); }
    static COLORREF DefaultBack() { return CBCGPVisualManager::GetInstance()->GetListControlFillColor(); }
};

QRect CellRect(QTableWidget* view, int row, int column)
{
    // The rectangle is in viewport coordinates, which match a grab of the viewport.
    return view->visualRect(view->model()->index(row, column));
}

QColor BackgroundPixel(const QImage& image, const QRect& cell)
{
    // Samples 2 px in from the right edge and 1 px down from the top, inside the grid lines, a
    // spot the short texts in these rows do not reach.
    return image.pixelColor(cell.right() - 2, cell.top() + 1);
}

// Pixels of the colour, give or take the shading at glyph edges: small text
// may have no pixel that is fully covered.
int CountPixels(const QImage& image, const QRect& cell, const QColor& colour)
{
    // Counts pixels whose red, green and blue differences add up to 60 or less; for example
    // (235,245,255) against white differs by 20+10+0 = 30 and counts.
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison yields a bool, so each close pixel adds exactly one.
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <= 60;
        }
    return n;
}

int LongestRun(const QImage& image, const QRect& cell, const QColor& colour)
{
    // Longest run of pixels on one line that match the colour exactly; an underline gives a long
    // run, glyph strokes only short ones.
    int best = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        int run = 0;
        for (int x = cell.left(); x <= cell.right(); ++x) {
            run = image.pixelColor(x, y) == colour ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

void MoveTo(QTableWidget* view, const QPoint& p)
{
    // The event has no buttons pressed and is sent straight to the viewport, so whatever cursor it
    // sets is in place once sendEvent returns.
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(view->viewport()->mapToGlobal(p)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
}

bool HandShown(QTableWidget* view)
{
    // Checks both the cursor the toolkit reports and the viewport's own cursor; a mismatch fails
    // on its own even when the result is false.
    const bool current = AfxGetCurrentCursor() == LoadCursorW(nullptr, IDC_HAND);
    const bool widget = view->viewport()->cursor().shape() == Qt::PointingHandCursor;
    EXPECT_EQ(current, widget) << "the current cursor and the one shown disagree";
    return current && widget;
}

}  // namespace

TEST_F(StatusListTest, StatusCellsFollowTheStatusTextExactly)
{
    // Colour follows the text case-sensitively: "Processing... 40%" is coloured like Processing,
    // but a leading space, other case or trailing space ("Success ", "Pending ") gets the theme's
    // colours.
    const COLORREF white = RGB(255, 255, 255);
    struct Case {
        const wchar_t* status;
        std::optional<COLORREF> text;  // nullopt: the theme's list colour
        std::optional<COLORREF> back;
    };
    const Case cases[] = {
        {STATUS_PENDING, std::nullopt, RGB(200, 200, 200)},
        {STATUS_PROCESSING, white, RGB(0, 0, 255)},
        {L"Processing... 40%", white, RGB(0, 0, 255)},
        {STATUS_FAILED, white, RGB(231, 76, 60)},
        {STATUS_SUCCESS, white, RGB(39, 174, 96)},
        {STATUS_CANCELLED, white, RGB(231, 76, 60)},
        {L"success", std::nullopt, std::nullopt},
        {L"SUCCESS", std::nullopt, std::nullopt},
        {L"Success ", std::nullopt, std::nullopt},
        {L"Pending ", std::nullopt, std::nullopt},
        {L"cancelled", std::nullopt, std::nullopt},
        {L"Process Failed", std::nullopt, std::nullopt},
        {L" Processing...", std::nullopt, std::nullopt},
        {L"processing...", std::nullopt, std::nullopt},
        {L"", std::nullopt, std::nullopt},
    };
    std::vector<Row> rows;
    // One row per case, so case i is row i.
    for (const Case& c : cases)
        rows.push_back({L"/photos/a.jpg", c.status, L""});
    Run(rows, [&](CDlgProgressNew& dlg, QTableWidget*) {
        CBCGPListCtrlEx& list = dlg.m_wndList;
        for (int i = 0; i < int(std::size(cases)); ++i) {
            // The trace names the status text, since every row has the same photo.
            SCOPED_TRACE(CString(cases[i].status).ToUtf8());
            EXPECT_EQ(list.OnGetCellTextColor(i, COL_STATUS), cases[i].text.value_or(DefaultText()));
            EXPECT_EQ(list.OnGetCellBkColor(i, COL_STATUS), cases[i].back.value_or(DefaultBack()));
            // A null font means the cell keeps the list's default font.
            EXPECT_EQ(list.OnGetCellFont(i, COL_STATUS, 0), nullptr);
            // Photo and reference cells never change, whatever the status.
            for (int column : {COL_PHOTO, COL_REFERENCE}) {
                EXPECT_EQ(list.OnGetCellTextColor(i, column), DefaultText());
                EXPECT_EQ(list.OnGetCellBkColor(i, column), DefaultBack());
                EXPECT_EQ(list.OnGetCellFont(i, column, 0), nullptr);
            }
            // The location is a link in every row, empty or not.
            EXPECT_EQ(list.OnGetCellTextColor(i, COL_LOCATION), RGB(0, 0, 255));
            EXPECT_EQ(list.OnGetCellBkColor(i, COL_LOCATION), DefaultBack());
            // The location uses the default GUI font's underlined form, even in rows whose
            // location is empty.
            EXPECT_EQ(list.OnGetCellFont(i, COL_LOCATION, 0), afxGlobalData.fontDefaultGUIUnderline.GetSafeHandle());
        }
    });
}

TEST_F(StatusListTest, PaintingUsesTheCellColoursAndTheLinkFont)
{
    // Row 1 has the only non-empty location; the underline check below uses it.
    Run({{L"/photos/a.jpg", STATUS_PENDING, L""},
         {L"/photos/b.jpg", STATUS_SUCCESS, L"/out/Rec b.jpg/"},
         {L"/photos/c.jpg", STATUS_FAILED, L""},
         {L"/photos/d.jpg", STATUS_PROCESSING, L""},
         {L"/photos/e.jpg", L"success", L""}},
        [&](CDlgProgressNew&, QTableWidget* view) {
            // The grab is of the viewport, matching CellRect's coordinates.
            const QImage image = view->viewport()->grab().toImage();
            const QColor white(255, 255, 255);
            const QColor themeText = AfxColorFromRef(DefaultText());
            const QColor themeBack = AfxColorFromRef(DefaultBack());
            struct Expect {
                int row;
                QColor back;
                QColor text;
            };
            // Pending keeps the theme text on grey; lower-case "success" (row 4) is drawn with the
            // theme's colours alone.
            const Expect expects[] = {
                {0, QColor(200, 200, 200), themeText},
                {1, QColor(39, 174, 96), white},
                {2, QColor(231, 76, 60), white},
                {3, QColor(0, 0, 255), white},
                {4, themeBack, themeText},
            };
            for (const Expect& e : expects) {
                SCOPED_TRACE(e.row);
                const QRect status = CellRect(view, e.row, COL_STATUS);
                EXPECT_EQ(BackgroundPixel(image, status), e.back);
                EXPECT_GT(CountPixels(image, status, e.text), 0);
                // The photo cell keeps the theme's colours.
                EXPECT_EQ(BackgroundPixel(image, CellRect(view, e.row, COL_PHOTO)), themeBack);
                EXPECT_GT(CountPixels(image, CellRect(view, e.row, COL_PHOTO), themeText), 0);
                // No link blue spills into the photo cell.
                EXPECT_EQ(CountPixels(image, CellRect(view, e.row, COL_PHOTO), QColor(0, 0, 255)), 0);
            }
            // The location is blue and underlined: a long straight run of blue.
            const QRect location = CellRect(view, 1, COL_LOCATION);
            EXPECT_EQ(BackgroundPixel(image, location), themeBack);
            // An underline under a text of this length runs past 30 px of unbroken blue, while the
            // photo cell's text, with no underline, stays below 30.
            EXPECT_GT(LongestRun(image, location, QColor(0, 0, 255)), 30);
            EXPECT_LT(LongestRun(image, CellRect(view, 1, COL_PHOTO), themeText), 30) << "the photo cell is not underlined";
        });
}

TEST_F(StatusListTest, ACellChangedFromAnotherThreadRepaintsWithItsNewColours)
{
    Run({{L"/photos/a.jpg", STATUS_PENDING, L""}}, [&](CDlgProgressNew& dlg, QTableWidget* view) {
        // Atomic because the worker sets it while the UI thread reads it.
        std::atomic<bool> done{false};
        CString readBack;
        // Three writes from a worker thread: the status goes Processing then Success, and then the
        // location is set.
        std::thread worker([&] {
            dlg.m_wndList.SetItemText(0, COL_STATUS, STATUS_PROCESSING);
            dlg.m_wndList.SetItemText(0, COL_STATUS, STATUS_SUCCESS);
            dlg.m_wndList.SetItemText(0, COL_LOCATION, L"/out/Rec_a.jpg/");
            // Read straight after the write, before the view shows it, the list already returns
            // the new text.
            readBack = dlg.m_wndList.GetItemText(0, COL_LOCATION);
            done = true;
        });
        // The worker is joined only after it reports done, so join does not block for long.
        ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
        worker.join();
        EXPECT_EQ(readBack, CString(L"/out/Rec_a.jpg/"));
        // The texts land within a frame or so.
        ASSERT_TRUE(WaitUntil([&] { return view->item(0, COL_LOCATION) && view->item(0, COL_LOCATION)->text() == "/out/Rec_a.jpg/"; }));
        QApplication::processEvents();
        const QImage image = view->viewport()->grab().toImage();
        // Green is Success's colour, so the repaint used the last status, not Processing.
        EXPECT_EQ(BackgroundPixel(image, CellRect(view, 0, COL_STATUS)), QColor(39, 174, 96));
    });
}

TEST_F(StatusListTest, HandCursorOnlyOverANonEmptyLocation)
{
    Run({{L"/photos/a.jpg", STATUS_SUCCESS, L"/out/Rec_a.jpg/"}, {L"/photos/b.jpg", STATUS_FAILED, L""}},
        [&](CDlgProgressNew&, QTableWidget* view) {
            const QRect full = CellRect(view, 0, COL_LOCATION);
            const QRect empty = CellRect(view, 1, COL_LOCATION);
            // Three row heights below the last row; the assert checks it is still inside the
            // viewport, on empty space past the rows.
            const QPoint below(full.center().x(), empty.bottom() + 3 * empty.height());
            ASSERT_TRUE(view->viewport()->rect().contains(below));

            // The hand must come and go on each move: on, off over an empty location, on again,
            // off over the photo, and off after leaving a link for the empty space.
            MoveTo(view, full.center());
            EXPECT_TRUE(HandShown(view));
            MoveTo(view, empty.center());
            EXPECT_FALSE(HandShown(view));
            MoveTo(view, full.center());
            EXPECT_TRUE(HandShown(view));
            MoveTo(view, CellRect(view, 0, COL_PHOTO).center());
            EXPECT_FALSE(HandShown(view));
            MoveTo(view, full.center());
            MoveTo(view, below);
            EXPECT_FALSE(HandShown(view));
        });
}

TEST_F(StatusListTest, ClickOnALocationOpensItAndSelectsTheRow)
{
    Run({{L"/photos/a.jpg", STATUS_SUCCESS, L"/out/Rec_a.jpg/"}, {L"/photos/b.jpg", STATUS_CANCELLED, L""}},
        [&](CDlgProgressNew& dlg, QTableWidget* view) {
            auto& opened = ShellSeam::Instance().opened;
            // The point is the centre of the location cell, in viewport coordinates.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, CellRect(view, 0, COL_LOCATION).center());
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].verb, CString(L"open"));
            EXPECT_EQ(opened[0].file, CString(L"/out/Rec_a.jpg/"));
            // The open is recorded with the "open" verb, the cell's text and a maximized window.
            EXPECT_EQ(opened[0].show, SW_SHOWMAXIMIZED);
            EXPECT_EQ(dlg.m_wndList.GetItemState(0, LVIS_SELECTED), LVIS_SELECTED);
            // The whole row is selected.
            for (int c = 0; c < 4; ++c)
                EXPECT_TRUE(view->selectionModel()->isSelected(view->model()->index(0, c))) << c;

            // An empty location only selects its row.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, CellRect(view, 1, COL_LOCATION).center());
            EXPECT_EQ(opened.size(), 1u);
            EXPECT_EQ(dlg.m_wndList.GetItemState(1, LVIS_SELECTED), LVIS_SELECTED);
            // Selecting row 1 clears row 0.
            EXPECT_EQ(dlg.m_wndList.GetItemState(0, LVIS_SELECTED), 0u);

            // Below the last row nothing opens.
            const QRect last = CellRect(view, 1, COL_LOCATION);
            // The point lies past the last row, so no open is recorded.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(last.center().x(), last.bottom() + 3 * last.height()));
            EXPECT_EQ(opened.size(), 1u);
        });
}

TEST_F(StatusListTest, HitTestReportsRowAndColumnInClientCoordinates)
{
    Run({{L"/photos/a.jpg", STATUS_SUCCESS, L"/out/Rec_a.jpg/"}}, [&](CDlgProgressNew& dlg, QTableWidget* view) {
        // SubItemHitTest takes a point in the view's client coordinates, so the viewport point is
        // mapped to the view, which adds the header's height.
        const QPoint inCell = view->viewport()->mapTo(view, CellRect(view, 0, COL_STATUS).center());
        LVHITTESTINFO hit;
        hit.pt = CPoint(inCell.x(), inCell.y());
        EXPECT_EQ(dlg.m_wndList.SubItemHitTest(&hit), 0);
        EXPECT_EQ(hit.iItem, 0);
        EXPECT_EQ(hit.iSubItem, COL_STATUS);

        // The header is no row.
        const QPoint onHeader = view->horizontalHeader()->mapTo(view, view->horizontalHeader()->rect().center());
        hit.pt = CPoint(onHeader.x(), onHeader.y());
        EXPECT_EQ(dlg.m_wndList.SubItemHitTest(&hit), -1);

        const QRect cell = CellRect(view, 0, COL_LOCATION);
        const QPoint below = view->viewport()->mapTo(view, QPoint(cell.center().x(), cell.bottom() + 2 * cell.height()));
        hit.pt = CPoint(below.x(), below.y());
        EXPECT_EQ(dlg.m_wndList.SubItemHitTest(&hit), -1);
        EXPECT_EQ(hit.iItem, -1);
        // Reading with the missed row index -1 gives an empty string rather than failing.
        EXPECT_EQ(dlg.m_wndList.GetItemText(hit.iItem, hit.iSubItem), CString());
    });
}

TEST_F(StatusListTest, HeaderIsTheToolkitsAndGivesItsItems)
{
    Run({}, [&](CDlgProgressNew& dlg, QTableWidget* view) {
        // The header is the toolkit's own header class over the view's horizontal header.
        CHeaderCtrl* header = dlg.m_wndList.GetHeaderCtrl();
        ASSERT_NE(header, nullptr);
        EXPECT_NE(dynamic_cast<CBCGPHeaderCtrl*>(header), nullptr);
        EXPECT_EQ(header->m_hWnd, view->horizontalHeader());
        ASSERT_EQ(header->GetItemCount(), 4);
        const wchar_t* headings[] = {L"Photo File", L"Reference Photo File", L"Status", L"Saved File Location"};
        const int widths[] = {200, 100, 100, 300};
        for (int i = 0; i < 4; ++i) {
            // The buffer starts zeroed and GetItem may write at most 256 characters into it.
            wchar_t buffer[256] = {};
            HDITEM item;
            item.mask = HDI_TEXT | HDI_WIDTH;
            item.pszText = buffer;
            item.cchTextMax = 256;
            ASSERT_TRUE(header->GetItem(i, &item));
            EXPECT_STREQ(buffer, headings[i]);
            EXPECT_EQ(item.cxy, widths[i]);
        }
        // Lines between cells; a click selects whole rows.
        EXPECT_EQ(dlg.m_wndList.GetExtendedStyle(), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        EXPECT_TRUE(view->showGrid());
        EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    });
}

TEST_F(StatusListTest, TheDialogIsDrawnOnTheThemesBackground)
{
    Run({}, [&](CDlgProgressNew& dlg, QTableWidget*) {
        // The dialog fills its own background with the theme's dialog colour.
        EXPECT_TRUE(dlg.m_hWnd->autoFillBackground());
        EXPECT_EQ(dlg.m_hWnd->palette().color(QPalette::Window),
                  AfxColorFromRef(CBCGPVisualManager::GetInstance()->GetDialogBackgroundColor()));
    });
}

TEST_F(StatusListTest, CellsOutsideTheListReadEmptyAndRefuseText)
{
    Run({{L"/photos/a.jpg", STATUS_PENDING, L""}}, [&](CDlgProgressNew& dlg, QTableWidget*) {
        CBCGPListCtrlEx& list = dlg.m_wndList;
        // Only row 0 exists: row 1, column 4 and row -1 read empty, writes to them return FALSE,
        // and the count stays at 1.
        EXPECT_EQ(list.GetItemText(0, 0), CString(L"/photos/a.jpg"));
        EXPECT_EQ(list.GetItemText(1, 0), CString());
        EXPECT_EQ(list.GetItemText(0, 4), CString());
        EXPECT_EQ(list.GetItemText(-1, 3), CString());
        EXPECT_FALSE(list.SetItemText(1, COL_STATUS, STATUS_SUCCESS));
        EXPECT_FALSE(list.SetItemText(0, 4, L"x"));
        EXPECT_EQ(list.GetItemCount(), 1);
        // Rows go where they are asked for, never past the end.
        EXPECT_EQ(list.InsertItem(5, L"/photos/b.jpg"), 1);
        EXPECT_EQ(list.InsertItem(0, L"/photos/c.jpg"), 0);
        EXPECT_EQ(list.GetItemText(1, 0), CString(L"/photos/a.jpg"));
        EXPECT_EQ(list.GetItemText(1, COL_STATUS), CString(STATUS_PENDING));
    });
}

// Another thread reads the list as it stands, changes made straight on the
// view included, without waiting for the user-interface thread: here that
// thread is busy waiting for the reader and serves nothing meanwhile.
TEST_F(StatusListTest, AnotherThreadReadsTheListAsItStandsWithoutWaiting)
{
    Run({{L"/photos/a.jpg", STATUS_PENDING, L""}, {L"/photos/b.jpg", STATUS_PENDING, L""}}, [&](CDlgProgressNew& dlg, QTableWidget* view) {
        CListCtrl& list = dlg.m_wndList;
        // Each read must finish without the UI thread serving it; otherwise that read is reported
        // as failed.
        auto readOnce = [&](const std::function<void(CListCtrl&)>& read) {
            EXPECT_TRUE(RunsWithoutTheUiThread([&] { read(list); })) << "the reader waited for the user-interface thread";
        };

        int count = -1;
        std::vector<CString> texts;
        auto readAll = [&](CListCtrl& l) {
            count = l.GetItemCount();
            texts.clear();
            // Rows run from -1 to count and columns from -1 to 4, one past each end, so reads out
            // of range are checked too and must be empty.
            for (int r = -1; r <= count; ++r)
                for (int c = -1; c <= 4; ++c)
                    texts.push_back(l.GetItemText(r, c));
        };
        auto expectView = [&](const char* when) {
            ASSERT_EQ(count, view->rowCount()) << when;
            size_t i = 0;
            for (int r = -1; r <= count; ++r)
                for (int c = -1; c <= 4; ++c, ++i) {
                    // Out-of-range cells, and cells the view has no item for, are expected to read
                    // empty.
                    const QTableWidgetItem* item = r >= 0 && c >= 0 ? view->item(r, c) : nullptr;
                    EXPECT_EQ(texts[i].q(), item ? item->text() : QString()) << when << " row " << r << " column " << c;
                }
        };

        readOnce(readAll);
        expectView("as filled");

        // One change goes through the list, the others are made straight on the view; the reader
        // must see all of them.
        list.SetItemText(1, COL_STATUS, STATUS_PROCESSING);
        view->item(0, COL_STATUS)->setText(QString::fromWCharArray(STATUS_SUCCESS));
        view->setItem(0, COL_LOCATION, new QTableWidgetItem("/out/Rec_a.jpg/"));
        view->insertRow(1);
        view->setItem(1, 0, new QTableWidgetItem("/photos/c.jpg"));
        readOnce(readAll);
        expectView("after changes on the view");
        // After insertRow there are 3 rows, so rows -1..3 give 5 and columns -1..4 give 6: 5 × 6 =
        // 30 texts.
        EXPECT_EQ(texts.size(), size_t(5 * 6));

        // The view loses a row and the list adds one at its end.
        view->removeRow(0);
        list.InsertItem(list.GetItemCount(), L"/photos/d.jpg");
        readOnce(readAll);
        expectView("after a row went and one came");

        // Once the view is gone the list reads as empty.
        delete view;
        readOnce([&](CListCtrl& l) {
            count = l.GetItemCount();
            texts = {l.GetItemText(0, 0)};
        });
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(texts[0].IsEmpty());
    });
}

// Another thread sets cells and window texts without waiting for the
// user-interface thread (busy here, serving nothing), gets the same answers
// as a waiting call would, reads back what it wrote, and every text lands in
// order before the dialog's windows go.
TEST_F(StatusListTest, AnotherThreadSetsTextsWithoutWaiting)
{
    struct Case {
        int row, column;
        const wchar_t* text;
        BOOL ok;
    };
    // The list has two rows, so the last three cases, past the rows, on COL_EXTRA and on row -1,
    // must return FALSE.
    const Case cases[] = {
        {0, COL_STATUS, STATUS_PROCESSING, TRUE},
        {0, COL_STATUS, STATUS_SUCCESS, TRUE},
        {1, COL_LOCATION, L"/out/Rec_b.jpg/", TRUE},
        {2, COL_PHOTO, L"no row", FALSE},
        {0, COL_EXTRA, L"no column", FALSE},
        {-1, COL_PHOTO, L"before", FALSE},
    };
    // Filled from dataChanged, so it shows what reached the view and in what order.
    std::vector<QString> landed;  // in the order the view took them
    QString title;
    Run({{L"/photos/a.jpg", STATUS_PENDING, L""}, {L"/photos/b.jpg", STATUS_PENDING, L""}}, [&](CDlgProgressNew& dlg, QTableWidget* view) {
        // Only the top-left index of each change is read; every change here touches a single cell.
        QObject::connect(view->model(), &QAbstractItemModel::dataChanged, view, [&, view](const QModelIndex& from) {
            if (const QTableWidgetItem* item = view->item(from.row(), from.column()))
                landed.push_back(item->text());
        });
        // Keeps only the latest title the window took.
        QObject::connect(dlg.m_hWnd, &QWidget::windowTitleChanged, dlg.m_hWnd, [&](const QString& t) { title = t; });
        std::vector<BOOL> answers;
        std::vector<CString> readBack;
        EXPECT_TRUE(RunsWithoutTheUiThread([&] {
            for (const Case& c : cases)
                answers.push_back(dlg.m_wndList.SetItemText(c.row, c.column, c.text));
            for (const Case& c : cases)
                readBack.push_back(dlg.m_wndList.GetItemText(c.row, c.column));
            dlg.SetWindowText(L"first");
            dlg.SetWindowText(L"last");
        })) << "the worker waited for the user-interface thread";

        for (size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(answers[i], cases[i].ok) << i;
            // A cell written twice reads back its last text, so only the final write to each cell
            // is compared; e.g. case 0 (Processing) is followed by case 1 on the same cell, so
            // readBack[0] is Success.
            const bool last = i + 1 == std::size(cases) || cases[i + 1].row != cases[i].row || cases[i + 1].column != cases[i].column;
            if (cases[i].ok && last) {
                EXPECT_EQ(readBack[i], CString(cases[i].text)) << i;
            }
        }
        EXPECT_EQ(readBack[0], CString(STATUS_SUCCESS));
        // Still queued: the dialog ends at once and its windows go.
        EXPECT_EQ(view->item(0, COL_STATUS)->text(), QString::fromWCharArray(STATUS_PENDING));
        dlg.EndDialog(IDOK);
    });
    // Only the three writes that succeeded land, in the order they were made, before the dialog's
    // windows went.
    EXPECT_EQ(landed, (std::vector<QString>{"Processing...", "Success", "/out/Rec_b.jpg/"}));
    // Of the two titles set, the window ends with the second.
    EXPECT_EQ(title, QString("last"));
}
