// "Repair Files" in the main window: the queue handed to a repair run, the
// output folder and its write test, and a whole run with the real FFmpeg.
#include "app/TorvaneApp.h"
#include "queue/TorvaneDlg.h"
#include "res/resource.h"
#include "run/DlgProgressNew.h"
#include "run/RepairHandOver.h"
#include "run/RowStatus.h"

#include "support/files.h"
#include "support/sample_jpeg.h"
#include "support/main_window.h"
#include "support/modal.h"
#include "support/repair_stubs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Placeholder text for the reference column. The handover must send it over as an empty reference,
// whether it stands alone or sits inside a longer note.
const wchar_t kNoReference[] = L"No reference file needed";
// Reference-column text that, anywhere inside a row's note, makes the window ask about a missing
// reference before it opens the folder picker.
const wchar_t kReferenceNeeded[] = L"A reference file is needed to repair the file ( Click Add and select the reference file)";

// One queue row as the test fills it: the photo path for column 0 and the text for the reference
// column 2.
struct Queued {
    QString path;
    QString reference;
};

// Fixture for pressing "Repair Files" in a running application. Folders, stub programs and the
// prompt records come from RepairWorkspaceTest, and SetUp adds nothing to it.
class RepairHandOverTest : public RepairWorkspaceTest {
protected:
    void SetUp() override
    {
        RepairWorkspaceTest::SetUp();
    }

    // Runs the application; body sees the main window with the queue filled.
    void RunApp(ModalScript& script, const std::vector<Queued>& queue, const std::function<void(CTorvaneDlg*)>& body)
    {
        ::RunApp(script, [&](CTorvaneDlg* dlg) {
            // Each entry becomes a three-column row: path, a fixed type text and the reference
            // text. UpdateListState runs once, after all rows are added and before the body sees
            // the window.
            for (const Queued& q : queue) {
                CBCGPGridRow* row = dlg->m_wndQueueGrid.CreateRow(3);
                row->GetItem(0)->SetValue(_variant_t(CString(q.path)));
                row->GetItem(1)->SetValue(_variant_t(L"JPEG image"));
                row->GetItem(2)->SetValue(_variant_t(CString(q.reference)));
                dlg->m_wndQueueGrid.AddRow(row);
            }
            dlg->UpdateListState();
            body(dlg);
        });
    }

    // The checks run before the click. A failed ASSERT here returns only from this helper, not
    // from the test, so the caller carries on without a press.
    static void PressRepairFiles(CTorvaneDlg* dlg)
    {
        QAbstractButton* button = Button(dlg, IDC_BTN_REPAIR_FILES);
        ASSERT_NE(button, nullptr);
        ASSERT_FALSE(button->isHidden());
        button->click();
    }

    // Flattens every label row by row, three per row. Comparing two results cell for cell shows
    // whether anything in the queue, order included, was changed.
    static QStringList GridTexts(CTorvaneDlg* dlg)
    {
        QStringList texts;
        for (int i = 0; i < dlg->m_wndQueueGrid.GetRowCount(); ++i)
            for (int c = 0; c < 3; ++c)
                texts << dlg->m_wndQueueGrid.GetRow(i)->GetItem(c)->GetLabel().q();
        return texts;
    }
};

}  // namespace

// 38 characters are 32 hex digits, 4 hyphens and 2 braces. The pattern allows only upper-case hex,
// and 100 calls must give 100 distinct strings.
TEST(CreateGuidStringTest, RegistryFormUpperCaseAndFresh)
{
    const QRegularExpression form("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const CString guid = CreateGuidString();
        EXPECT_EQ(guid.GetLength(), 38);
        EXPECT_TRUE(form.match(guid.q()).hasMatch()) << guid.ToUtf8();
        seen.insert(guid.q());
    }
    EXPECT_EQ(seen.size(), 100);
}

// Three rows go to one run. The first and second notes hold the placeholder, alone and inside a
// longer text, and must both arrive empty. The third note is a real path and must arrive
// unchanged.
TEST_F(RepairHandOverTest, HandsTheQueueOverInOrderAndLeavesItUnchanged)
{
    const std::vector<Queued> queue = {
        {In("a.jpg"), QString::fromWCharArray(kNoReference)},
        {In("b.jpg"), "old note: " + QString::fromWCharArray(kNoReference) + " (kept)"},
        {In("c.jpg"), P("refs/good.jpg")},
    };
    ModalScript script;
    QStringList before, after;
    CString outputFolder;
    RunApp(script, queue, [&](CTorvaneDlg* dlg) {
        before = GridTexts(dlg);
        // The answer is queued before the press, so the folder picker that the press opens takes
        // it instead of cancelling.
        PromptSeam::Instance().folderAnswers.push_back(CString(P("out")));
        // Runs when the progress dialog finishes, while its list still holds one row per queued
        // file.
        script.Then(FinishRun([&](CDlgProgressNew& run) {
            ASSERT_EQ(run.m_wndList.GetItemCount(), 3);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(run.m_wndList.GetItemText(i, 0), CString(queue[size_t(i)].path));
                EXPECT_EQ(run.m_wndList.GetItemText(i, 2), CString(L"Success"));
            }
            // A placeholder note, alone or inside a longer text, goes over empty.
            EXPECT_EQ(run.m_wndList.GetItemText(0, 1), CString());
            EXPECT_EQ(run.m_wndList.GetItemText(1, 1), CString());
            EXPECT_EQ(run.m_wndList.GetItemText(2, 1), CString(P("refs/good.jpg")));
            EXPECT_EQ(run.m_pOwner, dlg);
            // The write test left nothing behind.
            QStringList entries = QDir(P("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            entries.sort();
            EXPECT_EQ(entries, QStringList({"Rec_a.jpg", "Rec_b.jpg", "Rec_c.jpg"}));
        }));
        PressRepairFiles(dlg);
        after = GridTexts(dlg);
        outputFolder = dlg->m_strOutputFolder;
    });
    // One dialog more than the cancel test, which runs no progress dialog.
    EXPECT_EQ(script.DialogsRun(), 2);
    EXPECT_EQ(before, after);
    EXPECT_EQ(outputFolder, CString(P("out")));
    const auto folders = Asked(PromptRecord::Folder);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].text, CString(L"Output Location"));
    EXPECT_TRUE(Asked(PromptRecord::MessageBox).empty());
}

// No folder answer is queued, so the picker cancels. The earlier output folder must stay, and no
// message box or program may follow.
TEST_F(RepairHandOverTest, CancelInTheFolderPickerEndsSilently)
{
    ModalScript script;
    CString outputFolder;
    RunApp(script, {{In("a.jpg"), QString::fromWCharArray(kNoReference)}}, [&](CTorvaneDlg* dlg) {
        dlg->m_strOutputFolder = CString(P("earlier"));
        PressRepairFiles(dlg);
        outputFolder = dlg->m_strOutputFolder;
    });
    EXPECT_EQ(script.DialogsRun(), 1) << "no progress dialog";
    EXPECT_EQ(outputFolder, CString(P("earlier")));
    EXPECT_EQ(Asked(PromptRecord::Folder).size(), 1u);
    EXPECT_TRUE(Asked(PromptRecord::MessageBox).empty());
    EXPECT_FALSE(m_stubs.WasRun("ffmpeg"));
}

// Each folder fails the write test in its own way: it does not exist, it is a plain file, it is
// /proc, or (without root) it is read-only or the root itself. The message must name the whole
// path that was tried.
TEST_F(RepairHandOverTest, AFolderThatRefusesFilesIsNamedWithTheWholeTestPath)
{
    QFile plain(P("plain-file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QStringList folders = {P("missing"), P("plain-file"), "/proc"};
    // Root rights get past permission bits, so for root the read-only folder and "/" would accept
    // the file and are left out.
    if (::geteuid() != 0) {
        // Without root rights a read-only folder and the root refuse too.
        ASSERT_TRUE(QDir().mkpath(P("readonly")));
        QFile::setPermissions(P("readonly"), QFile::ReadOwner | QFile::ExeOwner);
        folders << P("readonly") << "/";
    }
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        ModalScript script;
        CString outputFolder;
        RunApp(script, {{In("a.jpg"), QString::fromWCharArray(kNoReference)}}, [&](CTorvaneDlg* dlg) {
            PromptSeam::Instance().folderAnswers.push_back(CString(folder));
            PressRepairFiles(dlg);
            outputFolder = dlg->m_strOutputFolder;
        });
        EXPECT_EQ(script.DialogsRun(), 1) << "no progress dialog";
        // The rejected folder stays until the next press.
        EXPECT_EQ(outputFolder, CString(folder));
        const auto boxes = Asked(PromptRecord::MessageBox);
        ASSERT_EQ(boxes.size(), 1u);
        // A separator is added only when the folder lacks one. For example, P("missing") gives
        // ".../missing/{GUID}", while "/" gives "/{GUID}" and not "//{GUID}".
        const QString separator = folder.endsWith('/') ? QString() : QString("/");
        const QRegularExpression text("^" + QRegularExpression::escape("Unable to create file at location : " + folder + separator)
                                      + "\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}"
                                      + QRegularExpression::escape("\nPlease select different location.") + "$");
        EXPECT_TRUE(text.match(boxes[0].text.q()).hasMatch()) << boxes[0].text.ToUtf8();
        EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_EQ(boxes[0].caption, CString(L"Zelmar Photo Repair"));
        EXPECT_FALSE(m_stubs.WasRun("ffmpeg"));
    }
    // The read-only folder exists only for a non-root run. It must still be empty after the
    // refused write.
    if (QFileInfo::exists(P("readonly"))) {
        EXPECT_TRUE(QDir(P("readonly")).isEmpty());
    }
}

// Three presses with the same queue and folder. The folder is asked for each time, and the job
// folder names count on from the bare name to (0) and then (1).
TEST_F(RepairHandOverTest, ThreeRunsIntoOneFolderAskEachTimeAndCountOn)
{
    const QString photo = In("b.jpg");
    ModalScript script;
    std::vector<CString> jobFolders;
    RunApp(script, {{photo, QString::fromWCharArray(kNoReference)}}, [&](CTorvaneDlg* dlg) {
        for (int run = 0; run < 3; ++run) {
            PromptSeam::Instance().folderAnswers.push_back(CString(P("out")));
            script.Then(FinishRun([&](CDlgProgressNew& progress) {
                EXPECT_EQ(progress.m_wndList.GetItemText(0, 2), CString(L"Success"));
                jobFolders.push_back(progress.m_wndList.GetItemText(0, 3));
            }));
            PressRepairFiles(dlg);
        }
    });
    ASSERT_EQ(jobFolders.size(), 3u);
    EXPECT_EQ(jobFolders[0], CString(P("out/Rec_b.jpg/")));
    EXPECT_EQ(jobFolders[1], CString(P("out/Rec_b.jpg(0)/")));
    EXPECT_EQ(jobFolders[2], CString(P("out/Rec_b.jpg(1)/")));
    const auto folders = Asked(PromptRecord::Folder);
    ASSERT_EQ(folders.size(), 3u);
    for (const PromptRecord& r : folders)
        EXPECT_EQ(r.text, CString(L"Output Location"));
    // The source photo still has the 100 bytes it started with after three runs.
    EXPECT_EQ(QFileInfo(photo).size(), 100);
}

// The question comes before the folder picker. With IDNO the run ends there and no folder is asked
// for. With IDYES the picker opens and cancels, because no folder answer is queued, so neither
// case gets a progress dialog.
TEST_F(RepairHandOverTest, AMissingReferenceIsAskedAboutFirst)
{
    // The double space and the \r\n pairs are compared exactly.
    const QString question = "You have not selected the Reference file  for some of the files,\r\nIt may cause incomplete recovery.\r\n\r\nDo you want to continue?";
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        ModalScript script;
        RunApp(script,
               {{In("a.jpg"), QString::fromWCharArray(kNoReference)}, {In("b.jpg"), "see: " + QString::fromWCharArray(kReferenceNeeded)}},
               [&](CTorvaneDlg* dlg) {
                   PromptSeam::Instance().messageBoxAnswers.push_back(answer);
                   PressRepairFiles(dlg);  // and cancel the folder picker
               });
        const auto boxes = Asked(PromptRecord::MessageBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text.q(), question);
        EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(Asked(PromptRecord::Folder).size(), answer == IDYES ? 1u : 0u);
        EXPECT_EQ(script.DialogsRun(), 1);
    }
}

// Uses the FFmpeg linked beside the built program. The module-folder override points the repair
// there and is cleared after the run, so later tests are not affected.
TEST_F(RepairHandOverTest, TruncatedJpegsAreRepairedWithTheRealFfmpeg)
{
    const QString ffmpeg = QStringLiteral(ZELMAR_OUTPUT_DIR) + "/ffmpeg";
    ASSERT_TRUE(QFileInfo(ffmpeg).isExecutable()) << "the build puts a link to FFmpeg beside the program";
    AfxSetModuleFolderOverride(CString(QStringLiteral(ZELMAR_OUTPUT_DIR)));

    // Each cut inside the scan data: the end of the picture and its end
    // marker are lost; FFmpeg decodes what is left and fills in the rest.
    struct Case {
        QString name;
        QSize size;
        // Multiplied before the integer division. For example, a 12000-byte file with 8 keeps
        // jpeg.left(8000), and one with 9 keeps 9000.
        int keptTwelfths;  // of the file, from its start
    };
    const Case cases[] = {
        {"holiday photo.jpg", QSize(320, 240), 8},
        {"damaged photo.jpg", QSize(320, 240), 9},
        {"cut.jpg", QSize(200, 150), 8},
    };
    std::vector<Queued> queue;
    std::vector<QByteArray> damaged;
    for (const Case& c : cases) {
        const QByteArray jpeg = SampleJpeg(c.size.width(), c.size.height());
        ASSERT_FALSE(jpeg.isEmpty());
        // The cut bytes are kept for comparison, so the test can show afterwards that the queued
        // file was never written.
        damaged.push_back(jpeg.left(jpeg.size() * c.keptTwelfths / 12));
        queue.push_back({P("in/" + c.name), QString::fromWCharArray(kNoReference)});
        WriteFile(queue.back().path, damaged.back());
    }

    ModalScript script;
    std::vector<CString> status, location;
    RunApp(script, queue, [&](CTorvaneDlg* dlg) {
        PromptSeam::Instance().folderAnswers.push_back(CString(P("out")));
        script.Then(FinishRun([&](CDlgProgressNew& run) {
            for (int i = 0; i < run.m_wndList.GetItemCount(); ++i) {
                status.push_back(run.m_wndList.GetItemText(i, COL_STATUS));
                location.push_back(run.m_wndList.GetItemText(i, COL_LOCATION));
            }
        }));
        PressRepairFiles(dlg);
    });
    AfxSetModuleFolderOverride(CString());

    ASSERT_EQ(status.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(status[i], CString(L"Success"));
        // Names with spaces are used as they are in the job folder.
        EXPECT_EQ(location[i], CString(P("out/Rec_" + c.name + "/")));
        const QString job = location[i].q();
        // The job folder ends with '/', so this is a file named "_" plus the photo name inside the
        // folder, which is what the EntriesOf check looks for.
        const QString repaired = job + "_" + c.name;
        ASSERT_TRUE(EntriesOf(job).contains("_" + c.name)) << EntriesOf(job).join(',').toStdString();
        QImage result;
        ASSERT_TRUE(result.load(repaired));
        // The repaired picture must decode at the full original size, not only the part that was
        // kept.
        EXPECT_EQ(result.size(), c.size);
        // The clean-up left nothing small behind.
        for (const QString& name : EntriesOf(job))
            EXPECT_GE(QFileInfo(job + name).size(), 500) << name.toStdString();
        // The damaged file is as it was.
        EXPECT_EQ(ReadAll(queue[i].path), damaged[i]);
    }
}
