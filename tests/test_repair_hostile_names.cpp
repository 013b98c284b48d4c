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

#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names are bytes here: some are not UTF-8, and Qt's own file calls would
// turn those into U+FFFD.
using Bytes = std::string;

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
        RemoveTree(m_root);
    }

    Bytes In(const Bytes& name) const { return m_root + "/in/" + name; }
    Bytes Out() const { return m_root + "/out"; }

    // Queues the paths by a drop on the empty main window, lets prepare
    // change the disk, answers the folder picker with "out", runs the repair
    // and gives back each row as the progress dialog ended it.
    std::vector<Row> RepairFromTheWindow(const std::vector<Bytes>& drop, const std::function<void()>& prepare = {})
    {
        std::vector<Row> rows;
        ModalScript script;
        RunApp(script, [&](CTorvaneDlg* dlg) {
            DropOn(dlg->m_btnDropZone.m_hWnd, drop);
            EXPECT_EQ(QueuedPaths(dlg), drop) << "every name is queued with its own bytes";
            if (prepare)
                prepare();
            PromptSeam::Instance().folderAnswers.push_back(CString::FromLocal8Bit(Out()));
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
        for (const Bytes& prefix : {Bytes("_"), Bytes("__")}) {
            if (prefix == "_" && !ffmpegKnowsTheType)
                continue;
            const QImage picture = QImage::fromData(ReadBytes(job + prefix + c.name));
            EXPECT_EQ(picture.size(), sizes[drop[i]]) << prefix;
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
        expected.insert({job, job + "/__" + cases[i].name});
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
