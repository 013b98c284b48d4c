// The keyboard on the real main window and progress dialog: Tab visits the
// tab stops in template order, lists and grids leave Tab to the dialog and
// move their selection with the arrows, Space presses the focused button,
// and the focus shows once the keyboard has been used.
#include "queue/AboutDlg.h"
#include "queue/TorvaneDlg.h"
#include "res/resource.h"
#include "run/DlgProgressNew.h"

#include "platform/ui/listctrl.h"

#include "support/main_window.h"
#include "support/modal.h"
#include "support/real_prompts.h"
#include "support/repair_stubs.h"

#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives the control ID of the application-wide focus widget, or -1 when no widget has focus, so
// the result can be compared directly with resource IDs.
int FocusId()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? AfxGetControlId(focus) : -1;
}

// Keys and focus only take effect in the active window, so every test activates it before pressing
// anything. The wait gives up after 5000 ms and reports whether activation happened.
bool Activate(QWidget* window)
{
    window->activateWindow();
    return WaitUntil([&] { return window->isActiveWindow(); }, 5000);
}

// The controls that the key reaches, one press after another.
std::vector<int> Visits(QWidget* window, Qt::Key key, size_t presses)
{
    // Each entry is the ID read right after its press, so a press that leaves nothing focused
    // shows up as -1 at that position.
    std::vector<int> ids;
    for (size_t i = 0; i < presses; ++i) {
        Press(window, key);
        ids.push_back(FocusId());
    }
    return ids;
}

// Renders the control into an image, so a test can compare how it looks before and after a focus
// change. The other overload takes a bare widget.
QImage Picture(CWnd& wnd)
{
    return wnd.m_hWnd->grab().toImage();
}

QImage Picture(QWidget* w)
{
    return w->grab().toImage();
}

// A folder of small files to queue.
class Photos {
public:
    // Creates count files named with a three-digit index, for example photo007.jpg for index 7,
    // each holding only three bytes. A failed open is reported through EXPECT_TRUE, but its path
    // is still returned.
    QStringList Make(int count)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const QString path = m_dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 3, 10, QChar('0')));
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("\xFF\xD8\xFF");
            paths << path;
        }
        return paths;
    }

private:
    // The folder and its files are removed when the Photos object is destroyed, so it must outlive
    // the window run that queues them.
    QTemporaryDir m_dir;
};

// Makes the mouse the last input, as when a window is opened by a click.
void ClickSomewhere()
{
    QWidget scratch;
    scratch.resize(20, 20);
    scratch.show();
    // The throwaway widget is destroyed on return, leaving the click as the last input the
    // application saw.
    QTest::mouseClick(&scratch, Qt::LeftButton);
}

// Gives the row ID of the grid's current selection, or -1 when no row is selected.
int SelectedGridRow(CTorvaneDlg* dlg)
{
    CBCGPGridRow* row = dlg->m_wndQueueGrid.GetCurSel();
    return row ? row->GetRowId() : -1;
}

}  // namespace

TEST(MainWindowKeysTest, TabVisitsEveryTabStopInTemplateOrderAndBack)
{
    Photos photos;
    const QStringList files = photos.Make(2);
    struct View {
        const char* name;
        bool queued;
        std::vector<int> stops;
    };
    // In the empty view the focus starts on the drop zone. In the queued view the drop zone is
    // gone and the four queue buttons follow the side buttons. The grid is not a stop in either
    // view.
    const View views[] = {
        {"empty", false, {IDC_BTN_DROP_ZONE, IDC_BTN_HOME_PAGE, IDC_BTN_VIDEO_TUTORIAL, IDC_BTN_ABOUT, IDC_BTN_CONTACT_SUPPORT, IDC_BTN_BUY_ONLINE}},
        {"queued",
         true,
         {IDC_BTN_HOME_PAGE, IDC_BTN_VIDEO_TUTORIAL, IDC_BTN_ABOUT, IDC_BTN_CONTACT_SUPPORT, IDC_BTN_BUY_ONLINE, IDC_BTN_ADD,
          IDC_BTN_REMOVE_SELECTED, IDC_BTN_REMOVE_ALL, IDC_BTN_REPAIR_FILES}},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        RunMainWindow([&](CTorvaneDlg* dlg) {
            if (view.queued)
                Queue(dlg, files);
            ASSERT_TRUE(Activate(dlg->m_hWnd));
            // The focus is placed on the first stop directly, so the walk starts from a known
            // control.
            AfxFindDlgItem(dlg->m_hWnd, view.stops.front())->setFocus();
            ASSERT_EQ(FocusId(), view.stops.front());

            // Tab from the first stop should visit the rest and wrap back to the start: with stops
            // A, B, C the expected visits are B, C, A.
            std::vector<int> forward(view.stops.begin() + 1, view.stops.end());
            forward.push_back(view.stops.front());
            EXPECT_EQ(Visits(dlg->m_hWnd, Qt::Key_Tab, forward.size()), forward);
            // Backtab from the first stop wraps to the last and walks back to the start: with A,
            // B, C the visits are C, B, A.
            const std::vector<int> back(view.stops.rbegin(), view.stops.rend());
            EXPECT_EQ(Visits(dlg->m_hWnd, Qt::Key_Backtab, back.size()), back);

            // The grid, reached by a click, hands Tab on to the dialog.
            if (view.queued) {
                // MouseFocusReason makes the grid's focus look as if it came from a click, since
                // Tab never lands on it.
                dlg->m_wndQueueGrid.m_hWnd->setFocus(Qt::MouseFocusReason);
                ASSERT_EQ(FocusId(), IDC_QUEUE_GRID);
                Press(dlg->m_hWnd, Qt::Key_Tab);
                EXPECT_EQ(FocusId(), IDC_BTN_HOME_PAGE);
            }
            // A button pressed by Tab would have raised a prompt, such as the drop zone asking for
            // files, so an empty record shows that Tab only moved the focus.
            EXPECT_TRUE(PromptSeam::Instance().asked.empty()) << "Tab pressed nothing";
        });
    }
}

TEST(MainWindowKeysTest, SpacePressesTheFocusedButton)
{
    Photos photos;
    const QStringList files = photos.Make(3);
    RunMainWindow([&](CTorvaneDlg* dlg) {
        Queue(dlg, files);
        ASSERT_TRUE(Activate(dlg->m_hWnd));
        // Tab from Remove Selected reaches Remove All, so Space then presses a button that the
        // keyboard reached.
        dlg->m_btnRemoveSelected.m_hWnd->setFocus();
        Press(dlg->m_hWnd, Qt::Key_Tab);
        ASSERT_EQ(FocusId(), IDC_BTN_REMOVE_ALL);
        Press(dlg->m_hWnd, Qt::Key_Space);
        // One press removes all three queued rows.
        EXPECT_EQ(dlg->m_wndQueueGrid.GetRowCount(), 0);

        // Back in the empty view, the drop zone asks for files.
        dlg->m_btnDropZone.m_hWnd->setFocus();
        Press(dlg->m_hWnd, Qt::Key_Space);
        // Space on the drop zone raises exactly one OpenFiles prompt.
        EXPECT_EQ(Asked(PromptRecord::OpenFiles).size(), 1u);
    });
}

TEST(MainWindowKeysTest, UpAndDownMoveTheGridsSingleSelectionAndKeepItInView)
{
    Photos photos;
    // Thirty rows are enough to need the vertical scroll bar, as asserted below, so the arrow keys
    // have to scroll the grid.
    const QStringList files = photos.Make(30);
    RunMainWindow([&](CTorvaneDlg* dlg) {
        Queue(dlg, files);
        CBCGPReportCtrlEx& grid = dlg->m_wndQueueGrid;
        ASSERT_TRUE(Activate(dlg->m_hWnd));
        ASSERT_TRUE(grid.IsVScrollVisible());
        // Clicking 20 pixels in from the left and 5 pixels below the top of row 1 selects that row
        // and gives the grid the focus by mouse.
        QTest::mouseClick(grid.m_hWnd, Qt::LeftButton, Qt::NoModifier, QPoint(grid.GetRowRect(1).left + 20, grid.GetRowRect(1).top + 5));
        ASSERT_EQ(FocusId(), IDC_QUEUE_GRID);
        ASSERT_EQ(SelectedGridRow(dlg), 1);

        struct Step {
            Qt::Key key;
            int row;
        };
        // Down moves from 1 to 2, Up moves back to 1 and then to 0, a further Up stays at 0, and
        // Down returns to 1.
        const Step steps[] = {{Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Up, 0}, {Qt::Key_Up, 0}, {Qt::Key_Down, 1}};
        for (const Step& step : steps) {
            Press(dlg->m_hWnd, step.key);
            EXPECT_EQ(SelectedGridRow(dlg), step.row);
        }
        // Forty presses are more than the 28 rows below row 1. After each press the selected row
        // must lie inside the list area, and the extra presses stop at the last row, 29.
        for (int i = 0; i < 40; ++i) {
            Press(dlg->m_hWnd, Qt::Key_Down);
            const CRect row = grid.GetRowRect(SelectedGridRow(dlg));
            ASSERT_GE(row.top, grid.GetListRect().top) << i;
            ASSERT_LE(row.bottom, grid.GetListRect().bottom) << i;
        }
        EXPECT_EQ(SelectedGridRow(dlg), 29);
        // Exactly one item is selected after all these moves, so the arrows move the selection
        // rather than extend it.
        CList<CBCGPGridItem*, CBCGPGridItem*> selected;
        grid.GetSelectedItems(selected);
        EXPECT_EQ(selected.GetCount(), 1);
        // Forty Up presses bring the selection back to row 0 and the scroll bar back to the top.
        for (int i = 0; i < 40; ++i)
            Press(dlg->m_hWnd, Qt::Key_Up);
        EXPECT_EQ(SelectedGridRow(dlg), 0);
        EXPECT_EQ(grid.GetVScrollPos(), 0);

        // Remove Selected takes the row the arrows chose.
        Press(dlg->m_hWnd, Qt::Key_Down);
        // Down from row 0 selected row 1, which holds files[1]. Removing it leaves 29 rows, and
        // files[2] moves up into row 1.
        QTest::mouseClick(dlg->m_btnRemoveSelected.m_hWnd, Qt::LeftButton);
        EXPECT_EQ(grid.GetRowCount(), 29);
        EXPECT_EQ(grid.GetRow(1)->GetItem(0)->GetLabel().q(), files[2]);
    });
}

TEST(MainWindowKeysTest, TheFocusShowsOnceTheKeyboardIsUsedAndTheFacesStay)
{
    Photos photos;
    const QStringList files = photos.Make(3);
    // The click makes the mouse the last input, so the main window opens without focus cues.
    ClickSomewhere();
    RunMainWindow([&](CTorvaneDlg* dlg) {
        // The drop zone has the focus from the start, undrawn.
        ASSERT_TRUE(Activate(dlg->m_hWnd));
        ASSERT_EQ(FocusId(), IDC_BTN_DROP_ZONE);
        const QImage zoneAtStart = Picture(dlg->m_btnDropZone);
        // Moving the focus away without a key leaves the drop zone's picture unchanged, which
        // shows that its starting focus was never drawn.
        dlg->m_btnHomePage.m_hWnd->setFocus();
        EXPECT_EQ(Picture(dlg->m_btnDropZone), zoneAtStart);

        Queue(dlg, files);
        // A row is selected before the captures, so the grid's unfocused picture already includes
        // the selection and a later difference comes from the focus alone.
        dlg->m_wndQueueGrid.SelectRow(1);
        CWnd* buttons[] = {&dlg->m_btnHomePage, &dlg->m_btnAdd, &dlg->m_btnRemoveAll, &dlg->m_btnRepairFiles};
        std::vector<QImage> unfocused;
        for (CWnd* button : buttons)
            unfocused.push_back(Picture(*button));
        const QImage gridUnfocused = Picture(dlg->m_wndQueueGrid);
        // Focus given without a key is not drawn.
        dlg->m_btnRepairFiles.m_hWnd->setFocus();
        EXPECT_EQ(Picture(dlg->m_btnRepairFiles), unfocused[3]);

        for (size_t i = 0; i < std::size(buttons); ++i) {
            SCOPED_TRACE(AfxGetControlId(buttons[i]->m_hWnd));
            // Backtab and then Tab bring the focus back to the same button by keyboard, which
            // turns the focus cues on.
            buttons[i]->m_hWnd->setFocus();
            Press(dlg->m_hWnd, Qt::Key_Backtab);
            Press(dlg->m_hWnd, Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), buttons[i]->m_hWnd);
            const QImage focused = Picture(*buttons[i]);
            // The whole image must change, while the corner pixel and the middle of the second
            // pixel row must keep the unfocused colours.
            EXPECT_NE(focused, unfocused[i]);
            // The face keeps the colour the program gave it.
            EXPECT_EQ(focused.pixelColor(0, 0), unfocused[i].pixelColor(0, 0));
            EXPECT_EQ(focused.pixelColor(focused.width() / 2, 1), unfocused[i].pixelColor(focused.width() / 2, 1));
            // Tab moves the focus on, and the button's picture must return exactly to its
            // unfocused state.
            Press(dlg->m_hWnd, Qt::Key_Tab);
            EXPECT_EQ(Picture(*buttons[i]), unfocused[i]);
        }

        // The grid, once clicked and moved in, shows its focus around the row.
        QTest::mouseClick(dlg->m_wndQueueGrid.m_hWnd, Qt::LeftButton, Qt::NoModifier,
                          QPoint(dlg->m_wndQueueGrid.GetRowRect(0).left + 20, dlg->m_wndQueueGrid.GetRowRect(0).top + 5));
        // The Down key after the click makes the grid draw its focus. Tab then moves the focus
        // away and the grid's picture returns to its unfocused state.
        Press(dlg->m_hWnd, Qt::Key_Down);
        ASSERT_EQ(SelectedGridRow(dlg), 1);
        EXPECT_NE(Picture(dlg->m_wndQueueGrid), gridUnfocused);
        Press(dlg->m_hWnd, Qt::Key_Tab);
        EXPECT_EQ(Picture(dlg->m_wndQueueGrid), gridUnfocused);
    });
}

TEST(MainWindowKeysTest, AWindowOpenedFromTheKeyboardShowsItsFocusAtOnce)
{
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Space" : "click");
        CTorvaneDlg dlg;
        // shown starts as the opposite of what the test expects, so the test fails if the About
        // step never runs.
        bool shown = !byKey;
        bool focusOnOk = false;
        ModalScript script;
        // The first step focuses the About button and presses it by Space or by mouse. The second
        // receives the dialog that press opened and reads its OK button's focus and cue state.
        script.Then([&](CDialog*) {
            ASSERT_TRUE(Activate(dlg.m_hWnd));
            dlg.m_btnAbout.m_hWnd->setFocus();
            if (byKey)
                Press(dlg.m_hWnd, Qt::Key_Space);
            else
                QTest::mouseClick(dlg.m_btnAbout.m_hWnd, Qt::LeftButton);
        });
        script.Then([&](CDialog* about) {
            QWidget* ok = AfxFindDlgItem(about->m_hWnd, IDOK);
            focusOnOk = about->m_hWnd->focusWidget() == ok;
            shown = AfxKeyboardCuesShown(ok);
        });
        dlg.DoModal();
        EXPECT_TRUE(focusOnOk);
        EXPECT_EQ(shown, byKey);
    }
}

namespace {

class ProgressKeysTest : public RepairWorkspaceTest {
protected:
    void SetUp() override
    {
        // The output folder is set on the owner once, before any test hands files to a progress
        // dialog.
        RepairWorkspaceTest::SetUp();
        m_owner.m_strOutputFolder = CString(P("out"));
    }

    // Runs a progress dialog over the files; body sees it once the run is over.
    INT_PTR AfterTheRun(const QStringList& files, const std::function<void(CDlgProgressNew&)>& body)
    {
        ModalScript script;
        CDlgProgressNew dlg;
        // The files and the owner are handed over before DoModal, so the run has them from the
        // moment it starts.
        HandOver(dlg, &m_owner, files);
        script.Then([&](CDialog*) {
            // The body runs only after m_bRunning turns false, waiting up to 60 seconds. The
            // function returns DoModal's result, for example IDOK when Close ends the dialog.
            ASSERT_TRUE(WaitUntil([&] { return !dlg.m_bRunning; }, 60000));
            ASSERT_TRUE(Activate(dlg.m_hWnd));
            body(dlg);
        });
        return dlg.DoModal();
    }

    CTorvaneDlg m_owner;
};

}  // namespace

TEST_F(ProgressKeysTest, TabLeavesTheListForTheButtonsAndComesBack)
{
    AfterTheRun({In("a.jpg"), In("b.jpg")}, [&](CDlgProgressNew& dlg) {
        ASSERT_EQ(FocusId(), IDC_LIST_STATUS);
        // The list holds the Tab stop once: Tab goes on to Stop and Save Report and then back to
        // the list, and Backtab walks the same path in reverse.
        EXPECT_EQ(Visits(dlg.m_hWnd, Qt::Key_Tab, 3), (std::vector<int>{IDC_BTN_STOP, IDC_BTN_SAVE_REPORT, IDC_LIST_STATUS}));
        EXPECT_EQ(Visits(dlg.m_hWnd, Qt::Key_Backtab, 3), (std::vector<int>{IDC_BTN_SAVE_REPORT, IDC_BTN_STOP, IDC_LIST_STATUS}));
        // No prompt and a still-visible dialog show that Tab neither pressed a button nor closed
        // the window.
        EXPECT_TRUE(PromptSeam::Instance().asked.empty());
        EXPECT_TRUE(dlg.m_hWnd->isVisible());
    });
}

TEST_F(ProgressKeysTest, SpaceOnCloseClosesTheFinishedRun)
{
    const INT_PTR result = AfterTheRun({In("a.jpg")}, [&](CDlgProgressNew& dlg) {
        Press(dlg.m_hWnd, Qt::Key_Tab);
        ASSERT_EQ(FocusId(), IDC_BTN_STOP);
        // After the run the Stop button reads Close, and Space on it ends the dialog with IDOK.
        // The wait also accepts the widget being gone.
        EXPECT_EQ(Button(&dlg, IDC_BTN_STOP)->text(), QString("Close"));
        Press(dlg.m_hWnd, Qt::Key_Space);
        EXPECT_TRUE(WaitUntil([&] { return !dlg.m_hWnd || !dlg.m_hWnd->isVisible(); }));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(PromptSeam::Instance().asked.empty());
}

TEST_F(ProgressKeysTest, SpaceOnSaveReportOpensTheSavePicker)
{
    AfterTheRun({In("a.jpg")}, [&](CDlgProgressNew& dlg) {
        // Backtab from the list wraps to Save Report, the last stop.
        Press(dlg.m_hWnd, Qt::Key_Backtab);
        ASSERT_EQ(FocusId(), IDC_BTN_SAVE_REPORT);
        Press(dlg.m_hWnd, Qt::Key_Space);
        const std::vector<PromptRecord> asked = Asked(PromptRecord::SaveFile);
        ASSERT_EQ(asked.size(), 1u);
        // The save prompt proposes the .csv suffix, and the dialog stays open behind it.
        EXPECT_EQ(asked[0].defaultSuffix, CString(L".csv"));
        EXPECT_TRUE(dlg.m_hWnd->isVisible());
        // Clicking Close ends the modal loop, so AfterTheRun can return.
        Button(&dlg, IDC_BTN_STOP)->click();
    });
}

TEST_F(ProgressKeysTest, SpaceOnSaveReportOpensTheRealPicker)
{
    bool picked = false;
    AfterTheRun({In("a.jpg")}, [&](CDlgProgressNew& dlg) {
        // Within this scope the real file dialog appears in place of the recorded prompt. WhenUp
        // waits for it, checks that it is a save dialog, and closes it with Escape.
        RealPrompts real;
        WhenUp cancel([] { return OpenPrompt<QFileDialog>(); },
                      [&](QWidget* w) {
                          picked = static_cast<QFileDialog*>(w)->acceptMode() == QFileDialog::AcceptSave;
                          Press(w, Qt::Key_Escape);
                      });
        Press(dlg.m_hWnd, Qt::Key_Backtab);
        Press(dlg.m_hWnd, Qt::Key_Space);
        ASSERT_TRUE(WaitUntil([&] { return cancel.Done(); }));
        EXPECT_TRUE(dlg.m_hWnd->isVisible());
        Button(&dlg, IDC_BTN_STOP)->click();
    });
    EXPECT_TRUE(picked);
}

TEST_F(ProgressKeysTest, UpAndDownMoveTheStatusListsSelection)
{
    AfterTheRun({In("a.jpg"), In("b.jpg"), In("c.jpg")}, [&](CDlgProgressNew& dlg) {
        ASSERT_EQ(FocusId(), IDC_LIST_STATUS);
        auto selected = [&] {
            std::vector<int> rows;
            for (int i = 0; i < dlg.m_wndList.GetItemCount(); ++i)
                if (dlg.m_wndList.GetItemState(i, LVIS_SELECTED))
                    rows.push_back(i);
            return rows;
        };
        // No row is selected when the run ends, even though the list has the focus.
        EXPECT_TRUE(selected().empty());
        struct Step {
            Qt::Key key;
            int row;
        };
        // The first Down gives row 1 rather than 0. Down stops at row 2, the last of three rows,
        // and Up stops at row 0. Each step must leave exactly one row selected.
        const Step steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Up, 0}, {Qt::Key_Up, 0}};
        for (const Step& step : steps) {
            Press(dlg.m_hWnd, step.key);
            EXPECT_EQ(selected(), std::vector<int>{step.row});
        }
        EXPECT_TRUE(dlg.m_hWnd->isVisible());
    });
}

TEST_F(ProgressKeysTest, TheFocusShowsOnTheListAndTheButtonAfterAKey)
{
    // The click leaves the mouse as the last input, so the list's starting focus is undrawn.
    ClickSomewhere();
    AfterTheRun({In("a.jpg"), In("b.jpg")}, [&](CDlgProgressNew& dlg) {
        QWidget* list = dlg.m_wndList.m_hWnd;
        QWidget* close = Button(&dlg, IDC_BTN_STOP);
        ASSERT_EQ(QApplication::focusWidget(), list);
        const QImage listAtStart = Picture(list);
        const QImage closeUnfocused = Picture(close);

        // The first Tab is a key: Close now draws its focus, while the list, which has lost it,
        // looks as it did at the start.
        Press(dlg.m_hWnd, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), close);
        EXPECT_NE(Picture(close), closeUnfocused);
        EXPECT_EQ(Picture(list), listAtStart);
        // Backtab draws the list's focus and returns Close to its unfocused look. The next Tab
        // removes the focus from the list again.
        Press(dlg.m_hWnd, Qt::Key_Backtab);
        ASSERT_EQ(QApplication::focusWidget(), list);
        EXPECT_EQ(Picture(close), closeUnfocused);
        EXPECT_NE(Picture(list), listAtStart);
        Press(dlg.m_hWnd, Qt::Key_Tab);
        EXPECT_EQ(Picture(list), listAtStart);
    });
}
