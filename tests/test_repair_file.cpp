// The per-file job of the main window: job folder, texts and the programs.
#include "platform/core/files.h"
#include "platform/ui/controls.h"
#include "queue/TorvaneDlg.h"
#include "support/files.h"
#include "support/stub_programs.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class RepairFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(P("out")));
        ASSERT_TRUE(QDir().mkpath(P("a")));
        ASSERT_TRUE(QDir().mkpath(P("c")));
        WriteFile(P("a/b.jpg"), QByteArray(100, 'a'));
        WriteFile(P("c/b.jpg"), QByteArray(100, 'c'));
        WriteFile(P("a/Photo.JPG"), QByteArray(100, 'p'));
        m_stubs.Write("ffmpeg");
        m_stubs.Write("ZelmarImageParser");

        m_label = new QLabel(&m_parent);
        m_bar = new QProgressBar(&m_parent);
        m_bar->setRange(0, 100);
        m_bar->setValue(40);
        m_info.Attach(m_label);
        m_progress.Attach(m_bar);
        m_dlg.m_strOutputFolder = CString(P("out"));
    }

    QString P(const QString& name) const { return m_dir.path() + "/" + name; }

    QString Repair(const QString& photo, const QString& reference = QString())
    {
        CString jobFolder;
        m_dlg.RepairFile(CString(reference), CString(photo), &m_info, &m_progress, jobFolder);
        return jobFolder.q();
    }

    QTemporaryDir m_dir;
    StubProgramFolder m_stubs;
    QWidget m_parent;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    CStatic m_info;
    CProgressCtrl m_progress;
    CTorvaneDlg m_dlg;
};

}  // namespace

TEST_F(RepairFileTest, ChoosesCreatesAndHandsOverTheJobFolder)
{
    struct Case {
        QString outputFolder;  // relative to the temporary folder
        QStringList existing;  // already in "out": folders end with a separator, the rest are plain files
        QString photo;
        QString expected;  // relative to the temporary folder
    };
    const Case cases[] = {
        {"out", {}, "a/b.jpg", "out/Rec_b.jpg/"},
        {"out", {"Rec_b.jpg/"}, "a/b.jpg", "out/Rec_b.jpg(0)/"},
        {"out", {"Rec_b.jpg/", "Rec_b.jpg(0)/"}, "a/b.jpg", "out/Rec_b.jpg(1)/"},
        {"out", {"Rec_b.jpg/", "Rec_b.jpg(1)/"}, "a/b.jpg", "out/Rec_b.jpg(0)/"},
        {"out", {"Rec_b.jpg"}, "a/b.jpg", "out/Rec_b.jpg(0)/"},  // a plain file is in the way too
        {"out/", {}, "a/b.jpg", "out/Rec_b.jpg/"},
        {"out", {}, "b.jpg", "out/Rec_b.jpg/"},
        {"out", {}, "a/Photo.JPG", "out/Rec_Photo.JPG/"},
        {"out", {"Rec_photo.jpg/"}, "a/Photo.JPG", "out/Rec_Photo.JPG/"},  // letter case counts
        {"out/new/deeper", {}, "a/b.jpg", "out/new/deeper/Rec_b.jpg/"},
    };
    for (const Case& c : cases) {
        QDir(P("out")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(P("out")));
        for (const QString& entry : c.existing) {
            if (entry.endsWith('/'))
                ASSERT_TRUE(QDir().mkpath(P("out/" + entry)));
            else
                WriteFile(P("out/" + entry), "x");
        }
        m_dlg.m_strOutputFolder = CString(P(c.outputFolder));
        // "b.jpg" alone is a path without any folder; the programs get it as it is.
        const QString photo = c.photo.contains('/') ? P(c.photo) : c.photo;

        m_stubs.Forget("ffmpeg");
        m_stubs.Forget("ZelmarImageParser");

        const QString job = Repair(photo);

        EXPECT_EQ(job, P(c.expected)) << c.photo.toStdString();
        EXPECT_TRUE(QFileInfo(job).isDir()) << job.toStdString();
        // Only the job's own folder (or the first level of the way to it) is new.
        EXPECT_EQ(EntriesOf(P("out")).size(), c.existing.size() + 1) << c.photo.toStdString();
        const QString name = QFileInfo(c.photo).fileName();
        if (!QFileInfo(photo).isFile()) {
            // Nothing is handed to the programs but a file that is there.
            EXPECT_FALSE(m_stubs.WasRun("ffmpeg"));
            EXPECT_FALSE(m_stubs.WasRun("ZelmarImageParser"));
        } else {
            const QString extension = "." + QFileInfo(name).suffix();
            EXPECT_EQ(m_stubs.Arguments("ffmpeg"),
                      (QStringList{"-i", "/proc/self/fd/4/input" + extension, "-vf", "scale=-1:-1", "/proc/self/fd/4/output" + extension}));
            EXPECT_EQ(m_stubs.Resolved("ffmpeg").value(1), photo);
            EXPECT_EQ(m_stubs.Arguments("ZelmarImageParser"), (QStringList{"/proc/self/fd/4", "/proc/self/fd/3/__" + name}));
            EXPECT_EQ(m_stubs.Resolved("ZelmarImageParser"), (QStringList{photo, job + "__" + name}));
        }
        EXPECT_EQ(m_dlg.m_strOutputFolder.q(), P(c.outputFolder));  // the member is left alone
    }
}

TEST_F(RepairFileTest, OutputFolderInTheRootGetsOneSeparator)
{
    // Not made for real: the hook answers for every level.
    QStringList calls;
    AfxSetCreateDirectoryHook([&](const CString& path) -> std::optional<BOOL> {
        calls << path.q();
        return FALSE;
    });
    const QString name = QFileInfo(m_dir.path()).fileName() + ".jpg";
    WriteFile(P("a/" + name), "x");
    m_dlg.m_strOutputFolder = CString(L"/");

    const QString job = Repair(P("a/" + name));
    AfxSetCreateDirectoryHook({});

    EXPECT_EQ(job, "/Rec_" + name + "/");
    EXPECT_EQ(calls, (QStringList{"/", "/Rec_" + name, "/Rec_" + name + "/"}));
    // No folder of its own, so nothing for the programs to work in.
    EXPECT_FALSE(m_stubs.WasRun("ffmpeg"));
}

TEST_F(RepairFileTest, SameNameFromAnotherFolderGetsTheNextJobFolder)
{
    const QString first = Repair(P("a/b.jpg"));
    WriteFile(first + "_b.jpg", QByteArray(600, 'x'));  // kept as a success
    const QString second = Repair(P("c/b.jpg"));
    EXPECT_EQ(first, P("out/Rec_b.jpg/"));
    EXPECT_EQ(second, P("out/Rec_b.jpg(0)/"));

    // A failed file's empty folder is removed by the worker, freeing the name.
    ASSERT_TRUE(RemoveDirectoryW(CString(second)));
    EXPECT_EQ(Repair(P("c/b.jpg")), P("out/Rec_b.jpg(0)/"));
    EXPECT_EQ(Repair(P("a/b.jpg")), P("out/Rec_b.jpg(1)/"));
}

TEST_F(RepairFileTest, ReferenceTextChangesNothing)
{
    const QString withoutReference = Repair(P("a/b.jpg"));
    const QStringList ffmpegArguments = m_stubs.Arguments("ffmpeg");
    ASSERT_TRUE(RemoveDirectoryW(CString(withoutReference)));

    for (const QString& reference : {QString("No reference file needed"), P("c/b.jpg"), QString("\"; rm -rf /")}) {
        EXPECT_EQ(Repair(P("a/b.jpg"), reference), withoutReference);
        EXPECT_EQ(m_stubs.Arguments("ffmpeg"), ffmpegArguments);
        ASSERT_TRUE(RemoveDirectoryW(CString(withoutReference)));
    }
}

TEST_F(RepairFileTest, JobFolderIsReportedEvenWhenItCannotBeMade)
{
    WriteFile(P("blocked"), "a plain file where the output folder should be");
    m_dlg.m_strOutputFolder = CString(P("blocked"));

    const QString job = Repair(P("a/b.jpg"));

    EXPECT_EQ(job, P("blocked/Rec_b.jpg/"));
    EXPECT_FALSE(QFileInfo::exists(job));
    EXPECT_FALSE(m_stubs.WasRun("ffmpeg"));
    EXPECT_FALSE(m_stubs.WasRun("ZelmarImageParser"));
    EXPECT_TRUE(QFileInfo(P("blocked")).isFile());
}

TEST_F(RepairFileTest, ANameTakenBetweenTheChoiceAndTheCreationIsPassedOver)
{
    // Something puts a link to a folder outside at each chosen name just
    // before the job makes it, twice.
    ASSERT_TRUE(QDir().mkpath(P("elsewhere")));
    WriteFile(P("elsewhere/small"), "x");
    int taken = 0;
    AfxSetCreateDirectoryHook([&](const CString& path) -> std::optional<BOOL> {
        if (taken < 2 && path.q().startsWith(P("out/Rec_b.jpg")) && !path.q().endsWith('/')) {
            ++taken;
            EXPECT_TRUE(QFile::link(P("elsewhere"), path.q()));
        }
        return std::nullopt;
    });
    m_stubs.Write("ffmpeg", "head -c 10 /dev/zero > \"$5\"");

    const QString job = Repair(P("a/b.jpg"));
    AfxSetCreateDirectoryHook({});

    EXPECT_EQ(taken, 2);
    EXPECT_EQ(job, P("out/Rec_b.jpg(1)/"));
    EXPECT_TRUE(QFileInfo(job).isDir());
    EXPECT_FALSE(QFileInfo(job).isSymLink());
    EXPECT_EQ(m_stubs.Resolved("ZelmarImageParser").value(1), job + "__b.jpg");
    EXPECT_EQ(EntriesOf(P("elsewhere")), QStringList{"small"});
    EXPECT_TRUE(QFileInfo(P("out/Rec_b.jpg")).isSymLink());
    EXPECT_TRUE(QFileInfo(P("out/Rec_b.jpg(0)")).isSymLink());
}

TEST_F(RepairFileTest, ShowsTheAnalysingTextWhileTheProgramsRun)
{
    // As in a run: the job on a worker thread, the window on this one.
    const QString go = m_stubs.FilePath("go");
    // It holds the job until told, or for a few minutes should the test fail.
    m_stubs.Write("ffmpeg", QStringLiteral("i=0; while [ ! -f '%1' ] && [ $i -lt 6000 ]; do sleep 0.05; i=$((i+1)); done").arg(go));
    m_label->setText("Processing earlier file");

    std::atomic<bool> done = false;
    CString jobFolder;
    std::thread worker([&] {
        m_dlg.RepairFile(CString(), CString(P("a/b.jpg")), &m_info, &m_progress, jobFolder);
        done = true;
    });

    // The texts land about a frame after the worker set them, so the program
    // may well start first.
    EXPECT_TRUE(WaitUntil([&] { return m_stubs.WasRun("ffmpeg"); }));
    EXPECT_TRUE(WaitUntil([&] { return m_label->text() == "Analysing file please wait..." && m_bar->value() == 0; }))
        << m_label->text().toStdString() << ", " << m_bar->value();
    EXPECT_FALSE(done);

    WriteFile(go, "");
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(jobFolder.q(), P("out/Rec_b.jpg/"));
    EXPECT_EQ(m_label->text(), "Analysing file please wait...");
    EXPECT_TRUE(m_bar->isVisibleTo(&m_parent));
}
