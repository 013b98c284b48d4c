/*
 * Checks the main window as a user first meets it: its title, theme and close confirmation, the
 * empty view's layout, colours and pictures, the hidden single-file edits, the flat colour
 * buttons, the queue grid and the system menu. Most tests go through RunApp, whose callback gets
 * the live CTorvaneDlg while its modal loop runs. Message-box answers are queued in PromptSeam's
 * messageBoxAnswers before the action that raises the prompt, and every prompt shown is recorded
 * in asked, which the tests count and read. The header tests attach the themed header to a bare Qt
 * header view, and the program tests start the built executable as a separate process.
 */
#include "app/TorvaneApp.h"
#include "app/VisualManagerWindowsEx.h"
#include "queue/TorvaneDlg.h"
#include "res/resource.h"

#include "platform/toolkit/header.h"
#include "platform/toolkit/visualmanager.h"

#include "support/main_window.h"
#include "support/modal.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Turns a stored COLORREF into a QColor, so a button's colour fields can be compared with QColor
// values and with pixels read from grabbed images.
QColor Colour(COLORREF c)
{
    return AfxColorFromRef(c);
}

QImage Grab(QWidget* w)
{
    return w->grab().toImage();
}

// The answer is queued before the close, so the confirmation that the close raises receives it.
// processEvents lets the close finish before the caller checks whether the window is still
// visible.
void CloseWithAnswer(CTorvaneDlg* dlg, int answer)
{
    PromptSeam::Instance().messageBoxAnswers.push_back(answer);
    dlg->m_hWnd->close();
    QApplication::processEvents();
}

}  // namespace

TEST(MainWindowTest, StartsNamedThemedAndEndsOnlyAfterYes)
{
    ModalScript script;
    // The callback runs while the window is up; the checks after RunApp look at the state once the
    // window has gone.
    const BOOL result = RunApp(script, [](CTorvaneDlg* dlg) {
        EXPECT_EQ(dlg->m_hWnd->windowTitle(), QString("Zelmar Photo Repair"));
        EXPECT_EQ(theApp.m_pMainWnd, dlg);
        // The dynamic_cast yields null unless the active visual manager is
        // CMFCVisualManagerWindowsEx or a subclass of it.
        EXPECT_NE(dynamic_cast<CMFCVisualManagerWindowsEx*>(CBCGPVisualManager::GetInstance()), nullptr);

        // Answering No keeps the window open and leaves exactly one recorded prompt, whose text,
        // caption and Yes/No question type are then checked.
        CloseWithAnswer(dlg, IDNO);
        EXPECT_TRUE(dlg->m_hWnd->isVisible());
        ASSERT_EQ(PromptSeam::Instance().asked.size(), 1u);
        const PromptRecord& asked = PromptSeam::Instance().asked[0];
        EXPECT_EQ(asked.text, CString(L"Do you want to close the software?"));
        EXPECT_EQ(asked.caption, CString(L"Zelmar Photo Repair"));
        EXPECT_EQ(asked.type, MB_YESNO | MB_ICONQUESTION);

        // The system menu's Close asks the same.
        PromptSeam::Instance().messageBoxAnswers.push_back(IDNO);
        // Close from the system menu, sent as WM_SYSCOMMAND with SC_CLOSE, asks through the same
        // confirmation, so No again keeps the window and the prompt count reaches two.
        dlg->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(dlg->m_hWnd->isVisible());
        EXPECT_EQ(PromptSeam::Instance().asked.size(), 2u);

        CloseWithAnswer(dlg, IDYES);
        EXPECT_FALSE(dlg->m_hWnd->isVisible());
    });
    // After Yes the run returns FALSE, exactly one dialog has run, and the application no longer
    // points at a main window.
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(script.DialogsRun(), 1);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

// All three names must hold the same text yet be three separate strings: each pair of pointers
// differs, and the application name does not point into m_szNameBuffer.
TEST(MainWindowTest, NamesAreThreeSeparateCopies)
{
    ModalScript script;
    RunApp(script, [](CTorvaneDlg*) {});
    ASSERT_NE(theApp.m_pszAppName, nullptr);
    ASSERT_NE(theApp.m_pszRegistryKey, nullptr);
    ASSERT_NE(theApp.m_pszProfileName, nullptr);
    EXPECT_STREQ(theApp.m_pszAppName, L"Zelmar Photo Repair");
    EXPECT_STREQ(theApp.m_pszRegistryKey, L"Zelmar Photo Repair");
    EXPECT_STREQ(theApp.m_pszProfileName, L"Zelmar Photo Repair");
    EXPECT_NE(theApp.m_pszAppName, theApp.m_pszRegistryKey);
    EXPECT_NE(theApp.m_pszAppName, theApp.m_pszProfileName);
    EXPECT_NE(theApp.m_pszRegistryKey, theApp.m_pszProfileName);
    // The casts make this a comparison of addresses rather than of text.
    EXPECT_NE(static_cast<const void*>(theApp.m_pszAppName), static_cast<const void*>(theApp.m_szNameBuffer));
}

TEST(MainWindowTest, KeysThatWouldCloseOrTriggerDoNothing)
{
    ModalScript script;
    RunApp(script, [](CTorvaneDlg* dlg) {
        QWidget* focus = dlg->m_hWnd->focusWidget();
        ASSERT_NE(focus, nullptr);
        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
        };
        // Each key goes first to the focused control and then to the window itself. Return, Enter
        // and Escape, as well as the Alt combinations, must neither close the window nor press any
        // button.
        const Key keys[] = {
            {Qt::Key_Return, Qt::NoModifier},
            {Qt::Key_Enter, Qt::NoModifier},
            {Qt::Key_Escape, Qt::NoModifier},
            {Qt::Key_F4, Qt::AltModifier},
            {Qt::Key_Space, Qt::AltModifier},
            {Qt::Key_A, Qt::AltModifier},
        };
        for (const Key& k : keys) {
            QTest::keyClick(focus, k.key, k.mods);
            QTest::keyClick(dlg->m_hWnd, k.key, k.mods);
            // Processing events after each pair lets any close or click the key caused happen
            // before the next key and before the checks below.
            QApplication::processEvents();
        }
        EXPECT_TRUE(dlg->m_hWnd->isVisible());
        // No button was pressed: the drop zone would have asked for files.
        EXPECT_TRUE(PromptSeam::Instance().asked.empty());
        // An empty grid shows that nothing was queued either.
        EXPECT_EQ(dlg->m_wndQueueGrid.GetRowCount(), 0);

        // Messages are filtered by their parameter alone.
        MSG enterUp{dlg->m_hWnd, WM_KEYUP, VK_RETURN, 0};
        // MK_LBUTTON | MK_SHIFT | MK_CONTROL adds up to 13, the same value as VK_RETURN, so this
        // mouse move is filtered just like the Return key-up.
        MSG mouse13{dlg->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT | MK_CONTROL, 0};
        MSG context{dlg->m_hWnd, WM_CONTEXTMENU, 0, 0};
        MSG plainKey{dlg->m_hWnd, WM_KEYDOWN, 'A', 0};
        EXPECT_TRUE(dlg->PreTranslateMessage(&enterUp));
        EXPECT_TRUE(dlg->PreTranslateMessage(&mouse13));
        EXPECT_TRUE(dlg->PreTranslateMessage(&context));
        // A key-down for 'A' carries a different parameter, so PreTranslateMessage returns FALSE
        // and the message is passed on.
        EXPECT_FALSE(dlg->PreTranslateMessage(&plainKey));
    });
}

TEST(MainWindowTest, OpensInTheEmptyView)
{
    ModalScript script;
    RunApp(script, [](CTorvaneDlg* dlg) {
        QWidget* w = dlg->m_hWnd;
        auto visible = [&](int id) {
            QWidget* c = AfxFindDlgItem(w, id);
            return c && c->isVisible();
        };
        EXPECT_TRUE(visible(IDC_STC_HEADER_LOGO));
        EXPECT_TRUE(visible(IDC_BTN_DROP_ZONE));
        EXPECT_TRUE(visible(IDC_STC_BANNER));
        for (int id : {IDC_BTN_HOME_PAGE, IDC_BTN_VIDEO_TUTORIAL, IDC_BTN_ABOUT, IDC_BTN_CONTACT_SUPPORT, IDC_BTN_BUY_ONLINE})
            EXPECT_TRUE(visible(id)) << id;
        for (int id : {IDC_BTN_ADD, IDC_BTN_REMOVE_SELECTED, IDC_BTN_REMOVE_ALL, IDC_BTN_REPAIR_FILES, IDC_STC_LIST_LOGO, IDC_STC_TAG_LINE})
            EXPECT_FALSE(visible(id)) << id;
        EXPECT_FALSE(dlg->m_wndQueueGrid.m_hWnd->isVisible());
        // The window background is 242,245,248, the same colour the drop zone's face shows at its
        // corner in the flat-button test.
        EXPECT_EQ(w->palette().color(QPalette::Window), QColor(242, 245, 248));
        // The focus is checked only once the window is active. On failure the message streams the
        // class name and control ID of whatever took the focus instead.
        EXPECT_TRUE(WaitUntil([&] { return w->isActiveWindow(); }));
        EXPECT_EQ(w->focusWidget(), dlg->m_btnDropZone.m_hWnd) << (w->focusWidget() ? w->focusWidget()->metaObject()->className() : "none") << " id " << AfxGetControlId(w->focusWidget());
        // The window is sized from the template's 611 by 319 dialog units, converted to pixels.
        EXPECT_EQ(w->width(), AfxDialogUnitsToPixelsX(611));
        EXPECT_EQ(w->height(), AfxDialogUnitsToPixelsY(319));

        struct Side {
            CButtonFullColour& button;
            QString tooltip;
            QColor normal;
        };
        // Every side button must have its tooltip, a pointing-hand cursor and its own normal
        // colour, and all of them share the hover colour 241,196,15. The grabbed face must show
        // the normal colour at its top-left pixel, so nothing else is drawn in the corner.
        Side sides[] = {
            {dlg->m_btnHomePage, "Home Page", QColor(46, 204, 113)},
            {dlg->m_btnVideoTutorial, "Video Tutorial", QColor(52, 152, 219)},
            {dlg->m_btnAbout, "About", QColor(155, 89, 182)},
            {dlg->m_btnContactSupport, "Contact Support", QColor(52, 73, 94)},
            {dlg->m_btnBuyOnline, "Buy Online", QColor(231, 76, 60)},
        };
        for (Side& side : sides) {
            EXPECT_EQ(side.button.m_hWnd->toolTip(), side.tooltip);
            EXPECT_EQ(side.button.m_hWnd->cursor().shape(), Qt::PointingHandCursor);
            EXPECT_EQ(Colour(side.button.m_clrNormal), side.normal);
            EXPECT_EQ(Colour(side.button.m_clrHover), QColor(241, 196, 15));
            const QImage face = Grab(side.button.m_hWnd);
            EXPECT_EQ(face.pixelColor(0, 0), side.normal) << side.tooltip.toStdString();
        }

        // The logos and banner the window shows instead of the template's.
        auto* logo = qobject_cast<QLabel*>(AfxFindDlgItem(w, IDC_STC_HEADER_LOGO));
        ASSERT_NE(logo, nullptr);
        // The pixmap sizes, 189 by 30 for the logo and 494 by 51 for the banner, are what the
        // window sets in place of the template's pictures.
        EXPECT_EQ(logo->pixmap().size(), QSize(189, 30));
        auto* banner = qobject_cast<QLabel*>(AfxFindDlgItem(w, IDC_STC_BANNER));
        EXPECT_EQ(banner->pixmap().size(), QSize(494, 51));
    });
}

// The hidden single-file edits: looked up, each is a line edit where the
// template puts it, in its place in the tab order, and it carries the text
// the repair command reads.
TEST(MainWindowTest, SingleFileEditsStandWhereTheTemplatePutsThem)
{
    ModalScript script;
    RunApp(script, [](CTorvaneDlg* dlg) {
        QWidget* w = dlg->m_hWnd;
        struct Case {
            int id;
            int y;
            int browse;
        };
        // Both edits sit at x 240 with a width of 160 and a height of 14 dialog units, at y 58 and
        // y 78. Each is paired with the browse button that should follow it.
        for (const Case& c : {Case{IDC_EDIT_BAD_FILE, 58, IDC_BTN_BROWSE_BAD_FILE}, Case{IDC_EDIT_GOOD_FILE, 78, IDC_BTN_BROWSE_GOOD_FILE}}) {
            auto* edit = qobject_cast<QLineEdit*>(AfxFindDlgItem(w, c.id));
            ASSERT_NE(edit, nullptr) << c.id;
            // A second lookup must return the same widget, so the edit is created once rather than
            // on every lookup.
            EXPECT_EQ(AfxFindDlgItem(w, c.id), edit);
            EXPECT_EQ(edit->parentWidget(), w);
            EXPECT_TRUE(edit->isHidden());
            EXPECT_TRUE(edit->text().isEmpty());
            EXPECT_EQ(AfxGetControlId(edit), c.id);
            EXPECT_TRUE(AfxGetWindowStyle(edit) & WS_TABSTOP);
            EXPECT_EQ(edit->focusPolicy(), Qt::StrongFocus);
            EXPECT_EQ(edit->geometry(), QRect(AfxDialogUnitsToPixelsX(240), AfxDialogUnitsToPixelsY(c.y), AfxDialogUnitsToPixelsX(160), AfxDialogUnitsToPixelsY(14)));
            QWidget* browse = AfxFindDlgItem(w, c.browse);
            // The edit comes before its browse button both in the focus chain and in the parent's
            // child order.
            EXPECT_EQ(edit->nextInFocusChain(), browse);
            EXPECT_LT(w->children().indexOf(edit), w->children().indexOf(browse));
        }

        // The command is sent as the BN_CLICKED notification the Repair button would send, even
        // though the edits are hidden.
        auto clickRepair = [&] { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_REPAIR, BN_CLICKED), 0); };
        // With both edits empty, the repair command raises exactly one prompt asking for a file.
        clickRepair();
        ASSERT_EQ(PromptSeam::Instance().asked.size(), 1u);
        EXPECT_EQ(PromptSeam::Instance().asked[0].text, CString(L"Please provide file to repair"));
        dlg->GetDlgItem(IDC_EDIT_BAD_FILE)->SetWindowText(L"/photos/bad.jpg");
        dlg->GetDlgItem(IDC_EDIT_GOOD_FILE)->SetWindowText(L"/photos/good.jpg");
        // Once both edits hold text, no further prompt appears and the texts are copied into
        // m_strPhotoFile and m_strReferenceFile.
        clickRepair();
        EXPECT_EQ(PromptSeam::Instance().asked.size(), 1u);
        EXPECT_EQ(dlg->m_strPhotoFile, CString(L"/photos/bad.jpg"));
        EXPECT_EQ(dlg->m_strReferenceFile, CString(L"/photos/good.jpg"));
    });
}

TEST(MainWindowTest, FlatButtonFaceFollowsHighlightWithoutBorder)
{
    ModalScript script;
    RunApp(script, [](CTorvaneDlg* dlg) {
        CButtonFullColour& repair = dlg->m_btnRepairFiles;
        // The Repair button is hidden in the empty view, so it is shown before it is grabbed.
        repair.ShowWindow(SW_SHOW);
        struct State {
            BOOL highlighted;
            BOOL pushed;
            QColor face;
        };
        // The face is 52,73,94 at rest and 241,196,15 when highlighted, and pressing while
        // highlighted keeps that same yellow rather than darkening it.
        const State states[] = {
            {FALSE, FALSE, QColor(52, 73, 94)},
            {TRUE, FALSE, QColor(241, 196, 15)},
            {TRUE, TRUE, QColor(241, 196, 15)},
        };
        for (const State& s : states) {
            // The flags are set directly, without any mouse events, and the grab repaints the
            // button from them.
            repair.m_bHighlighted = s.highlighted;
            repair.m_bPushed = s.pushed;
            const QImage img = Grab(repair.m_hWnd);
            // Every edge pixel is face colour: no border, frame or edge.
            for (int x = 0; x < img.width(); ++x) {
                EXPECT_EQ(img.pixelColor(x, 0), s.face) << x;
                EXPECT_EQ(img.pixelColor(x, img.height() - 1), s.face) << x;
            }
            for (int y = 0; y < img.height(); ++y) {
                EXPECT_EQ(img.pixelColor(0, y), s.face) << y;
                EXPECT_EQ(img.pixelColor(img.width() - 1, y), s.face) << y;
            }
        }
        // The text is white and bold in both states, in the dialog's own
        // 8-point font.
        EXPECT_TRUE(repair.m_hWnd->font().bold());
        EXPECT_EQ(repair.m_hWnd->font().pointSizeF(), 8.0);
        EXPECT_EQ(repair.m_hWnd->font().family(), dlg->m_hWnd->font().family());

        // The pointer moving on and off switches the face.
        QWidget* add = dlg->m_btnAdd.m_hWnd;
        dlg->m_btnAdd.ShowWindow(SW_SHOW);
        // Enter sets m_bHighlighted and Leave clears it. Add's face is 52,73,94 while hovered and
        // 52,152,219 after leaving, which are different colours from Repair's.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(add, &enter);
        EXPECT_TRUE(dlg->m_btnAdd.m_bHighlighted);
        EXPECT_EQ(Grab(add).pixelColor(0, 0), QColor(52, 73, 94));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(add, &leave);
        EXPECT_FALSE(dlg->m_btnAdd.m_bHighlighted);
        EXPECT_EQ(Grab(add).pixelColor(0, 0), QColor(52, 152, 219));

        // The drop zone keeps its face and shows its other picture.
        QWidget* zone = dlg->m_btnDropZone.m_hWnd;
        // The drop zone's corner stays the window background in both states, yet the whole image
        // changes because it shows its other picture.
        const QImage idle = Grab(zone);
        QApplication::sendEvent(zone, &enter);
        const QImage hot = Grab(zone);
        EXPECT_EQ(idle.pixelColor(0, 0), QColor(242, 245, 248));
        EXPECT_EQ(hot.pixelColor(0, 0), QColor(242, 245, 248));
        EXPECT_NE(idle, hot);
    });
}

TEST(MainWindowTest, QueueGridKeepsItsMetricsAndHiddenColumns)
{
    ModalScript script;
    RunApp(script, [](CTorvaneDlg* dlg) {
        CBCGPReportCtrlEx& grid = dlg->m_wndQueueGrid;
        // At 8, 20 and 40 points, AdjustLayout still gives 40-pixel rows, a 24-pixel header and a
        // one-pixel left offset, so the grid's metrics do not follow its font.
        for (int pointSize : {8, 20, 40}) {
            QFont f = grid.m_hWnd->font();
            f.setPointSize(pointSize);
            grid.m_hWnd->setFont(f);
            grid.AdjustLayout();
            EXPECT_EQ(grid.GetRowHeight(), 40) << pointSize;
            EXPECT_EQ(grid.GetHeaderRect().Height(), 24) << pointSize;
            EXPECT_EQ(grid.GetLeftOffset(), 1);
        }
        // Of the three columns only File Path has a width; File Type and the unnamed third column
        // are zero-width and fixed.
        EXPECT_EQ(grid.GetColumnCount(), 3);
        EXPECT_EQ(grid.GetColumnName(0), CString(L"File Path"));
        EXPECT_EQ(grid.GetColumnName(1), CString(L"File Type"));
        EXPECT_EQ(grid.GetColumnName(2), CString(L""));
        EXPECT_EQ(grid.GetColumnWidth(1), 0);
        EXPECT_EQ(grid.GetColumnWidth(2), 0);
        EXPECT_TRUE(grid.GetColumnsInfo().IsColumnWidthFixed(1));
        EXPECT_TRUE(grid.GetColumnsInfo().IsColumnWidthFixed(2));
        // The path column fills the grid, one pixel in from its left edge.
        const CRect item = grid.GetHeaderItemRect(0);
        EXPECT_EQ(item.left - grid.GetListRect().left, 1);
        EXPECT_EQ(item.right, grid.GetListRect().right);
        EXPECT_EQ(grid.GetHeaderFlags(), DWORD(0x100));
        EXPECT_TRUE(grid.IsSingleSel());
        EXPECT_NE(grid.GetImageList(), nullptr);
    });
}

TEST(MainWindowTest, SystemMenuGetsAboutOnlyWithItsText)
{
    struct Case {
        const wchar_t* text;
        int items;
    };
    for (const Case& c : {Case{L"&About Zelmar Photo Repair...", 2}, Case{L"", 0}}) {
        // The string is registered before the dialog is built and run, because the menu is checked
        // only once the dialog's modal loop is up.
        AfxRegisterString(IDS_ABOUTBOX, c.text);
        CTorvaneDlg dlg;
        ModalScript script;
        script.Then([&](CDialog*) {
            CMenu* menu = dlg.GetSystemMenu(FALSE);
            ASSERT_NE(menu, nullptr);
            // The count is exactly what the dialog adds: a separator and the About item when the
            // text is present, and nothing when it is empty.
            ASSERT_EQ(menu->GetMenuItemCount(), c.items);
            if (c.items) {
                EXPECT_EQ(menu->Items()[0].flags, MF_SEPARATOR);
                EXPECT_EQ(menu->Items()[1].id, UINT_PTR(0x0010));
                EXPECT_EQ(menu->Items()[1].text, CString(c.text));
            }
        });
        dlg.DoModal();
    }
}

TEST(HeaderCtrlTest, ThemeDrawsDarkBackgroundAndBottomLine)
{
    // The default manager is set here because these tests build a header without running the
    // application.
    CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindowsEx));
    // The header is 400 pixels wide, with no columns in one case and two 100-pixel columns in the
    // other, so 200 pixels lie past the last item.
    for (int columns : {0, 2}) {
        QWidget host;
        host.resize(400, 30);
        QHeaderView* view = AfxCreateToolkitHeaderView(&host);
        QStandardItemModel model(0, columns);
        for (int i = 0; i < columns; ++i)
            model.setHorizontalHeaderItem(i, new QStandardItem(QString("Col %1").arg(i)));
        view->setModel(&model);
        view->setGeometry(0, 0, 400, 24);
        for (int i = 0; i < columns; ++i)
            view->resizeSection(i, 100);
        CBCGPHeaderCtrl header;
        // Attach puts the themed drawing onto the existing Qt view, and Detach releases the view
        // again before the header goes out of scope.
        ASSERT_TRUE(header.Attach(view));
        host.show();
        const QImage img = view->viewport()->grab().toImage();
        const int bottom = img.height() - 1;
        // The bottom row must be the line colour 171,173,179 across the full width, whether or not
        // any item covers it.
        for (int x = 0; x < img.width(); ++x)
            ASSERT_EQ(img.pixelColor(x, bottom), QColor(171, 173, 179)) << columns << " x=" << x;
        // Past the last item only the background shows above the line.
        EXPECT_EQ(img.pixelColor(img.width() - 20, bottom - 3), QColor(74, 74, 74)) << columns;
        EXPECT_EQ(img.pixelColor(img.width() - 20, 0), QColor(74, 74, 74)) << columns;
        header.Detach();
    }
}

TEST(HeaderCtrlTest, TitlesStayReadableWhenHoveredOrPressed)
{
    CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindowsEx));
    QWidget host;
    host.resize(400, 30);
    QHeaderView* view = AfxCreateToolkitHeaderView(&host);
    QStandardItemModel model(0, 2);
    model.setHorizontalHeaderItem(0, new QStandardItem("Photo File"));
    model.setHorizontalHeaderItem(1, new QStandardItem("Status"));
    view->setModel(&model);
    view->setGeometry(0, 0, 400, 24);
    view->resizeSection(0, 150);
    view->resizeSection(1, 150);
    CBCGPHeaderCtrl header;
    ASSERT_TRUE(header.Attach(view));
    host.show();

    // Weighted brightness on a 0 to 255 scale: white gives 255 and black gives 0.
    auto luminance = [](QColor c) { return (c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000; };
    // The event lands at (40,12), inside the first 150-pixel section. A move carries no button,
    // while a press or release names the left button as its cause.
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        const QPointF at(40, 12);
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    struct State {
        const char* name;
        std::function<void()> enter;
    };
    const State states[] = {
        {"neither", [] {}},
        {"hovered", [&] { send(QEvent::MouseMove, Qt::NoButton); }},
        {"pressed", [&] { send(QEvent::MouseButtonPress, Qt::LeftButton); }},
    };
    // The states build on each other: the press comes after the hover and is not released until
    // after the loop, so the pressed state is also hovered.
    for (const State& s : states) {
        s.enter();
        const QImage img = view->viewport()->grab().toImage();
        // The face beside the title, and the title's strongest pixel on it.
        const QColor face = img.pixelColor(3, 3);
        int contrast = 0;
        for (int y = 2; y < img.height() - 2; ++y)
            for (int x = 6; x < 140; ++x)
                contrast = std::max(contrast, std::abs(luminance(img.pixelColor(x, y)) - luminance(face)));
        EXPECT_GE(contrast, 120) << s.name << " face " << face.name().toStdString();
    }
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    header.Detach();
}

TEST(ProgramTest, WithoutADisplayItSaysSoAndFails)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With all three variables removed, Qt has no display to connect to and no platform chosen in
    // their place.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(QString(ZELMAR_OUTPUT_DIR) + "/ZelmarPhotoRepair", {"/tmp/some-photo.jpg"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_NE(p.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // The failure must give a non-zero exit code and exactly one line on standard error that
    // mentions the display.
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("display")) << err.toStdString();
}

TEST(ProgramTest, ArgumentsAreIgnored)
{
    // With a file argument the program starts to its main window as usual
    // and stays there until it is closed.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program reach its main window without a screen. It must keep
    // running despite "-platform xcb" and the other arguments.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QString(ZELMAR_OUTPUT_DIR) + "/ZelmarPhotoRepair", {"/tmp/some-photo.jpg", "--help", "-platform", "xcb"});
    ASSERT_TRUE(p.waitForStarted());
    // Not finishing within 1.5 seconds means the program is still waiting at its window. It is
    // then killed, because nothing in the test closes it.
    EXPECT_FALSE(p.waitForFinished(1500));
    EXPECT_EQ(p.state(), QProcess::Running);
    p.kill();
    p.waitForFinished();
}
