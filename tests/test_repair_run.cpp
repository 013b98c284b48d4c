// The progress dialog and its worker: a queue repaired row by row on the real
// dialog, with stand-in programs.
#include "queue/TorvaneDlg.h"
#include "res/Addresses.h"
#include "res/resource.h"
#include "run/DlgProgressNew.h"

#include "support/modal.h"
#include "support/repair_stubs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <array>

namespace {

using Cells = std::array<CString, 4>;

// Keeps what the list held when the dialog was set up: the worker cannot
// change it before the dialog's first turn of its loop.
class ObservedProgressDlg : public CDlgProgressNew {
public:
    // One entry per row, holding the four cell texts as they stood right after the base class set
    // the dialog up.
    std::vector<Cells> initial;

protected:
    BOOL OnInitDialog() override
    {
        // The base class runs first so that the rows it fills are the ones recorded.
        const BOOL result = CDlgProgressNew::OnInitDialog();
        for (int i = 0; i < m_wndList.GetItemCount(); ++i)
            initial.push_back({m_wndList.GetItemText(i, 0), m_wndList.GetItemText(i, 1), m_wndList.GetItemText(i, 2), m_wndList.GetItemText(i, 3)});
        return result;
    }
};

// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    int shows = 0;
    // It returns false, so every event still reaches the widget; the filter only counts Show
    // events.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

// The message expected when a run ends, with kSupportMail appended. It is compared word for word
// with both m_wndInfo and the IDC_STC_INFO label.
const CString kEndText = CString(L"If output file not opening or no file created then we will try to repair the file manually in our lab.\n"
                                 L"Upload the Corrupted file along with a healthy file created by same device with same resolution)\n"
                                 L" and share the link to ")
                         + kSupportMail;

class RepairRunTest : public RepairWorkspaceTest {
protected:
    void SetUp() override
    {
        RepairWorkspaceTest::SetUp();
        // Job folders are made inside the owner's output folder, so pointing it at out keeps them
        // where OutEntries looks.
        m_owner.m_strOutputFolder = CString(P("out"));
    }

    QStringList OutEntries() const
    {
        // Hidden entries are included and the names sorted, so leftover dot-files would show and
        // the order stays fixed.
        QStringList names = QDir(P("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    // Runs a progress dialog over the files; body sees it once it is up and
    // must leave it closed.
    INT_PTR Run(const QStringList& files, const std::function<void(ObservedProgressDlg&)>& body)
    {
        // The scripted step runs once the dialog is up inside DoModal. The step must close the
        // dialog, or DoModal never returns.
        ModalScript script;
        ObservedProgressDlg dlg;
        HandOver(dlg, &m_owner, files);
        script.Then([&](CDialog* d) {
            EXPECT_EQ(d, &dlg);
            body(dlg);
            // Never leave a dialog whose worker still runs.
            if (dlg.m_bRunning) {
                ADD_FAILURE() << "the body left the run going";
                // Even after the failure is recorded, the test waits up to 60 s for the worker to
                // stop before the dialog goes out of scope.
                WaitUntil([&] { return !dlg.m_bRunning; }, 60000);
            }
        });
        const INT_PTR result = dlg.DoModal();
        // Copied out, because the dialog is gone once Run returns.
        m_initial = dlg.initial;
        return result;
    }

    // Column 0 holds the photo and column 1 the reference. Column 2 holds the status and column 3
    // the job folder of a file that succeeded.
    static CString Cell(CDlgProgressNew& dlg, int row, int column) { return dlg.m_wndList.GetItemText(row, column); }
    static QWidget* Item(CDlgProgressNew& dlg, int id) { return AfxFindDlgItem(dlg.m_hWnd, id); }
    static bool WaitForStatus(CDlgProgressNew& dlg, int row, const wchar_t* status)
    {
        // Polls until the status cell holds exactly the given text, up to WaitUntil's default time
        // limit.
        return WaitUntil([&] { return Cell(dlg, row, 2) == CString(status); });
    }
    static bool WaitForEnd(CDlgProgressNew& dlg)
    {
        return WaitUntil([&] { return !dlg.m_bRunning; });
    }

    CTorvaneDlg m_owner;
    std::vector<Cells> m_initial;
};

}  // namespace

TEST_F(RepairRunTest, EachFileIsJudgedByWhatItsJobFolderHolds)
{
    // "big.jpg" is held until ReleaseJob is called. "none.jpg" leaves its job folder empty, and
    // "sub.jpg" leaves only a sub-folder in it.
    const QStringList files = {In("big.jpg"), In("none.jpg"), In("sub.jpg")};
    HoldJob(m_stubs, "big.jpg");
    ShowCounter barShows;
    const INT_PTR result = Run(files, [&](ObservedProgressDlg& dlg) {
        QWidget* bar = Item(dlg, IDC_PROGRESS_RUN);
        // The filter goes in only once the dialog is up, so shows == 0 at the end means the bar
        // never appeared during the run.
        bar->installEventFilter(&barShows);
        ASSERT_TRUE(WaitForStatus(dlg, 0, L"Processing..."));
        // While a job runs.
        EXPECT_TRUE(WaitUntil([&] { return dlg.m_wndInfo.GetWindowText() == CString(L"Analysing file please wait..."); }));
        EXPECT_TRUE(bar->isHidden());
        EXPECT_TRUE(Item(dlg, IDC_BTN_SAVE_REPORT)->isHidden());
        EXPECT_EQ(Button(&dlg, IDC_BTN_STOP)->text(), QString("Stop"));
        // Row 1 is still Pending while row 0 runs, so files are taken one at a time.
        EXPECT_EQ(Cell(dlg, 1, 2), CString(L"Pending"));
        EXPECT_TRUE(dlg.m_bRunning);
        ReleaseJob(m_stubs, "big.jpg");

        ASSERT_TRUE(WaitForEnd(dlg));
        EXPECT_EQ(Cell(dlg, 0, 2), CString(L"Success"));
        // A success names its job folder, closing separator included; a failure leaves the cell
        // empty.
        EXPECT_EQ(Cell(dlg, 0, 3), CString(P("out/Rec_big.jpg/")));
        EXPECT_EQ(Cell(dlg, 1, 2), CString(L"Process failed"));
        EXPECT_EQ(Cell(dlg, 1, 3), CString());
        EXPECT_EQ(Cell(dlg, 2, 2), CString(L"Process failed"));
        EXPECT_EQ(Cell(dlg, 2, 3), CString());
        // The photo and reference columns are as handed over.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Cell(dlg, i, 0), CString(files[i]));
            EXPECT_EQ(Cell(dlg, i, 1), CString());
        }

        EXPECT_EQ(Button(&dlg, IDC_BTN_STOP)->text(), QString("Close"));
        EXPECT_FALSE(Item(dlg, IDC_BTN_SAVE_REPORT)->isHidden());
        EXPECT_EQ(dlg.m_wndInfo.GetWindowText(), kEndText);
        EXPECT_EQ(qobject_cast<QLabel*>(Item(dlg, IDC_STC_INFO))->text(), kEndText.q());
        EXPECT_TRUE(bar->isHidden());
        EXPECT_EQ(barShows.shows, 0);
        // A run that nobody interrupts asks no question.
        EXPECT_TRUE(PromptSeam::Instance().asked.empty());

        // Clicking the button once it reads Close ends DoModal with IDOK.
        Button(&dlg, IDC_BTN_STOP)->click();
    });
    EXPECT_EQ(result, IDOK);

    // Every row started as "Pending", in queue order, with no reference.
    ASSERT_EQ(m_initial.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_initial[i][0], CString(files[i]));
        EXPECT_EQ(m_initial[i][1], CString());
        EXPECT_EQ(m_initial[i][2], CString(L"Pending"));
        EXPECT_EQ(m_initial[i][3], CString());
    }
    // The good file's folder stays with its picture; the empty one is gone;
    // the one with only a sub-folder stays.
    EXPECT_EQ(OutEntries(), QStringList({"Rec_big.jpg", "Rec_sub.jpg"}));
    // The picture left by the held job, 600 bytes, stays in its folder.
    EXPECT_EQ(QFileInfo(P("out/Rec_big.jpg/_big.jpg")).size(), 600);
    EXPECT_TRUE(QFileInfo(P("out/Rec_sub.jpg/sub")).isDir());
    // The damaged files are untouched.
    for (const QString& f : files)
        EXPECT_EQ(QFileInfo(f).size(), 100);
}

TEST_F(RepairRunTest, AnEmptyQueueGoesStraightToTheEnd)
{
    // With no rows, the worker goes straight to the end state, starts no program and makes no
    // folder.
    Run({}, [&](ObservedProgressDlg& dlg) {
        ASSERT_TRUE(WaitForEnd(dlg));
        EXPECT_EQ(dlg.m_wndList.GetItemCount(), 0);
        EXPECT_EQ(Button(&dlg, IDC_BTN_STOP)->text(), QString("Close"));
        EXPECT_FALSE(Item(dlg, IDC_BTN_SAVE_REPORT)->isHidden());
        EXPECT_EQ(dlg.m_wndInfo.GetWindowText(), kEndText);
        EXPECT_FALSE(m_stubs.WasRun("ffmpeg"));
        Button(&dlg, IDC_BTN_STOP)->click();
    });
    EXPECT_TRUE(OutEntries().isEmpty());
}

TEST_F(RepairRunTest, StopAnsweredNoChangesNothing)
{
    const QStringList files = {In("a.jpg"), In("b.jpg"), In("c.jpg")};
    HoldJob(m_stubs, "a.jpg");
    Run(files, [&](ObservedProgressDlg& dlg) {
        ASSERT_TRUE(WaitForStatus(dlg, 0, L"Processing..."));
        // The answer is queued before the click, because the question is asked within the click
        // itself.
        PromptSeam::Instance().messageBoxAnswers.push_back(IDNO);
        Button(&dlg, IDC_BTN_STOP)->click();
        ASSERT_EQ(PromptSeam::Instance().asked.size(), 1u);
        const PromptRecord& asked = PromptSeam::Instance().asked[0];
        EXPECT_EQ(asked.text, CString(L"Do you want to stop the saving process?"));
        EXPECT_EQ(asked.type, MB_YESNO | MB_ICONQUESTION);
        EXPECT_FALSE(dlg.m_bStopRequested);
        // With a No answer, both the dialog's flag and the global g_bStopRequested stay false, and
        // all three files go on to Success.
        EXPECT_FALSE(g_bStopRequested);
        EXPECT_TRUE(dlg.m_hWnd->isVisible());
        ReleaseJob(m_stubs, "a.jpg");

        ASSERT_TRUE(WaitForEnd(dlg));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Cell(dlg, i, 2), CString(L"Success")) << i;
        Button(&dlg, IDC_BTN_STOP)->click();
    });
    EXPECT_EQ(OutEntries(), QStringList({"Rec_a.jpg", "Rec_b.jpg", "Rec_c.jpg"}));
}

TEST_F(RepairRunTest, StopAnsweredYesLetsTheCurrentFileFinishAndCancelsTheRest)
{
    const QStringList names = {"r0.jpg", "r1.jpg", "r2.jpg"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // A fresh output folder and fresh gates for each case.
        m_owner.m_strOutputFolder = CString(P(QString("out%1").arg(k)));
        ASSERT_TRUE(QDir().mkpath(m_owner.m_strOutputFolder.q()));
        for (const QString& name : names) {
            // The wait- and go- gate files of the last case are removed, so only names[k] is held
            // this time.
            QFile::remove(m_stubs.FilePath("wait-" + name));
            QFile::remove(m_stubs.FilePath("go-" + name));
        }
        QStringList files;
        for (const QString& name : names)
            files << In(name);
        HoldJob(m_stubs, names[k]);

        Run(files, [&](ObservedProgressDlg& dlg) {
            ASSERT_TRUE(WaitForStatus(dlg, k, L"Processing..."));
            PromptSeam::Instance().messageBoxAnswers.push_back(IDYES);
            Button(&dlg, IDC_BTN_STOP)->click();
            EXPECT_TRUE(dlg.m_bStopRequested);
            EXPECT_TRUE(g_bStopRequested);
            EXPECT_TRUE(dlg.m_hWnd->isVisible());
            // The button still reads Stop after a Yes, because the held file has not ended.
            EXPECT_EQ(Button(&dlg, IDC_BTN_STOP)->text(), QString("Stop"));
            // The row in progress is not cut short.
            EXPECT_EQ(Cell(dlg, k, 2), CString(L"Processing..."));
            ReleaseJob(m_stubs, names[k]);

            ASSERT_TRUE(WaitForEnd(dlg));
            for (int i = 0; i < 3; ++i) {
                // For k = 1, rows 0 and 1 end as Success with a job folder, while row 2 is
                // Cancelled with an empty column 3 and gets no folder.
                EXPECT_EQ(Cell(dlg, i, 2), CString(i <= k ? L"Success" : L"Cancelled")) << i;
                EXPECT_EQ(Cell(dlg, i, 3).IsEmpty(), i > k) << i;
            }
            EXPECT_EQ(Button(&dlg, IDC_BTN_STOP)->text(), QString("Close"));
            EXPECT_FALSE(Item(dlg, IDC_BTN_SAVE_REPORT)->isHidden());
            EXPECT_EQ(dlg.m_wndInfo.GetWindowText(), kEndText);
            Button(&dlg, IDC_BTN_STOP)->click();
        });
        // Cancelled files get no job folder.
        QStringList expected;
        for (int i = 0; i <= k; ++i)
            expected << "Rec_" + names[i];
        QStringList entries = QDir(m_owner.m_strOutputFolder.q()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        entries.sort();
        EXPECT_EQ(entries, expected);
    }
}

TEST_F(RepairRunTest, ANewRunStartsWithoutTheLastRunsStop)
{
    const QStringList files = {In("a.jpg"), In("b.jpg")};
    HoldJob(m_stubs, "a.jpg");
    Run(files, [&](ObservedProgressDlg& dlg) {
        ASSERT_TRUE(WaitForStatus(dlg, 0, L"Processing..."));
        PromptSeam::Instance().messageBoxAnswers.push_back(IDYES);
        Button(&dlg, IDC_BTN_STOP)->click();
        ReleaseJob(m_stubs, "a.jpg");
        ASSERT_TRUE(WaitForEnd(dlg));
        EXPECT_EQ(Cell(dlg, 1, 2), CString(L"Cancelled"));
        Button(&dlg, IDC_BTN_STOP)->click();
    });
    // The global flag stays set after the first dialog closes; the second run must clear it
    // itself.
    ASSERT_TRUE(g_bStopRequested);
    Run(files, [&](ObservedProgressDlg& dlg) {
        ASSERT_TRUE(WaitForEnd(dlg));
        EXPECT_EQ(Cell(dlg, 0, 2), CString(L"Success"));
        EXPECT_EQ(Cell(dlg, 1, 2), CString(L"Success"));
        EXPECT_FALSE(dlg.m_bStopRequested);
        Button(&dlg, IDC_BTN_STOP)->click();
    });
}

TEST_F(RepairRunTest, TheCloseButtonWaitsForTheRunThenClosesAtOnce)
{
    const QStringList files = {In("a.jpg"), In("b.jpg")};
    HoldJob(m_stubs, "a.jpg");
    const INT_PTR result = Run(files, [&](ObservedProgressDlg& dlg) {
        ASSERT_TRUE(WaitForStatus(dlg, 0, L"Processing..."));
        // Closing during a run only raises the "Please wait" message with MB_OK, and the dialog
        // stays open.
        dlg.m_hWnd->close();
        QApplication::processEvents();
        ASSERT_EQ(PromptSeam::Instance().asked.size(), 1u);
        EXPECT_EQ(PromptSeam::Instance().asked[0].text, CString(L"Please wait while current process finishes"));
        EXPECT_EQ(PromptSeam::Instance().asked[0].type, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_TRUE(dlg.m_hWnd->isVisible());
        // The system menu's Close is refused the same way.
        dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_EQ(PromptSeam::Instance().asked.size(), 2u);
        EXPECT_TRUE(dlg.m_hWnd->isVisible());
        ReleaseJob(m_stubs, "a.jpg");

        ASSERT_TRUE(WaitForEnd(dlg));
        EXPECT_EQ(Cell(dlg, 0, 2), CString(L"Success"));
        EXPECT_EQ(Cell(dlg, 1, 2), CString(L"Success"));
        dlg.m_hWnd->close();
        QApplication::processEvents();
        EXPECT_EQ(PromptSeam::Instance().asked.size(), 2u);
        // After the close, m_hWnd may be null, so it is tested before isVisible is called.
        EXPECT_FALSE(dlg.m_hWnd && dlg.m_hWnd->isVisible());
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(RepairRunTest, EnterAndEscDoNothingBeforeAndAfterTheRun)
{
    const QStringList files = {In("a.jpg")};
    HoldJob(m_stubs, "a.jpg");
    auto pressKeys = [](CDlgProgressNew& dlg) {
        // The focus widget can be null; such targets are skipped.
        QWidget* targets[] = {dlg.m_hWnd->focusWidget(), dlg.m_hWnd, AfxFindDlgItem(dlg.m_hWnd, IDC_BTN_STOP)};
        for (QWidget* target : targets) {
            if (!target)
                continue;
            // Return, Enter and Escape are sent to each target; none of them may close the dialog
            // or set off the Stop question.
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
                QTest::keyClick(target, key);
        }
        QApplication::processEvents();
    };
    Run(files, [&](ObservedProgressDlg& dlg) {
        ASSERT_TRUE(WaitForStatus(dlg, 0, L"Processing..."));
        pressKeys(dlg);
        EXPECT_TRUE(dlg.m_hWnd->isVisible());
        EXPECT_TRUE(PromptSeam::Instance().asked.empty()) << "Stop was not pressed";
        ReleaseJob(m_stubs, "a.jpg");

        ASSERT_TRUE(WaitForEnd(dlg));
        Button(&dlg, IDC_BTN_STOP)->setFocus();
        pressKeys(dlg);
        EXPECT_TRUE(dlg.m_hWnd->isVisible());
        EXPECT_TRUE(PromptSeam::Instance().asked.empty());

        // Messages with either parameter go, whatever their code.
        MSG mouse{dlg.m_hWnd, WM_MOUSEMOVE, 13, 0};
        MSG keyUp{dlg.m_hWnd, WM_KEYUP, 27, 0};
        MSG plain{dlg.m_hWnd, WM_KEYDOWN, 'A', 0};
        // The messages carrying 13 and 27 in wParam are swallowed whatever their message code,
        // while a key-down for 'A' is passed on.
        EXPECT_TRUE(dlg.PreTranslateMessage(&mouse));
        EXPECT_TRUE(dlg.PreTranslateMessage(&keyUp));
        EXPECT_FALSE(dlg.PreTranslateMessage(&plain));
        Button(&dlg, IDC_BTN_STOP)->click();
    });
}

TEST_F(RepairRunTest, TheSameNameFromTwoFoldersGetsItsOwnJobFolder)
{
    struct Case {
        QString first;
        QString firstStatus;
        QStringList folders;
    };
    // When the first b.jpg succeeds, the second gets "Rec_b.jpg(0)". When it fails, its empty
    // folder is removed first, so the second reuses "Rec_b.jpg".
    const Case cases[] = {
        {"a/b.jpg", "Success", {"Rec_b.jpg", "Rec_b.jpg(0)"}},
        // The first one's empty folder is gone, so the name is free again.
        {"fail/b.jpg", "Process failed", {"Rec_b.jpg"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        // n++ gives twice0 and then twice1, one output folder per case.
        const QString out = P(QString("twice%1").arg(n++));
        ASSERT_TRUE(QDir().mkpath(out));
        m_owner.m_strOutputFolder = CString(out);
        Run({In(c.first), In("c/b.jpg")}, [&](ObservedProgressDlg& dlg) {
            ASSERT_TRUE(WaitForEnd(dlg));
            EXPECT_EQ(Cell(dlg, 0, 2), CString(c.firstStatus));
            EXPECT_EQ(Cell(dlg, 1, 2), CString(L"Success"));
            // Column 3 names the second file's folder, which is the last one in the expected list,
            // with a closing separator.
            EXPECT_EQ(Cell(dlg, 1, 3), CString(out + "/" + c.folders.last() + "/"));
            Button(&dlg, IDC_BTN_STOP)->click();
        });
        QStringList entries = QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        entries.sort();
        EXPECT_EQ(entries, c.folders);
    }
}

TEST_F(RepairRunTest, CollectFolderFilesListsOnlyThePlainFilesDirectlyInside)
{
    const QString folder = P("out/Rec_x.jpg/");
    ASSERT_TRUE(QDir().mkpath(folder + "sub"));
    for (const char* name : {"one.jpg", ".hidden", "sub/deep.jpg"}) {
        // Opening a file WriteOnly creates it empty; it is closed when file goes out of scope at
        // the end of each pass.
        QFile file(folder + QString(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(folder + "sub", folder + "link-to-sub"));
    CList<CString> files;
    files.AddTail(CString(L"kept"));
    CDlgProgressNew::CollectFolderFiles(CString(folder), files);
    QStringList got;
    POSITION pos = files.GetHeadPosition();
    while (pos)
        got << files.GetNext(pos).q();
    // The three entries are "kept" followed by the two files found; the file in sub and the link
    // to sub are left out.
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0], QString("kept"));
    got.removeFirst();
    got.sort();
    EXPECT_EQ(got, QStringList({folder + ".hidden", folder + "one.jpg"}));

    CList<CString> none;
    // A folder that does not exist adds nothing.
    CDlgProgressNew::CollectFolderFiles(CString(P("out/missing/")), none);
    EXPECT_TRUE(none.IsEmpty());

    // A link at the folder's name leads nowhere, with or without a closing
    // separator.
    ASSERT_TRUE(QFile::link(folder, P("out/Rec_link.jpg")));
    // A folder reached through a link gives nothing, with or without the closing separator.
    for (const QString& link : {P("out/Rec_link.jpg"), P("out/Rec_link.jpg/")}) {
        CList<CString> throughLink;
        CDlgProgressNew::CollectFolderFiles(CString(link), throughLink);
        EXPECT_TRUE(throughLink.IsEmpty()) << link.toStdString();
    }
}

TEST_F(RepairRunTest, AJobFolderSwappedForALinkFailsAndTheLinkStays)
{
    // The stand-in moves the job folder away and leaves a link to a folder
    // outside, whose small files must survive.
    ASSERT_TRUE(QDir().mkpath(P("elsewhere")));
    QFile small(P("elsewhere/small.jpg"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.close();
    // The script resolves descriptor 3 to the job folder's path and moves that folder to ".moved".
    // It puts a link to elsewhere at the old name and only then writes its 600-byte output through
    // descriptor 3.
    m_stubs.Write("ZelmarImageParser", QStringLiteral("job=$(readlink -f /proc/self/fd/3); mv \"$job\" \"$job.moved\"; ln -s '%1' \"$job\"\n"
                                                      "head -c 600 /dev/zero > \"$2\"")
                                           .arg(P("elsewhere")));
    Run({In("a.jpg")}, [&](ObservedProgressDlg& dlg) {
        ASSERT_TRUE(WaitForEnd(dlg));
        // The swapped folder counts as a failure, with no job folder named in column 3.
        EXPECT_EQ(Cell(dlg, 0, 2), CString(L"Process failed"));
        EXPECT_EQ(Cell(dlg, 0, 3), CString());
        Button(&dlg, IDC_BTN_STOP)->click();
    });
    // The link is left where it is, and the empty small.jpg behind it survives a clean-up that
    // would remove it if the clean-up followed the link.
    EXPECT_TRUE(QFileInfo(P("out/Rec_a.jpg")).isSymLink());
    EXPECT_EQ(QDir(P("elsewhere")).entryList(QDir::Files), QStringList{"small.jpg"});
    // What the program wrote went into the folder made for the job.
    EXPECT_EQ(QFileInfo(P("out/Rec_a.jpg.moved/__a.jpg")).size(), 600);
}
