// The real message boxes and pickers, opened over the real main window and
// progress dialog, answer the keyboard and the right mouse button as Qt makes
// them; the dialogs beneath keep their own keys filtered.
#include "app/TorvaneApp.h"
#include "queue/TorvaneDlg.h"
#include "res/resource.h"
#include "run/DlgProgressNew.h"

#include "support/main_window.h"
#include "support/modal.h"
#include "support/real_prompts.h"
#include "support/repair_stubs.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// What a message box showed and how it ended.
struct BoxSeen {
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool closedByKey = false;
};

// Opens a message box with open and answers it with key through its window.
BoxSeen AnswerBox(const std::function<void()>& open, Qt::Key key)
{
    BoxSeen seen;
    WhenUp when(OpenPrompt<QMessageBox>, [&](QWidget* w) {
        auto* box = static_cast<QMessageBox*>(w);
        seen.text = box->text();
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->standardButton(box->defaultButton());
        Press(box, key);
        seen.closedByKey = !box->isVisible();
        if (box->isVisible()) {
            // The key never reached the box: end it so the test goes on.
            box->done(QMessageBox::Ok);
        }
    });
    open();
    EXPECT_TRUE(when.Done()) << "no message box opened";
    return seen;
}

// The names the picker lists in the folder it shows, once it has read them.
QStringList Listed(QFileDialog* dialog)
{
    QAbstractItemView* view = PickerList(dialog);
    QStringList names;
    if (!view || !view->model())
        return names;
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < view->model()->rowCount(root); ++r)
        names << view->model()->index(r, 0, root).data().toString();
    names.sort();
    return names;
}

// A right click on the picker's list opens its context menu; Esc closes the
// menu and leaves the picker open.
void ExpectContextMenu(QFileDialog* dialog)
{
    QAbstractItemView* view = PickerList(dialog);
    ASSERT_NE(view, nullptr);
    QString firstAction;
    WhenUp menu(OpenMenu, [&](QWidget* w) {
        auto* m = static_cast<QMenu*>(w);
        for (QAction* a : m->actions())
            if (!a->isSeparator()) {
                firstAction = a->text();
                break;
            }
        Press(m, Qt::Key_Escape);
    });
    RightClick(view->viewport());
    EXPECT_TRUE(WaitUntil([&] { return menu.Done(); })) << "no context menu";
    EXPECT_FALSE(firstAction.isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(OpenMenu(), nullptr);
    EXPECT_TRUE(dialog->isVisible()) << "Esc in the menu closed the picker";
}

// Presses Esc in the picker; it must close without a choice.
void ExpectEscCancels(QFileDialog* dialog)
{
    Press(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible()) << "Esc did not cancel the picker";
    if (dialog->isVisible())
        dialog->reject();
}

// Types text into the picker's name field and presses Enter. While Qt's
// completer shows its list, Enter first closes the list, as for a user.
void TypeAndEnter(QFileDialog* dialog, const QString& text)
{
    QLineEdit* edit = PickerNameEdit(dialog);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    Type(dialog, text);

    EXPECT_EQ(edit->text(), text);
    for (int i = 0; i < 3 && dialog->isVisible(); ++i) {
        QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : dialog;
        Press(target, Qt::Key_Return);
        QApplication::processEvents();
    }
    EXPECT_FALSE(dialog->isVisible()) << "Enter did not take the typed name";
    if (dialog->isVisible())
        dialog->reject();
}

// The keys that the dialog itself filters: nothing may happen on them.
void ExpectOwnKeysSwallowed(CDialog* dlg)
{
    // A key that got through is recorded by the seam, not shown.
    PromptSeam& seam = PromptSeam::Instance();
    const bool wasActive = seam.active;
    seam.active = true;
    seam.asked.clear();
    QWidget* targets[] = {dlg->m_hWnd->focusWidget(), dlg->m_hWnd};
    for (QWidget* target : targets) {
        if (!target)
            continue;
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(target, key);
    }
    Press(dlg->m_hWnd, Qt::Key_Return);
    Press(dlg->m_hWnd, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(dlg->m_hWnd->isVisible());
    EXPECT_TRUE(seam.asked.empty()) << "a key pressed a button";
    seam.active = wasActive;
}

class PromptKeysTest : public RepairWorkspaceTest {
protected:
    void SetUp() override
    {
        RepairWorkspaceTest::SetUp();
        theApp.SetProfileNames(CString(L"Zelmar Photo Repair"));
        // Where Qt would keep the pickers' history and last folder.
        qputenv("XDG_CONFIG_HOME", P("config").toLocal8Bit());
    }

    // Runs the application; body sees the main window with files queued.
    void RunApp(ModalScript& script, const QStringList& queue, const std::function<void(CTorvaneDlg*)>& body)
    {
        ::RunApp(script, [&](CTorvaneDlg* dlg) {
            Queue(dlg, queue);
            dlg->UpdateListState();
            body(dlg);
        });
    }

    static int Rows(CTorvaneDlg* dlg) { return dlg->m_wndQueueGrid.GetRowCount(); }

    CTorvaneDlg m_owner;
};

}  // namespace

TEST_F(PromptKeysTest, MessageBoxesOverTheMainWindowTakeEnterAndEsc)
{
    ModalScript script;
    RunApp(script, {In("a.jpg")}, [&](CTorvaneDlg* dlg) {
        ExpectOwnKeysSwallowed(dlg);
        RealPrompts real;
        auto removeSelected = [&] { Button(dlg, IDC_BTN_REMOVE_SELECTED)->click(); };
        auto close = [&] {
            dlg->m_hWnd->close();
            QApplication::processEvents();
        };
        const QString kSelect = "Please select item from the list to remove.";
        const QString kClose = "Do you want to close the software?";

        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            const BoxSeen seen = AnswerBox(removeSelected, key);
            EXPECT_EQ(seen.text, kSelect);
            EXPECT_EQ(seen.buttons, QMessageBox::Ok);
            EXPECT_TRUE(seen.closedByKey) << key;
            EXPECT_EQ(Rows(dlg), 1);
        }

        // Esc answers No: the window stays.
        BoxSeen seen = AnswerBox(close, Qt::Key_Escape);
        EXPECT_EQ(seen.text, kClose);
        EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_TRUE(seen.closedByKey);
        EXPECT_TRUE(dlg->m_hWnd->isVisible());

        // Enter takes the default button, Yes: the program ends.
        seen = AnswerBox(close, Qt::Key_Return);
        EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);
        EXPECT_TRUE(seen.closedByKey);
        EXPECT_FALSE(dlg->m_hWnd->isVisible());
    });
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

TEST_F(PromptKeysTest, TheAddPickerTakesATypedPathOffersEveryFileAndCancelsOnEsc)
{
    const QString photo = In("pick/a.jpg");
    const QString bare = In("pick/RAWDATA");
    In("pick/UP.JPG");  // as cameras name them
    ModalScript script;
    RunApp(script, {}, [&](CTorvaneDlg* dlg) {
        ExpectOwnKeysSwallowed(dlg);
        RealPrompts real;
        auto add = [&] { Button(dlg, IDC_BTN_DROP_ZONE)->click(); };

        // Esc cancels; a right click first shows the picker's menu.
        {
            WhenUp when(OpenPrompt<QFileDialog>, [&](QWidget* w) {
                auto* picker = static_cast<QFileDialog*>(w);
                ExpectContextMenu(picker);
                ExpectEscCancels(picker);
            });
            add();
            EXPECT_TRUE(when.Done());
            EXPECT_EQ(Rows(dlg), 0);
        }

        // A file without a dot shows only under "All Files(*.*)"; a typed
        // path and Enter queue it.
        {
            WhenUp when(OpenPrompt<QFileDialog>, [&](QWidget* w) {
                auto* picker = static_cast<QFileDialog*>(w);
                picker->setDirectory(P("in/pick"));
                const QStringList filters = picker->nameFilters();
                ASSERT_EQ(filters.size(), 2);
                EXPECT_TRUE(WaitUntil([&] { return Listed(picker) == QStringList({"UP.JPG", "a.jpg"}); })) << Listed(picker).join(',').toStdString();
                picker->selectNameFilter(filters[1]);
                EXPECT_TRUE(WaitUntil([&] { return Listed(picker) == QStringList({"RAWDATA", "UP.JPG", "a.jpg"}); }))
                    << Listed(picker).join(',').toStdString();
                TypeAndEnter(picker, bare);
            });
            add();
            EXPECT_TRUE(when.Done());
        }
        ASSERT_EQ(Rows(dlg), 1);
        EXPECT_EQ(dlg->m_wndQueueGrid.GetRow(0)->GetItem(0)->GetLabel().q(), bare);

        // The list view's "Add" button opens the same picker.
        {
            WhenUp when(OpenPrompt<QFileDialog>, [&](QWidget* w) { TypeAndEnter(static_cast<QFileDialog*>(w), photo); });
            Button(dlg, IDC_BTN_ADD)->click();
            EXPECT_TRUE(when.Done());
        }
        ASSERT_EQ(Rows(dlg), 2);
        EXPECT_EQ(dlg->m_wndQueueGrid.GetRow(1)->GetItem(0)->GetLabel().q(), photo);
        ExpectOwnKeysSwallowed(dlg);
    });
    // The pickers left no trace of the folders they showed.
    EXPECT_FALSE(QFileInfo::exists(P("config/QtProject.conf")));
    EXPECT_FALSE(QFileInfo::exists(P("config")));
}

TEST_F(PromptKeysTest, TheOutputPickerStartsAtHomeEveryTime)
{
    const QString chosen = P("out");
    ModalScript script;
    RunApp(script, {In("a.jpg")}, [&](CTorvaneDlg* dlg) {
        RealPrompts real;
        auto repair = [&] { Button(dlg, IDC_BTN_REPAIR_FILES)->click(); };
        QStringList startedIn;

        // The first picking chooses a folder by its typed path; its run ends.
        script.Then(FinishRun());
        {
            WhenUp when(OpenPrompt<QFileDialog>, [&](QWidget* w) {
                auto* picker = static_cast<QFileDialog*>(w);
                startedIn << picker->directory().absolutePath();
                EXPECT_EQ(picker->windowTitle(), QString("Output Location"));
                EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
                TypeAndEnter(picker, chosen);
            });
            repair();
            EXPECT_TRUE(when.Done());
        }
        EXPECT_EQ(dlg->m_strOutputFolder.q(), chosen);
        EXPECT_TRUE(QFileInfo::exists(chosen + "/Rec_a.jpg"));

        // The second starts where the first did, with no history; a right
        // click shows its menu and Esc cancels it: no run follows.
        {
            WhenUp when(OpenPrompt<QFileDialog>, [&](QWidget* w) {
                auto* picker = static_cast<QFileDialog*>(w);
                startedIn << picker->directory().absolutePath();
                EXPECT_FALSE(picker->history().contains(chosen)) << picker->history().join(',').toStdString();
                ExpectContextMenu(picker);
                ExpectEscCancels(picker);
            });
            repair();
            EXPECT_TRUE(when.Done());
        }
        EXPECT_EQ(startedIn, QStringList({QDir::homePath(), QDir::homePath()}));
        EXPECT_EQ(dlg->m_strOutputFolder.q(), chosen);
    });
    EXPECT_EQ(script.DialogsRun(), 2);
}

TEST_F(PromptKeysTest, PromptsOverTheProgressDialogTakeTheirKeys)
{
    m_owner.m_strOutputFolder = CString(P("out"));
    const QStringList files = {In("a.jpg"), In("b.jpg")};
    In("old.csv");
    HoldJob(m_stubs, "a.jpg");
    ModalScript script;
    CDlgProgressNew dlg;
    HandOver(dlg, &m_owner, files);
    script.Then([&](CDialog*) {
        ASSERT_TRUE(WaitUntil([&] { return dlg.m_wndList.GetItemText(0, 2) == CString(L"Processing..."); }));
        ExpectOwnKeysSwallowed(&dlg);
        {
            RealPrompts real;
            auto stop = [&] { Button(&dlg, IDC_BTN_STOP)->click(); };
            auto close = [&] {
                dlg.m_hWnd->close();
                QApplication::processEvents();
            };
            const QString kStop = "Do you want to stop the saving process?";

            // Esc answers No: the run goes on.
            BoxSeen seen = AnswerBox(stop, Qt::Key_Escape);
            EXPECT_EQ(seen.text, kStop);
            EXPECT_TRUE(seen.closedByKey);
            EXPECT_FALSE(dlg.m_bStopRequested);

            // Enter on the wait notice closes it; the dialog stays.
            seen = AnswerBox(close, Qt::Key_Return);
            EXPECT_EQ(seen.text, QString("Please wait while current process finishes"));
            EXPECT_TRUE(seen.closedByKey);
            EXPECT_TRUE(dlg.m_hWnd->isVisible());

            // Enter takes Yes, the default.
            seen = AnswerBox(stop, Qt::Key_Return);
            EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);
            EXPECT_TRUE(seen.closedByKey);
            EXPECT_TRUE(dlg.m_bStopRequested);
        }
        ReleaseJob(m_stubs, "a.jpg");
        ASSERT_TRUE(WaitUntil([&] { return !dlg.m_bRunning; }));
        EXPECT_EQ(dlg.m_wndList.GetItemText(1, 2), CString(L"Cancelled"));
        ExpectOwnKeysSwallowed(&dlg);

        RealPrompts real;
        auto save = [&] { Button(&dlg, IDC_BTN_SAVE_REPORT)->click(); };
        // Esc cancels the save picker, after its menu came and went.
        {
            WhenUp when(OpenPrompt<QFileDialog>, [&](QWidget* w) {
                auto* picker = static_cast<QFileDialog*>(w);
                EXPECT_EQ(picker->acceptMode(), QFileDialog::AcceptSave);
                ExpectContextMenu(picker);
                ExpectEscCancels(picker);
            });
            save();
            EXPECT_TRUE(when.Done());
        }
        EXPECT_EQ(QDir(P("")).entryList({"*.csv"}, QDir::Files), QStringList());

        // A typed name and Enter save the report; every file shows under
        // "All Files (*.*)".
        {
            WhenUp when(OpenPrompt<QFileDialog>, [&](QWidget* w) {
                auto* picker = static_cast<QFileDialog*>(w);
                picker->setDirectory(P("in"));
                EXPECT_TRUE(WaitUntil([&] { return Listed(picker) == QStringList{"old.csv"}; }));
                picker->selectNameFilter(picker->nameFilters().value(1));
                EXPECT_TRUE(WaitUntil([&] { return Listed(picker) == QStringList({"a.jpg", "b.jpg", "old.csv"}); }))
                    << Listed(picker).join(',').toStdString();
                TypeAndEnter(picker, P("report.csv"));
            });
            save();
            EXPECT_TRUE(when.Done());
        }
        EXPECT_TRUE(QFileInfo(P("report.csv")).size() > 0);
        ExpectOwnKeysSwallowed(&dlg);
        Button(&dlg, IDC_BTN_STOP)->click();
    });
    dlg.DoModal();
}
