// One file's repair job: the job folder, the two outside programs and the
// clean-up of what they leave.
#include "platform/core/files.h"
#include "run/RepairTools.h"
#include "support/files.h"
#include "support/sample_jpeg.h"
#include "support/stub_programs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies the list into a QStringList in head-to-tail order so the tests can compare it with Qt
// containers; the list is only read, though it is taken by non-const reference.
QStringList ToQt(CList<CString>& list)
{
    QStringList result;
    POSITION pos = list.GetHeadPosition();
    while (pos)
        result << list.GetNext(pos).q();
    return result;
}

// Each test gets a fresh temporary folder with in, out and tmp inside it. TMPDIR points at tmp for
// the whole test so that ffmpeg's private folders can be checked from here. TearDown clears TMPDIR
// and both global overrides, because some tests set them and the tests share one process.
class RepairJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(P("in")));
        ASSERT_TRUE(QDir().mkpath(P("out")));
        // ffmpeg's private folders are made here, where the test sees them.
        ASSERT_TRUE(QDir().mkpath(P("tmp")));
        // The last argument of 1 replaces any TMPDIR the test run inherited, so no private folder
        // can land outside the test's own tmp.
        ASSERT_EQ(::setenv("TMPDIR", P("tmp").toLocal8Bit().constData(), 1), 0);
    }
    void TearDown() override
    {
        ::unsetenv("TMPDIR");
        // Refusals and the module folder override are global settings; without this reset, one
        // test's refused links or limited room would still apply to every test run after it.
        AfxSetFileSystemRefusals({});
        AfxSetModuleFolderOverride(CString());
    }
    // The name may hold sub-folders, as in "in/b.jpg", because it is joined to the temporary
    // folder's path as plain text.
    QString P(const QString& name) const { return m_dir.path() + "/" + name; }
    // ffmpeg's private folders still there.
    QStringList PrivateFolders() const { return EntriesOf(P("tmp")).filter(QRegularExpression("^\\.private-")); }

    // A job folder as the job makes it, closing separator included.
    QString MakeJobFolder(const QString& name)
    {
        // Tests build file paths by plain concatenation, as in job + "a.jpg", so the closing
        // separator must be part of the returned folder.
        const QString folder = P("out/Rec_" + name + "/");
        EXPECT_TRUE(QDir().mkpath(folder));
        return folder;
    }

    // Removed with everything in it when the fixture is destroyed, so no test sees another test's
    // files.
    QTemporaryDir m_dir;
};

}  // namespace

// The cases show that only '/' counts as a separator: a backslash path comes back whole, a path
// ending in '/' gives an empty name, and an empty path stays empty.
TEST(GetFileNameFromPathTest, TakesTheTextAfterTheLastSeparator)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
    };
    const Case cases[] = {
        {L"/a/b.jpg", L"b.jpg"},
        {L"/a/Photo.JPG", L"Photo.JPG"},
        {L"b.jpg", L"b.jpg"},
        {L"/a/", L""},
        {L"C:\\a\\b.jpg", L"C:\\a\\b.jpg"},
        {L"/a/x\\y.jpg", L"x\\y.jpg"},
        {L"", L""},
    };
    // The path is added to the failure message so that a failing case can be told apart from the
    // others.
    for (const Case& c : cases)
        EXPECT_EQ(GetFileNameFromPath(c.path), CString(c.name)) << CString(c.path).ToUtf8();
}

// The listing keeps what the list already held at its head and adds only the entries directly
// inside the folder that are not folders. Hidden files and links to files count; a link to a
// folder, the folder itself and anything nested inside it do not.
TEST_F(RepairJobTest, ListingAppendsThePlainFilesDirectlyInside)
{
    const QString job = MakeJobFolder("b.jpg");
    WriteFile(job + "a.jpg", "1");
    WriteFile(job + ".hidden", "2");
    WriteFile(job + "big", QByteArray(2000, 'x'));
    ASSERT_TRUE(QDir().mkpath(job + "sub"));
    WriteFile(job + "sub/inner", "3");
    ASSERT_EQ(::symlink((job + "sub").toLocal8Bit().constData(), (job + "sublink").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink((job + "a.jpg").toLocal8Bit().constData(), (job + "filelink").toLocal8Bit().constData()), 0);

    // filelink is listed under its own path, not its target's path; sublink is left out because it
    // leads to a folder.
    const QSet<QString> expected = {job + "a.jpg", job + ".hidden", job + "big", job + "filelink"};
    // job.chopped(1) drops the closing separator, so the same listing must come out with or
    // without it.
    for (const QString& folder : {job, job.chopped(1)}) {
        CList<CString> files;
        files.AddTail(CString(L"/already/there"));
        ListFilesInFolder(CString(folder), files);
        QStringList listed = ToQt(files);
        ASSERT_FALSE(listed.isEmpty());
        EXPECT_EQ(listed.takeFirst(), "/already/there");
        // A set comparison ignores order; the size check below catches duplicates that the set
        // would hide.
        EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), expected) << folder.toStdString();
        EXPECT_EQ(listed.size(), expected.size());
    }

    CList<CString> files;
    // A folder that does not exist adds nothing and does not fail.
    ListFilesInFolder(CString(P("missing")), files);
    EXPECT_TRUE(files.IsEmpty());
}

TEST_F(RepairJobTest, CleanUpDeletesOnlySmallPlainFilesDirectlyInTheJobFolder)
{
    // With no programs present, RunRepairTools has nothing to run, so only the clean-up acts on
    // the job folder.
    StubProgramFolder stubs;  // holds no programs
    const QString job = MakeJobFolder("b.jpg");
    WriteFile(P("in/b.jpg"), QByteArray(100, 'j'));
    WriteFile(P("elsewhere.jpg"), QByteArray(10, 't'));
    WriteFile(P("elsewhere-big.jpg"), QByteArray(800, 'T'));

    struct Case {
        QString name;
        int size;
        bool stays;
    };
    // The line falls at 500 bytes: files of 499 and 0 bytes go, files of 500 and 501 bytes stay.
    // Hidden files follow the same rule, and names with blanks, quotes or a star are removed by
    // their exact name.
    const Case cases[] = {
        {"499", 499, false},
        {"empty", 0, false},
        {"500", 500, true},
        {"501", 501, true},
        {".hidden-small", 10, false},
        {".hidden-big", 800, true},
        {"with blank and \"quote\"", 10, false},
        {"star*", 10, false},
    };
    for (const Case& c : cases)
        WriteFile(job + c.name, QByteArray(c.size, 'x'));
    // A small file without write permission is expected to survive, although a plain unlink in a
    // writable folder would remove it.
    WriteFile(job + "locked", QByteArray(10, 'x'));
    ASSERT_TRUE(QFile::setPermissions(job + "locked", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // The tiny files in sub and sub/deeper stay, so the clean-up does not descend into folders.
    ASSERT_TRUE(QDir().mkpath(job + "sub/deeper"));
    WriteFile(job + "sub/tiny", "1");
    WriteFile(job + "sub/deeper/tiny", "1");
    // This link is itself tiny and is removed; the file it points at keeps its 10 bytes, as
    // checked further down.
    ASSERT_EQ(::symlink(P("elsewhere.jpg").toLocal8Bit().constData(), (job + "link").toLocal8Bit().constData()), 0);
    // A link is judged by its own size, whatever it points at.
    ASSERT_EQ(::symlink(P("elsewhere-big.jpg").toLocal8Bit().constData(), (job + "biglink").toLocal8Bit().constData()), 0);
    // A link to a folder is left in place, unlike the links to files.
    ASSERT_EQ(::symlink((job + "sub").toLocal8Bit().constData(), (job + "folderlink").toLocal8Bit().constData()), 0);

    RunRepairTools(CRepairJob(CString(P("in/b.jpg")), CString(job), nullptr, nullptr));

    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(job + c.name), c.stays) << c.name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(job + "locked"));
    EXPECT_TRUE(QFileInfo(job + "sub/tiny").isFile());
    EXPECT_TRUE(QFileInfo(job + "sub/deeper/tiny").isFile());
    EXPECT_FALSE(QFileInfo(job + "link").isSymLink());
    EXPECT_FALSE(QFileInfo(job + "biglink").isSymLink());
    EXPECT_EQ(ReadAll(P("elsewhere.jpg")), QByteArray(10, 't'));
    EXPECT_EQ(ReadAll(P("elsewhere-big.jpg")), QByteArray(800, 'T'));
    EXPECT_TRUE(QFileInfo(job + "folderlink").isSymLink());
    // The input is 100 bytes, which is under the limit, but it lies outside the job folder and is
    // untouched.
    EXPECT_EQ(ReadAll(P("in/b.jpg")), QByteArray(100, 'j'));
}

TEST_F(RepairJobTest, ProgramsReachEachPathExactlyAndFfmpegSeesNoneOfOurNames)
{
    struct Case {
        QString name;
        QString extension;
    };
    // The names are full of characters that a shell or ffmpeg would treat specially. ffmpeg keeps
    // an extension only when it is plain: ".jpg" and ".TIFF" stay, while "pipe:1", "x.j%dg", "x.j
    // g" and "noextension" get none.
    const Case cases[] = {
        {"b.jpg", ".jpg"},
        {"with blank.jpg", ".jpg"},
        {"quo\"te\".jpg", ".jpg"},
        {"new\nline.jpg", ".jpg"},
        {"-leading-dash.jpg", ".jpg"},
        {"$(touch injected).jpg", ".jpg"},
        {"semi;colon&amp|pipe.jpg", ".jpg"},
        {"back\\slash.jpg", ".jpg"},
        {"'single'.jpg", ".jpg"},
        {"a*.jpg", ".jpg"},
        {"IMG_%d.jpg", ".jpg"},
        {"concat:b.jpg|c.jpg", ".jpg"},
        {"pipe:1", ""},
        {"Photo.TIFF", ".TIFF"},
        {"x.j%dg", ""},
        {"x.j g", ""},
        {"noextension", ""},
    };
    for (const Case& c : cases) {
        StubProgramFolder stubs;
        stubs.Write("ffmpeg");
        stubs.Write("ZelmarImageParser");
        const QString input = P("in/" + c.name);
        WriteFile(input, QByteArray(100, 'j'));
        const QString job = MakeJobFolder(c.name);

        // Each case gets fresh, argument-recording programs and its own job folder named after the
        // input.
        RunRepairTools(CRepairJob(CString(input), CString(job), nullptr, nullptr));

        // ffmpeg gets private names that keep a plain extension, in a
        // private folder of its own: they lead to the input and out of the
        // job folder.
        EXPECT_EQ(stubs.Arguments("ffmpeg"),
                  (QStringList{"-i", "/proc/self/fd/4/input" + c.extension, "-vf", "scale=-1:-1", "/proc/self/fd/4/output" + c.extension}))
            << c.name.toStdString();
        // The second argument is expected to resolve to the real input, and the fifth to a path
        // under a ".private-" folder in tmp.
        EXPECT_EQ(stubs.Resolved("ffmpeg").value(1), input) << c.name.toStdString();
        EXPECT_TRUE(stubs.Resolved("ffmpeg").value(4).startsWith(P("tmp/.private-"))) << c.name.toStdString();
        // The parser is given descriptor paths only: descriptor 4 for the input and descriptor 3
        // for the job folder, where it writes "__" plus the name. These paths resolve to the input
        // and to that place in the job folder.
        EXPECT_EQ(stubs.Arguments("ZelmarImageParser"), (QStringList{"/proc/self/fd/4", "/proc/self/fd/3/__" + c.name}))
            << c.name.toStdString();
        EXPECT_EQ(stubs.Resolved("ZelmarImageParser"), (QStringList{input, job + "__" + c.name})) << c.name.toStdString();
        EXPECT_EQ(ReadAll(input), QByteArray(100, 'j'));
        // The recording programs write no picture, so the job folder must be left empty.
        EXPECT_TRUE(EntriesOf(job).isEmpty()) << c.name.toStdString();
        // The private folder is gone once ffmpeg has ended.
        EXPECT_TRUE(PrivateFolders().isEmpty()) << c.name.toStdString();
    }
    // The in folder still holds one entry per case, so no name led to an extra file being made
    // there.
    EXPECT_EQ(EntriesOf(P("in")).size(), std::size(cases));
    // "injected" exists neither in the test folder nor in the working folder, so no name was run
    // as a shell command.
    EXPECT_FALSE(QFileInfo::exists(P("injected")));
    EXPECT_FALSE(QFileInfo::exists("injected"));
}

TEST_F(RepairJobTest, ParserStartsAfterFfmpegHasEndedAndCleanUpFollows)
{
    StubProgramFolder stubs;
    // Both programs append to one log. ffmpeg waits 0.3 s before writing a 600-byte picture to its
    // fifth argument, so a parser started too early would log parser-start before ffmpeg-end.
    const QString log = stubs.FilePath("log");
    // ffmpeg's picture is in the job folder under its name when the parser
    // starts; the parser's small file is still there when it ends, so the
    // clean-up comes last.
    stubs.Write("ffmpeg", QStringLiteral("echo ffmpeg-start >> '%1'; sleep 0.3\n"
                                         "head -c 600 /dev/zero > \"$5\"\n"
                                         "echo ffmpeg-end >> '%1'")
                              .arg(log));
    // ${2%__b.jpg} strips the parser's own file name from its second argument, leaving the job
    // folder reached through descriptor 3. The test then looks there for ffmpeg's picture under
    // "_b.jpg". The 499-byte "$2.small" falls under the clean-up's limit and must be gone by the
    // end.
    stubs.Write("ZelmarImageParser", QStringLiteral("echo parser-start >> '%1'\n"
                                                    "[ -f \"${2%__b.jpg}_b.jpg\" ] && echo output-named >> '%1'\n"
                                                    "head -c 700 /dev/zero > \"$2\"; head -c 499 /dev/zero > \"$2.small\"\n"
                                                    "[ -f \"$2.small\" ] && echo small-seen >> '%1'")
                                         .arg(log));
    WriteFile(P("in/b.jpg"), QByteArray(100, 'j'));
    const QString job = MakeJobFolder("b.jpg");

    RunRepairTools(CRepairJob(CString(P("in/b.jpg")), CString(job), nullptr, nullptr));

    EXPECT_EQ(ReadAll(log), QByteArray("ffmpeg-start\nffmpeg-end\nparser-start\noutput-named\nsmall-seen\n"));
    // Only the parser's 700-byte picture and ffmpeg's 600-byte one remain; the small file went in
    // the clean-up that followed.
    EXPECT_EQ(EntriesOf(job), (QStringList{"__b.jpg", "_b.jpg"}));
}

TEST_F(RepairJobTest, AProgramThatIsMissingOrFailsDoesNotStopTheJob)
{
    struct Case {
        const char* what;
        QString ffmpegBody;
        bool writeFfmpeg;
        bool executable;
    };
    // The four cases are: no ffmpeg file at all, a file without the execute bit, a script that
    // kills itself with SIGSEGV, and a script that exits with 3.
    const Case cases[] = {
        {"missing", QString(), false, true},
        {"not executable", QString(), true, false},
        {"crashes", "kill -SEGV $$", true, true},
        {"exits non-zero", "exit 3", true, true},
    };
    for (const Case& c : cases) {
        StubProgramFolder stubs;
        if (c.writeFfmpeg)
            stubs.Write("ffmpeg", c.ffmpegBody);
        if (!c.executable) {
            // Leaving only owner read and write removes the execute bit, so ffmpeg cannot be
            // started.
            ASSERT_TRUE(QFile::setPermissions(stubs.FilePath("ffmpeg"), QFile::ReadOwner | QFile::WriteOwner));
        }
        stubs.Write("ZelmarImageParser", "head -c 600 /dev/zero > \"$2\"");
        WriteFile(P("in/b.jpg"), QByteArray(100, 'j'));
        // Each case gets its own job folder, such as Rec_b-missing, so the leftovers of one case
        // cannot count for another.
        const QString job = MakeJobFolder(QString("b-%1").arg(c.what));

        RunRepairTools(CRepairJob(CString(P("in/b.jpg")), CString(job), nullptr, nullptr));

        EXPECT_TRUE(stubs.WasRun("ZelmarImageParser")) << c.what;
        // The parser's 600-byte file is the only entry, so a failed ffmpeg leaves no picture
        // behind.
        EXPECT_EQ(EntriesOf(job), QStringList{"__b.jpg"}) << c.what;
    }
}

TEST_F(RepairJobTest, WithBothProgramsMissingNothingIsWritten)
{
    StubProgramFolder stubs;
    WriteFile(P("in/b.jpg"), QByteArray(100, 'j'));
    const QString job = MakeJobFolder("b.jpg");

    RunRepairTools(CRepairJob(CString(P("in/b.jpg")), CString(job), nullptr, nullptr));

    // Neither the job folder nor the programs' folder nor the in folder gains an entry, and the
    // input keeps its bytes.
    EXPECT_TRUE(EntriesOf(job).isEmpty());
    EXPECT_TRUE(EntriesOf(stubs.Path()).isEmpty());
    EXPECT_EQ(EntriesOf(P("in")), QStringList{"b.jpg"});
    EXPECT_EQ(ReadAll(P("in/b.jpg")), QByteArray(100, 'j'));
}

TEST_F(RepairJobTest, AJobFolderThatIsALinkIsNeitherWrittenNorCleaned)
{
    StubProgramFolder stubs;
    stubs.Write("ffmpeg");
    stubs.Write("ZelmarImageParser");
    ASSERT_TRUE(QDir().mkpath(P("elsewhere")));
    WriteFile(P("elsewhere/small.jpg"), "x");
    WriteFile(P("in/b.jpg"), QByteArray(100, 'j'));
    // On Unix QFile::link makes a symbolic link, so the job folder's path leads into elsewhere.
    ASSERT_TRUE(QFile::link(P("elsewhere"), P("out/Rec_b.jpg")));

    RunRepairTools(CRepairJob(CString(P("in/b.jpg")), CString(P("out/Rec_b.jpg/")), nullptr, nullptr));

    EXPECT_FALSE(stubs.WasRun("ffmpeg"));
    EXPECT_FALSE(stubs.WasRun("ZelmarImageParser"));
    // Neither program ran, and the one-byte file behind the link survives a clean-up that would
    // otherwise remove it.
    EXPECT_EQ(EntriesOf(P("elsewhere")), QStringList{"small.jpg"});
}

TEST_F(RepairJobTest, AnInputThatIsNoLongerAPlainFileReachesNoProgram)
{
    StubProgramFolder stubs;
    stubs.Write("ffmpeg", "head -c 600 /dev/zero > \"$5\"");
    stubs.Write("ZelmarImageParser", "head -c 600 /dev/zero > \"$2\"");
    // The three inputs are a FIFO, a folder bearing a picture's name, and a path that does not
    // exist. None of them is a plain file, so neither program may be started.
    ASSERT_EQ(::mkfifo(P("in/fifo.jpg").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(P("in/folder.jpg")));
    for (const QString name : {"fifo.jpg", "folder.jpg", "missing.jpg"}) {
        const QString job = MakeJobFolder(name);
        RunRepairTools(CRepairJob(CString(P("in/" + name)), CString(job), nullptr, nullptr));
        EXPECT_FALSE(stubs.WasRun("ffmpeg")) << name.toStdString();
        EXPECT_FALSE(stubs.WasRun("ZelmarImageParser")) << name.toStdString();
        EXPECT_TRUE(EntriesOf(job).isEmpty()) << name.toStdString();
    }
}

TEST(RepairJobRecordTest, NeverAsksToDeleteItsInput)
{
    // The record keeps both paths exactly as given, closing separator included.
    CRepairJob job(CString(L"/in/b.jpg"), CString(L"/out/Rec_b.jpg/"), nullptr, nullptr);
    EXPECT_EQ(job.m_strInputFile, CString(L"/in/b.jpg"));
    EXPECT_EQ(job.m_strJobFolder, CString(L"/out/Rec_b.jpg/"));
    EXPECT_FALSE(job.m_bDeleteInput);
}

// Run only by the test below, from a copy of this program in a deep folder.
TEST(RepairToolsHelper, DISABLED_StartsFfmpegBesideItself)
{
    // This test runs only in the child process started below; the DISABLED_ prefix keeps it out of
    // a normal run.
    RunProgramAndWait(L"ffmpeg", {L"from-deep-folder"});
}

// A copy of this test program is placed in a folder whose path is over 300 characters long, with
// an ffmpeg script beside it that writes its first argument to a record file. The record can hold
// "from-deep-folder" only if the copy found ffmpeg in its own folder.
TEST(RepairToolsTest, ProgramsAreFoundBesideAnExecutableWithALongPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString segment(100, QLatin1Char('d'));
    const QString deep = dir.path() + "/" + segment + "/" + segment + "/" + segment;
    // Three segments of 100 characters plus the temporary path guarantee the length being tested.
    ASSERT_GT(deep.size(), 300);
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), deep + "/test_repair_job"));
    ASSERT_TRUE(QFile::setPermissions(deep + "/test_repair_job", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString record = deep + "/ffmpeg.args";
    // printf '%s' writes the argument without a newline, so the record can be compared byte for
    // byte.
    WriteFile(deep + "/ffmpeg", QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(record).toUtf8());
    ASSERT_TRUE(QFile::setPermissions(deep + "/ffmpeg", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess process;
    // The gtest flags run only the disabled helper inside the copy.
    process.start(deep + "/test_repair_job",
                  {"--gtest_also_run_disabled_tests", "--gtest_filter=RepairToolsHelper.DISABLED_StartsFfmpegBesideItself"});
    // The child gets up to 60 s; its standard output is shown if its exit code is not 0.
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString();
    EXPECT_EQ(ReadAll(record), QByteArray("from-deep-folder"));
}

TEST_F(RepairJobTest, RealFfmpegReadsAndWritesEachPictureTypeByItsOwnNameOnly)
{
    // The real ffmpeg is taken from the folder named by ZELMAR_OUTPUT_DIR instead of the folder
    // beside this test program.
    AfxSetModuleFolderOverride(CString(QStringLiteral(ZELMAR_OUTPUT_DIR)));
    // Each type with a pattern name beside the file that pattern would read,
    // and with an ordinary name, which behaves as it always did.
    const QStringList types = {"jpg", "png", "bmp", "ppm", "pgm"};
    int n = 0;
    for (const QString& type : types) {
        // "IMG_%d" is an ffmpeg sequence pattern. The pictures saved beside it under IMG_1,
        // IMG_001, IMG_0 and IMG_000 are 40x30, so a result of the input's size shows that ffmpeg
        // read the named file and not a neighbour.
        for (const QString& name : {"IMG_%d." + type, "plain." + type}) {
            SCOPED_TRACE((name).toStdString());
            const QString folder = P("in/" + QString::number(n));
            ASSERT_TRUE(QDir().mkpath(folder));
            // Big and busy enough that no output falls under the clean-up's limit.
            const QSize size(96 + 8 * n, 64 + 4 * n);
            ++n;
            const QImage picture = QImage::fromData(SampleJpeg(size.width(), size.height()));
            ASSERT_TRUE(picture.save(folder + "/" + name, type.toLatin1().constData()));
            QImage neighbour(40, 30, QImage::Format_RGB32);
            neighbour.fill(Qt::red);
            for (const char* other : {"IMG_1.", "IMG_001.", "IMG_0.", "IMG_000."})
                ASSERT_TRUE(neighbour.save(folder + "/" + other + type, type.toLatin1().constData()));
            // Kept so the test can show afterwards that ffmpeg wrote nothing over a neighbour.
            const QByteArray before = ReadAll(folder + "/IMG_1." + type);
            const QString job = MakeJobFolder(name);

            RunRepairTools(CRepairJob(CString(folder + "/" + name), CString(job), nullptr, nullptr));

            QImage result;
            ASSERT_TRUE(result.load(job + "_" + name, type.toLatin1().constData())) << EntriesOf(job).join(",").toStdString();
            EXPECT_EQ(result.size(), size);
            // The pattern ^_[^_] matches ffmpeg's single-underscore output but not the parser's
            // "__" files; exactly one such file, named after the input, must exist.
            EXPECT_EQ(EntriesOf(job).filter(QRegularExpression("^_[^_]")), QStringList{"_" + name});
            EXPECT_EQ(ReadAll(folder + "/IMG_1." + type), before);
        }
    }
    AfxSetModuleFolderOverride(CString());
}

TEST_F(RepairJobTest, AnOutputIsKeptOnlyWhenItsProgramFinishedIt)
{
    // What each stand-in leaves, and whether its output counts: a program
    // that ended in failure, or whose picture could not be written whole,
    // leaves nothing.
    struct Case {
        const char* what;
        QString ffmpeg;
        QString parser;
        std::optional<std::uint64_t> room;
        QStringList kept;
    };
    // ffmpeg writes 9000 bytes and the parser 7000 bytes, both far above the clean-up's 500-byte
    // limit. An output that is missing afterwards was therefore dropped for failing, not for being
    // small.
    const QString write = "head -c 9000 /dev/urandom > \"$5\"";
    const QString parse = "head -c 7000 /dev/urandom > \"$2\"";
    // When the parser fails, its 600-byte ".part" file goes as well as its output, though both are
    // above the limit. With room capped at 4096 bytes, the 9000-byte picture cannot be copied
    // whole, and only the parser's file stays.
    const Case cases[] = {
        {"both finish", write, parse, std::nullopt, {"__b.jpg", "_b.jpg"}},
        {"ffmpeg fails after writing", write + "; exit 1", parse, std::nullopt, {"__b.jpg"}},
        {"ffmpeg is killed after writing", write + "; kill -KILL $$", parse, std::nullopt, {"__b.jpg"}},
        {"the parser fails after writing", write, parse + "; head -c 600 /dev/zero > \"$2.part\"; exit 5", std::nullopt, {"_b.jpg"}},
        {"the disk fills while copying", write, parse, std::uint64_t(4096), {"__b.jpg"}},
        {"both fail", write + "; exit 1", parse + "; exit 5", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        StubProgramFolder stubs;
        stubs.Write("ffmpeg", c.ffmpeg);
        stubs.Write("ZelmarImageParser", c.parser);
        WriteFile(P("in/b.jpg"), QByteArray(100, 'j'));
        const QString job = MakeJobFolder(QString("b-%1").arg(c.what));
        // The second field caps the room available to the run; std::nullopt leaves it unlimited.
        AfxSetFileSystemRefusals({false, c.room});

        RunRepairTools(CRepairJob(CString(P("in/b.jpg")), CString(job), nullptr, nullptr));

        AfxSetFileSystemRefusals({});
        EXPECT_EQ(EntriesOf(job), c.kept) << c.what;
        if (c.kept.contains("_b.jpg")) {
            // 9000 bytes shows that ffmpeg's picture was copied whole into the job folder.
            EXPECT_EQ(QFileInfo(job + "_b.jpg").size(), 9000) << c.what;
        }
        // The private folder is removed even when ffmpeg was killed.
        EXPECT_TRUE(PrivateFolders().isEmpty()) << c.what;
    }
}

TEST_F(RepairJobTest, RealFfmpegRepairsWhereNoLinkCanBeMade)
{
    // Links refused everywhere, as on a card's file system: ffmpeg reads the
    // input by its contents alone, and its picture still lands under its
    // name.
    AfxSetModuleFolderOverride(CString(QStringLiteral(ZELMAR_OUTPUT_DIR)));
    // The first field set to true refuses links; the room is left unlimited.
    AfxSetFileSystemRefusals({true, std::nullopt});

    const QImage sound = QImage::fromData(SampleJpeg(150, 100)).convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(sound.save(P("in/sound.png"), "PNG"));
    const QByteArray jpeg = SampleJpeg(180, 120);
    // Only the first three quarters of the JPEG are kept; for a 1000-byte file that would be 750
    // bytes. The repaired picture is still expected at 180x120.
    WriteFile(P("in/cut.jpg"), jpeg.left(jpeg.size() * 3 / 4));
    const std::pair<QString, QSize> cases[] = {{"sound.png", QSize(150, 100)}, {"cut.jpg", QSize(180, 120)}};
    for (const auto& [name, size] : cases) {
        const QString job = MakeJobFolder(name);
        RunRepairTools(CRepairJob(CString(P("in/" + name)), CString(job), nullptr, nullptr));
        EXPECT_EQ(QImage(job + "_" + name).size(), size) << name.toStdString();
        // Nothing hidden is left behind, in the job folder or outside it.
        for (const QString& entry : EntriesOf(job))
            EXPECT_FALSE(entry.startsWith('.')) << entry.toStdString();
        // No ".private-" folder is left in tmp once each input is done.
        EXPECT_TRUE(PrivateFolders().isEmpty());
    }
    // The input is compared with the picture that was saved, to show that the repair did not
    // change it.
    EXPECT_EQ(QImage(P("in/sound.png")), sound);
}

// The limit counts bytes in the local 8-bit form. A character is never split, and a kept extension
// is taken off the budget first. For example, "abcdef.jpg" with 8 keeps ".jpg" (4 bytes), leaving
// 4 bytes for "abcd".
TEST(FitNameToLengthTest, CutsWholeCharactersAndKeepsTheExtensionWhenAsked)
{
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");  // four bytes, two UTF-16 units
    const QString accent = QString::fromUtf8("\xC3\xA9");          // two bytes
    // Lone surrogates stand for bytes that are not UTF-8, one byte each.
    const QString raw = CString::FromLocal8Bit("\xFF\xFE").q();
    struct Case {
        QString name;
        int max;
        bool keep;
        QString expected;
    };
    // With the smiley, limit 8 leaves 4 bytes for the stem: "ab" uses 2, and the smiley would
    // bring it to 6, so it is dropped. Limit 10 leaves 6 bytes, exactly "ab" plus the smiley. An
    // extension longer than the limit allows is cut like any other text.
    const Case cases[] = {
        {"short.jpg", 255, true, "short.jpg"},
        {"abcdef.jpg", 8, true, "abcd.jpg"},
        {"abcdef.jpg", 8, false, "abcdef.j"},
        {"ab" + smiley + "cd.jpg", 8, true, "ab.jpg"},
        {"ab" + smiley + "cd.jpg", 9, true, "ab.jpg"},
        {"ab" + smiley + "cd.jpg", 10, true, "ab" + smiley + ".jpg"},
        {accent + accent + accent, 5, false, accent + accent},
        {"a" + raw + "b.jpg", 6, true, "a" + raw.left(1) + ".jpg"},
        {"noextension-at-all", 6, true, "noexte"},
        {"x.averyveryverylongextension", 6, true, "x.aver"},
    };
    for (const Case& c : cases) {
        const CString fitted = FitNameToLength(CString(c.name), c.max, c.keep);
        EXPECT_EQ(fitted.q(), c.expected) << c.name.toStdString() << " " << c.max;
        // Whatever the case, the result must fit in max bytes once converted back to the local
        // 8-bit form.
        EXPECT_LE(int(fitted.ToLocal8Bit().size()), c.max);
    }
}
