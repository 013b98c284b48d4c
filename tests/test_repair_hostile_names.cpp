// Whole repairs from the main window with names that FFmpeg, the shell or a
// text conversion could take for something else, and with outside programs
// that misbehave: each output comes from its own input, and nothing outside
// the output folder changes.
#include "app/TorvaneApp.h"
#include "queue/TorvaneDlg.h"
#include "res/resource.h"
#include "run/DlgProgressNew.h"

#include "support/main_window.h"
#include "support/modal.h"
#include "support/sample_jpeg.h"
#include "support/stub_programs.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QStandardPaths>

#include <cstring>
#include <dirent.h>
#include <iostream>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names are bytes here: some are not UTF-8, and Qt's own file calls would
// turn those into U+FFFD.
using Bytes = std::string;

// Runs a program to its end; its output when it succeeded. Started the way
// the program starts its own (posix_spawn), which ThreadSanitizer follows.
std::optional<QByteArray> Run(const QString& program, const QStringList& arguments)
{
    char output[] = "/tmp/card-mount-output-XXXXXX";
    const int fd = ::mkstemp(output);
    if (fd < 0)
        return std::nullopt;
    ::unlink(output);
    std::vector<std::string> args{program.toStdString()};
    for (const QString& argument : arguments)
        args.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_adddup2(&actions, fd, 2);
    const char* path = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    char* env[] = {const_cast<char*>(path), nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, args.front().c_str(), &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (error == 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    QByteArray text;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(fd);
    if (error != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

// A card's file system in an image file, mounted through FUSE at a folder;
// why it could not be, when it could not.
class CardMount {
public:
    CardMount(const Bytes& image, const Bytes& at, const QString& kind)
        : m_at(at)
    {
        if (::geteuid() != 0) {
            m_why = "mounting a file system image needs root";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_why = "no /dev/fuse on this machine";
            return;
        }
        const QString img = QString::fromStdString(image);
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::ftruncate(fd, 32 << 20) != 0) {
            m_why = "cannot make the image file";
            if (fd >= 0)
                ::close(fd);
            return;
        }
        ::close(fd);
        if (::mkdir(at.c_str(), 0755) != 0) {
            m_why = "cannot make the mount point";
            return;
        }
        if (kind == "exfat") {
            // exfat-fuse, run as root, insists on a block device.
            if (!Need({"mkfs.exfat", "mount.exfat-fuse", "losetup"}) || !Run("mkfs.exfat", {img}))
                return;
            const std::optional<QByteArray> loop = Run("losetup", {"-f", "--show", img});
            if (!loop) {
                m_why = "no free loop device (losetup -f failed)";
                return;
            }
            m_loop = loop->trimmed();
            if (!Run("mount.exfat-fuse", {QString::fromUtf8(m_loop), QString::fromStdString(at)})) {
                m_why = "mount.exfat-fuse failed";
                return;
            }
        } else {
            if (!Need({"mkfs.vfat", "fusefat"}) || !Run("mkfs.vfat", {img}))
                return;
            if (!Run("fusefat", {"-o", "rw+", img, QString::fromStdString(at)})) {
                m_why = "fusefat failed";
                return;
            }
        }
        m_mounted = true;
    }
    ~CardMount()
    {
        if (m_mounted) {
            // The file system may still be busy for a moment after the run;
            // a busy machine can stretch that moment, and no mount may be
            // left behind, so it is detached in the end.
            int i = 0;
            while (::umount2(m_at.c_str(), 0) != 0 && ++i < 50)
                ::usleep(100000);
            if (i == 50)
                ::umount2(m_at.c_str(), MNT_DETACH);
        }
        if (!m_loop.isEmpty())
            Run("losetup", {"-d", QString::fromUtf8(m_loop)});
    }
    CardMount(const CardMount&) = delete;
    CardMount& operator=(const CardMount&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }

private:
    bool Need(const QStringList& programs)
    {
        for (const QString& program : programs) {
            if (QStandardPaths::findExecutable(program).isEmpty()
                && QStandardPaths::findExecutable(program, {"/usr/sbin", "/sbin"}).isEmpty()) {
                m_why = program.toStdString() + " is not installed (scripts/deps.sh installs it)";
                return false;
            }
        }
        m_why = "making the file system failed";
        return true;
    }

    Bytes m_at;
    bool m_mounted = false;
    QByteArray m_loop;
    std::string m_why;
};

bool WriteBytes(const Bytes& path, const QByteArray& data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::close(fd);
    return ok;
}

QByteArray ReadBytes(const Bytes& path)
{
    QByteArray data;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        data.append(buffer, n);
    ::close(fd);
    return data;
}

// Every entry below a folder, links not followed: a file by its SHA-256, the
// rest by its kind.
void Snapshot(const Bytes& folder, std::map<Bytes, QByteArray>& into)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const Bytes name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const Bytes path = folder + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            into[path] = QCryptographicHash::hash(ReadBytes(path), QCryptographicHash::Sha256).toHex();
        } else if (S_ISDIR(st.st_mode)) {
            into[path] = "folder";
            Snapshot(path, into);
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            into[path] = "link to " + QByteArray(target, n > 0 ? n : 0);
        } else {
            into[path] = "special";
        }
    }
    ::closedir(dir);
}

std::map<Bytes, QByteArray> Snapshot(const std::vector<Bytes>& folders)
{
    std::map<Bytes, QByteArray> all;
    for (const Bytes& folder : folders)
        Snapshot(folder, all);
    return all;
}

// QTemporaryDir cannot name entries that are not UTF-8; this goes by bytes.
void RemoveTree(const Bytes& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        if (DIR* dir = ::opendir(path.c_str())) {
            std::vector<Bytes> names;
            while (const dirent* entry = ::readdir(dir)) {
                const Bytes name = entry->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(dir);
            for (const Bytes& name : names)
                RemoveTree(path + "/" + name);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

// A drop as the desktop sends it: each path's bytes percent-encoded.
void DropOn(QWidget* target, const std::vector<Bytes>& paths)
{
    QByteArray list;
    for (const Bytes& path : paths)
        list += "file://" + QByteArray::fromStdString(path).toPercentEncoding("/") + "\r\n";
    QMimeData data;
    data.setData("text/uri-list", list);
    const QPoint pos = target->rect().center();
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

std::vector<Bytes> QueuedPaths(CTorvaneDlg* dlg)
{
    std::vector<Bytes> paths;
    for (int i = 0; i < dlg->m_wndQueueGrid.GetRowCount(); ++i)
        paths.push_back(dlg->m_wndQueueGrid.GetRow(i)->GetItem(0)->GetLabel().ToLocal8Bit());
    return paths;
}

struct Row {
    Bytes photo;
    CString status;
    Bytes location;
};

class HostileNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path().toStdString();
        for (const char* folder : {"/in", "/out", "/elsewhere"})
            ASSERT_EQ(::mkdir((m_root + folder).c_str(), 0755), 0);
        // Small files that a clean-up through a link would delete.
        ASSERT_TRUE(WriteBytes(m_root + "/elsewhere/small.jpg", QByteArray(10, 's')));
        ASSERT_TRUE(WriteBytes(m_root + "/elsewhere/big.jpg", QByteArray(900, 'b')));
    }
    void TearDown() override
    {
        AfxSetModuleFolderOverride(CString());
        AfxSetCreateDirectoryHook({});
        AfxSetFileSystemRefusals({});
        RemoveTree(m_root);
    }

    // A cut JPEG of its own size in "in".
    Bytes CutJpeg(const Bytes& name, QSize size)
    {
        const QByteArray jpeg = SampleJpeg(size.width(), size.height());
        EXPECT_TRUE(WriteBytes(In(name), jpeg.left(jpeg.size() * 3 / 4)));
        return In(name);
    }

    // The sizes of the pictures among the plain files of a job folder: one
    // for each program that recovered the input.
    static std::vector<QSize> PictureSizes(const Bytes& job)
    {
        std::vector<QSize> sizes;
        std::map<Bytes, QByteArray> entries;
        Snapshot(job, entries);
        for (const auto& entry : entries) {
            const QImage picture = QImage::fromData(ReadBytes(entry.first));
            if (!picture.isNull())
                sizes.push_back(picture.size());
        }
        return sizes;
    }

    // Entries of a folder whose names start with a dot.
    static std::vector<Bytes> HiddenEntries(const Bytes& folder)
    {
        std::vector<Bytes> hidden;
        std::map<Bytes, QByteArray> entries;
        Snapshot(folder, entries);
        for (const auto& entry : entries) {
            if (entry.first.substr(entry.first.rfind('/') + 1).rfind('.', 0) == 0)
                hidden.push_back(entry.first);
        }
        return hidden;
    }

    Bytes In(const Bytes& name) const { return m_root + "/in/" + name; }
    Bytes Out() const { return m_root + "/out"; }

    // Queues the paths by a drop on the empty main window, lets prepare
    // change the disk, answers the folder picker with "out", runs the repair
    // and gives back each row as the progress dialog ended it.
    std::vector<Row> RepairFromTheWindow(const std::vector<Bytes>& drop, const std::function<void()>& prepare = {}, Bytes out = Bytes())
    {
        if (out.empty())
            out = Out();
        std::vector<Row> rows;
        ModalScript script;
        RunApp(script, [&](CTorvaneDlg* dlg) {
            DropOn(dlg->m_btnDropZone.m_hWnd, drop);
            EXPECT_EQ(QueuedPaths(dlg), drop) << "every name is queued with its own bytes";
            if (prepare)
                prepare();
            PromptSeam::Instance().folderAnswers.push_back(CString::FromLocal8Bit(out));
            script.Then([&](CDialog* p) {
                auto* run = dynamic_cast<CDlgProgressNew*>(p);
                ASSERT_NE(run, nullptr);
                ASSERT_TRUE(WaitUntil([&] { return !run->m_bRunning; }, 120000)) << "the run never ended";
                for (int i = 0; i < run->m_wndList.GetItemCount(); ++i)
                    rows.push_back({run->m_wndList.GetItemText(i, 0).ToLocal8Bit(), run->m_wndList.GetItemText(i, 2),
                                    run->m_wndList.GetItemText(i, 3).ToLocal8Bit()});
                Button(run, IDC_BTN_STOP)->click();
            });
            Button(dlg, IDC_BTN_REPAIR_FILES)->click();
        });
        return rows;
    }

    QTemporaryDir m_dir;
    Bytes m_root;
};

}  // namespace

// The parser's picture of name: "__" before it, ".jpg" after it unless it
// ends in .jpg or .jpeg already.
static Bytes ParserOutput(const Bytes& name)
{
    const QByteArray lower = QByteArray::fromStdString(name).toLower();
    return "__" + name + (lower.endsWith(".jpg") || lower.endsWith(".jpeg") ? "" : ".jpg");
}

TEST_F(HostileNamesTest, RealProgramsRepairEachQueuedFileFromItselfAndTouchNothingElse)
{
    AfxSetModuleFolderOverride(CString(QStringLiteral(ZELMAR_OUTPUT_DIR)));

    struct Case {
        const char* what;
        Bytes folder;     // below "in"
        Bytes name;       // queued
        Bytes neighbour;  // in the same folder, never queued
    };
    const Case cases[] = {
        {"an ordinary name a pattern could reach", "a", "IMG_1.jpg", "IMG_2.jpg"},
        {"%d", "d", "IMG_%d.jpg", "IMG_1.jpg"},
        {"%s", "s", "IMG_%s.jpg", "IMG_s.jpg"},
        {"%%", "pp", "IMG_%%.jpg", "IMG_%.jpg"},
        {"%03d", "03d", "IMG_%03d.jpg", "IMG_001.jpg"},
        {"%d with a pattern extension", "dx", "IMG_%d.%d", "IMG_1.1"},
        {"a trailing blank", "t", "u.jpg ", "u.jpg"},
        {"a leading blank", "l", " v.jpg", "v.jpg"},
        {"bytes that are not UTF-8", "x", "x\xFF\xFE.jpg", "x\xEF\xBF\xBD\xEF\xBF\xBD.jpg"},
        {"a real U+FFFD", "y", "y\xEF\xBF\xBD.jpg", "y\xFF.jpg"},
        {"a protocol prefix", "c", "concat:IMG_1.jpg|IMG_2.jpg", "IMG_2.jpg"},
    };
    std::vector<Bytes> drop;
    std::map<Bytes, QSize> sizes;  // each queued picture has a size of its own
    int n = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(::mkdir(In(c.folder).c_str(), 0755), 0);
        const QSize size(96 + 16 * n, 64 + 8 * n);
        ++n;
        const QByteArray jpeg = SampleJpeg(size.width(), size.height());
        ASSERT_FALSE(jpeg.isEmpty());
        const Bytes photo = In(c.folder + "/" + c.name);
        ASSERT_TRUE(WriteBytes(photo, jpeg.left(jpeg.size() * 3 / 4))) << c.what;
        ASSERT_TRUE(WriteBytes(In(c.folder + "/" + c.neighbour), SampleJpeg(40, 30))) << c.what;
        drop.push_back(photo);
        sizes[photo] = size;
    }
    // Becomes a FIFO after it was queued.
    const Bytes fifo = In("f.jpg");
    ASSERT_TRUE(WriteBytes(fifo, SampleJpeg(50, 50)));
    drop.push_back(fifo);

    std::map<Bytes, QByteArray> before;
    const std::vector<Row> rows = RepairFromTheWindow(drop, [&] {
        ASSERT_EQ(::unlink(fifo.c_str()), 0);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        before = Snapshot({m_root + "/in", m_root + "/elsewhere"});
    });

    ASSERT_EQ(rows.size(), drop.size());
    std::map<Bytes, QByteArray> expectedOut;
    for (size_t i = 0; i + 1 < drop.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rows[i].photo, drop[i]);
        EXPECT_EQ(rows[i].status, CString(L"Success"));
        const Bytes job = Out() + "/Rec_" + c.name + "/";
        EXPECT_EQ(rows[i].location, job);
        // FFmpeg's picture and the parser's, each of this row's own input;
        // the picture is there whenever FFmpeg can tell the type by name.
        const bool ffmpegKnowsTheType = c.name.size() > 4 && c.name.substr(c.name.size() - 4) == ".jpg";
        for (const Bytes& name : {"_" + c.name, ParserOutput(c.name)}) {
            if (name == "_" + c.name && !ffmpegKnowsTheType)
                continue;
            const QImage picture = QImage::fromData(ReadBytes(job + name));
            EXPECT_EQ(picture.size(), sizes[drop[i]]) << name;
        }
    }
    // The FIFO reached no program and held nothing up.
    EXPECT_EQ(rows.back().photo, fifo);
    EXPECT_EQ(rows.back().status, CString(L"Process failed"));
    EXPECT_TRUE(rows.back().location.empty());

    // The output folder holds the job folders with their two pictures and
    // nothing else.
    std::map<Bytes, QByteArray> out;
    Snapshot(Out(), out);
    std::set<Bytes> expected;
    for (size_t i = 0; i + 1 < drop.size(); ++i) {
        const Bytes job = Out() + "/Rec_" + cases[i].name;
        expected.insert({job, job + "/" + ParserOutput(cases[i].name)});
        if (QImage::fromData(ReadBytes(job + "/_" + cases[i].name)).isNull() == false)
            expected.insert(job + "/_" + cases[i].name);
    }
    std::set<Bytes> found;
    for (const auto& entry : out)
        found.insert(entry.first);
    EXPECT_EQ(found, expected);
    // Inputs, neighbours and the folder beside are as they were.
    EXPECT_EQ(Snapshot({m_root + "/in", m_root + "/elsewhere"}), before);
}

TEST_F(HostileNamesTest, AJobFolderSwappedForALinkLeadsNothingOutside)
{
    // A stand-in FFmpeg moves the job folder away and puts a link to a
    // folder outside the output folder in its place; the real parser follows.
    StubProgramFolder stubs;
    stubs.Write("ffmpeg", QStringLiteral("job='%2'\n"
                                         "mv \"$job\" \"$job.moved\" && ln -s '%1' \"$job\"\n")
                              .arg(QString::fromStdString(m_root + "/elsewhere"), QString::fromStdString(Out() + "/Rec_b.jpg")));
    ASSERT_TRUE(QFile::link(QStringLiteral(ZELMAR_OUTPUT_DIR) + "/ZelmarImageParser", stubs.FilePath("ZelmarImageParser")));

    const QByteArray jpeg = SampleJpeg(120, 90);
    const Bytes photo = In("b.jpg");
    ASSERT_TRUE(WriteBytes(photo, jpeg.left(jpeg.size() * 3 / 4)));

    std::map<Bytes, QByteArray> before;
    const std::vector<Row> rows = RepairFromTheWindow({photo}, [&] { before = Snapshot({m_root + "/in", m_root + "/elsewhere"}); });

    ASSERT_TRUE(stubs.WasRun("ffmpeg"));
    ASSERT_EQ(rows.size(), 1u);
    // The name leads elsewhere now: the row cannot show a folder of its own.
    EXPECT_EQ(rows[0].status, CString(L"Process failed"));
    EXPECT_EQ(Snapshot({m_root + "/in", m_root + "/elsewhere"}), before);
    // The parser wrote into the folder that was made for the job, wherever
    // it went, and the link is still only a link.
    const Bytes job = Out() + "/Rec_b.jpg";
    EXPECT_EQ(QImage::fromData(ReadBytes(job + ".moved/__b.jpg")).size(), QSize(120, 90));
    struct stat st;
    ASSERT_EQ(::lstat(job.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(HostileNamesTest, RealProgramsRepairOntoACardsFileSystem)
{
    AfxSetModuleFolderOverride(CString(QStringLiteral(ZELMAR_OUTPUT_DIR)));
    ASSERT_EQ(::mkdir((m_root + "/tmp").c_str(), 0700), 0);
    ASSERT_EQ(::setenv("TMPDIR", (m_root + "/tmp").c_str(), 1), 0);

    std::string skipped;
    int tried = 0;
    for (const QString kind : {"exfat", "fat"}) {
        SCOPED_TRACE(kind.toStdString());
        const Bytes card = m_root + "/card-" + kind.toStdString();
        CardMount mount(m_root + "/" + kind.toStdString() + ".img", card, kind);
        if (!mount.Mounted()) {
            skipped += kind.toStdString() + ": " + mount.Why() + "; ";
            continue;
        }
        ++tried;
        // No links, no exclusive rename there: that is what the card is for.
        ASSERT_NE(::symlink("x", (card + "/link").c_str()), 0);

        const Bytes sound = In(kind.toStdString() + "-sound.png");
        ASSERT_TRUE(QImage::fromData(SampleJpeg(150, 100)).save(QString::fromStdString(sound), "PNG"));
        const Bytes cut = CutJpeg(kind.toStdString() + "-cut.jpg", QSize(180, 120));
        const std::vector<Row> rows = RepairFromTheWindow({sound, cut}, {}, card);

        ASSERT_EQ(rows.size(), 2u);
        const std::pair<Bytes, QSize> expected[] = {{sound, QSize(150, 100)}, {cut, QSize(180, 120)}};
        for (size_t i = 0; i < 2; ++i) {
            const Bytes name = expected[i].first.substr(expected[i].first.rfind('/') + 1);
            SCOPED_TRACE(name);
            EXPECT_EQ(rows[i].status, CString(L"Success"));
            const Bytes job = card + "/Rec_" + name + "/";
            EXPECT_EQ(rows[i].location, job);
            // FFmpeg's picture under its name, and any other picture is of
            // the same input.
            EXPECT_EQ(QImage::fromData(ReadBytes(job + "_" + name)).size(), expected[i].second);
            for (const QSize& size : PictureSizes(job))
                EXPECT_EQ(size, expected[i].second);
            EXPECT_TRUE(HiddenEntries(job).empty());
        }
        EXPECT_TRUE(HiddenEntries(m_root + "/tmp").empty());
    }
    ::unsetenv("TMPDIR");
    if (tried == 0)
        GTEST_SKIP() << "no card file system could be mounted: " << skipped;
    if (!skipped.empty())
        std::cout << "[   NOTE   ] not tried: " << skipped << std::endl;
}

TEST_F(HostileNamesTest, AFullDiskLeavesNoCutPictureAndTheRowFails)
{
    AfxSetModuleFolderOverride(CString(QStringLiteral(ZELMAR_OUTPUT_DIR)));
    const Bytes photo = CutJpeg("big.jpg", QSize(900, 700));
    ASSERT_GT(ReadBytes(photo).size(), 16 * 1024);

    // Through the layer: every copy fails after 4 KiB, and a parser that
    // leaves part of its picture behind as a full disk makes it do.
    {
        StubProgramFolder stubs;
        ASSERT_TRUE(QFile::link(QStringLiteral(ZELMAR_OUTPUT_DIR) + "/ffmpeg", stubs.FilePath("ffmpeg")));
        stubs.Write("ZelmarImageParser", "head -c 4096 \"$1\" > \"$2\"; exit 5");
        AfxSetFileSystemRefusals({false, std::uint64_t(4096)});
        const std::vector<Row> rows = RepairFromTheWindow({photo});
        AfxSetFileSystemRefusals({});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].status, CString(L"Process failed"));
        EXPECT_TRUE(rows[0].location.empty());
        std::map<Bytes, QByteArray> out;
        Snapshot(Out(), out);
        EXPECT_TRUE(out.empty());
    }

    // On a real disk that fills: the real programs on a small tmpfs.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root; the layer's full disk above ran";
    const Bytes small = m_root + "/small";
    ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // Filled but for 4 KiB.
    const Bytes filler = small + "/filler";
    ASSERT_TRUE(WriteBytes(filler, QByteArray(60 * 1024, 'f')));
    AfxSetModuleFolderOverride(CString(QStringLiteral(ZELMAR_OUTPUT_DIR)));
    const std::vector<Row> rows = RepairFromTheWindow({photo}, {}, small);
    std::map<Bytes, QByteArray> left;
    Snapshot(small, left);
    ::umount2(small.c_str(), MNT_DETACH);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, CString(L"Process failed"));
    EXPECT_TRUE(rows[0].location.empty());
    EXPECT_EQ(left.size(), 1u) << "only the filler is there";
    EXPECT_EQ(left.count(filler), 1u);
}

TEST_F(HostileNamesTest, AJobFolderSwappedForAnotherOwnersGetsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another owner needs root to make (chown)";
    AfxSetModuleFolderOverride(CString(QStringLiteral(ZELMAR_OUTPUT_DIR)));
    const uid_t nobody = 65534;
    const Bytes planted = m_root + "/elsewhere/planted";
    // Another user's folder with links to names that do not exist yet, at
    // the output names the programs would write.
    auto plant = [&](const Bytes& folder) {
        ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
        for (const char* name : {"/_b.jpg", "/__b.jpg"})
            ASSERT_EQ(::symlink((planted + name).c_str(), (folder + name).c_str()), 0);
        for (const char* name : {"/_b.jpg", "/__b.jpg", ""})
            ASSERT_EQ(::lchown((folder + name).c_str(), nobody, nobody), 0);
    };
    const Bytes job = Out() + "/Rec_b.jpg";

    // Swapped in right after the job made its folder: the job moves on to
    // the next name.
    const Bytes photo = CutJpeg("b.jpg", QSize(160, 120));
    AfxSetCreateDirectoryHook([&](const CString& path) -> std::optional<BOOL> {
        if (path.ToLocal8Bit() != job || ::access((job + ".ours").c_str(), F_OK) == 0)
            return std::nullopt;
        if (::mkdir(job.c_str(), 0777) != 0 || ::rename(job.c_str(), (job + ".ours").c_str()) != 0)
            return FALSE;
        plant(job);
        return TRUE;
    });
    std::vector<Row> rows = RepairFromTheWindow({photo});
    AfxSetCreateDirectoryHook({});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, CString(L"Success"));
    EXPECT_EQ(rows[0].location, job + "(0)/");
    EXPECT_EQ(PictureSizes(job + "(0)"), (std::vector<QSize>{QSize(160, 120), QSize(160, 120)}));

    // Swapped in while FFmpeg runs: the row cannot show a folder of its own,
    // and what was written went into the job's own folder.
    RemoveTree(Out());
    ASSERT_EQ(::mkdir(Out().c_str(), 0777), 0);
    StubProgramFolder stubs;
    ASSERT_TRUE(QFile::link(QStringLiteral(ZELMAR_OUTPUT_DIR) + "/ZelmarImageParser", stubs.FilePath("ZelmarImageParser")));
    stubs.Write("ffmpeg", QStringLiteral("job='%1'\n"
                                         "mv \"$job\" \"$job.moved\" && mkdir -m 777 \"$job\" && ln -s '%2/_b.jpg' \"$job/_b.jpg\" && "
                                         "ln -s '%2/__b.jpg' \"$job/__b.jpg\" && chown -h -R %3:%3 \"$job\"\n"
                                         "exec '%4/ffmpeg' \"$@\"\n")
                              .arg(QString::fromStdString(job), QString::fromStdString(planted), QString::number(nobody),
                                   QStringLiteral(ZELMAR_OUTPUT_DIR)));
    rows = RepairFromTheWindow({photo});
    ASSERT_TRUE(stubs.WasRun("ffmpeg"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, CString(L"Process failed"));
    EXPECT_TRUE(rows[0].location.empty());
    EXPECT_EQ(PictureSizes(job + ".moved"), (std::vector<QSize>{QSize(160, 120), QSize(160, 120)}));

    // Nothing was ever created through the planted links.
    for (const char* name : {"/_b.jpg", "/__b.jpg"})
        EXPECT_NE(::access((planted + name).c_str(), F_OK), 0) << name;
}

TEST_F(HostileNamesTest, AQueuedFileSwappedForALinkIsRefusedAndALinkQueuedAsOneWorks)
{
    AfxSetModuleFolderOverride(CString(QStringLiteral(ZELMAR_OUTPUT_DIR)));
    // Another user's picture that the program must not read for this queue.
    const QByteArray secret = SampleJpeg(200, 150);
    const Bytes secretPath = m_root + "/elsewhere/secret.jpg";
    ASSERT_TRUE(WriteBytes(secretPath, secret));
    ASSERT_EQ(::chmod(secretPath.c_str(), 0600), 0);
    const Bytes swapped = CutJpeg("q.jpg", QSize(120, 90));
    const Bytes wanted = m_root + "/elsewhere/wanted.jpg";
    const QByteArray wantedJpeg = SampleJpeg(140, 100);
    ASSERT_TRUE(WriteBytes(wanted, wantedJpeg.left(wantedJpeg.size() * 3 / 4)));
    const Bytes link = In("l.jpg");
    ASSERT_EQ(::symlink(wanted.c_str(), link.c_str()), 0);
    const Bytes plain = CutJpeg("p.jpg", QSize(130, 80));

    const std::vector<Row> rows = RepairFromTheWindow({swapped, link, plain}, [&] {
        ASSERT_EQ(::unlink(swapped.c_str()), 0);
        ASSERT_EQ(::symlink(secretPath.c_str(), swapped.c_str()), 0);
    });

    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].status, CString(L"Process failed"));
    EXPECT_TRUE(rows[0].location.empty());
    EXPECT_NE(::access((Out() + "/Rec_q.jpg").c_str(), F_OK), 0);
    // The run went on.
    EXPECT_EQ(rows[1].status, CString(L"Success"));
    EXPECT_EQ(PictureSizes(Out() + "/Rec_l.jpg"), (std::vector<QSize>{QSize(140, 100), QSize(140, 100)}));
    EXPECT_EQ(rows[2].status, CString(L"Success"));
    EXPECT_EQ(PictureSizes(Out() + "/Rec_p.jpg"), (std::vector<QSize>{QSize(130, 80), QSize(130, 80)}));
}

TEST_F(HostileNamesTest, NamesAsLongAsTheFileSystemAllowsAreRepaired)
{
    AfxSetModuleFolderOverride(CString(QStringLiteral(ZELMAR_OUTPUT_DIR)));
    const Bytes accent = "\xC3\xA9";  // two bytes: a cut must not split it
    Bytes accents;
    for (int i = 0; i < 125; ++i)
        accents += accent;
    struct Case {
        Bytes folder;
        Bytes name;
    };
    const Case cases[] = {
        {"a", Bytes(251, 'a') + ".jpg"},
        {"b", Bytes(250, 'b') + ".jpg"},
        {"c", accents + "x.jpg"},
        {"d", Bytes(251, 'a') + ".jpg"},  // the same name again, from another folder
    };
    std::vector<Bytes> drop;
    int n = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(c.name.size() >= 254, true);
        ASSERT_EQ(::mkdir(In(c.folder).c_str(), 0755), 0);
        drop.push_back(CutJpeg(c.folder + "/" + c.name, QSize(100 + 10 * n, 70 + 5 * n)));
        ++n;
    }

    const std::vector<Row> rows = RepairFromTheWindow(drop);

    ASSERT_EQ(rows.size(), drop.size());
    std::set<Bytes> locations;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].folder);
        EXPECT_EQ(rows[i].status, CString(L"Success"));
        const Bytes& location = rows[i].location;
        ASSERT_EQ(location.rfind(Out() + "/Rec_", 0), 0u);
        ASSERT_EQ(location.back(), '/');
        const Bytes leaf = location.substr(Out().size() + 1, location.size() - Out().size() - 2);
        EXPECT_LE(leaf.size(), 255u);
        EXPECT_GE(leaf.size(), 250u) << "cut no more than needed";
        // Whole characters: the leaf reads back as the same text.
        EXPECT_EQ(CString::FromLocal8Bit(leaf).ToLocal8Bit(), leaf);
        EXPECT_FALSE(CString::FromLocal8Bit(leaf).q().contains(QChar(0xFFFD)));
        const Bytes stem = i == 3 ? leaf.substr(0, leaf.rfind('(')) : leaf;
        EXPECT_EQ(cases[i].name.rfind(stem.substr(4), 0), 0u) << "the name's beginning";
        const QSize size(100 + 10 * int(i), 70 + 5 * int(i));
        EXPECT_EQ(PictureSizes(location), (std::vector<QSize>{size, size}));
        locations.insert(location);
    }
    EXPECT_EQ(locations.size(), rows.size());
    EXPECT_EQ(rows[3].location.substr(rows[3].location.size() - 4), "(0)/");
}
