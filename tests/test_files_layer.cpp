// File, folder and directory-search calls of the layer.
#include "platform/core/filefind.h"
#include "platform/core/files.h"
#include "platform/core/paths.h"

#include "support/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file of size bytes, readable and writable by its owner alone unless
// told otherwise.
void WriteFile(const QString& path, int size, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    ::WriteFile(path, QByteArray(size, 'x'), permissions);
}

// Wraps a QString as the CString that the layer's wide-character calls take; every path below
// reaches the layer through it.
CString C(const QString& s) { return CString(s); }

// Each test gets a fresh temporary folder, which QTemporaryDir deletes with all its contents when
// the fixture goes, so the links, fifos and read-only files made here do not outlive the test.
class FilesLayerTest : public ::testing::Test {
protected:
    // An assertion here stops the test before its body, so no case runs with paths under a folder
    // that was never made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Joins a name to the temporary folder as written, so a trailing or doubled separator, or .
    // and .., reaches the call under test unchanged.
    QString P(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(FilesLayerTest, AttributesTellFoldersFilesAndTheRest)
{
    ASSERT_TRUE(QDir().mkpath(P("folder")));
    ASSERT_TRUE(QDir().mkpath(P(".cache")));
    WriteFile(P("plain.jpg"), 10);
    // No owner write bit, so the expected attribute is read-only rather than normal.
    WriteFile(P("locked.jpg"), 10, QFile::ReadOwner | QFile::ReadGroup);
    WriteFile(P(".hidden.jpg"), 10);
    // Three links: one to a folder, one to a plain file and one to a name never created, so the
    // cases can tell a followed link from a dangling one.
    ASSERT_EQ(::symlink(P("folder").toLocal8Bit().constData(), P("folder-link").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink(P("plain.jpg").toLocal8Bit().constData(), P("file-link").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink(P("nowhere").toLocal8Bit().constData(), P("dangling").toLocal8Bit().constData()), 0);
    // A named pipe stands here for an entry that is neither a folder nor a plain file.
    ASSERT_EQ(::mkfifo(P("fifo").toLocal8Bit().constData(), 0644), 0);

    struct Case {
        QString path;
        DWORD expected;
    };
    // Links report what they point at, and a leading dot adds the hidden bit on top of the folder
    // bit. Separators, . or .. after a folder still name that folder. A separator after a plain
    // file, a dangling link, a missing name and the empty path all give INVALID_FILE_ATTRIBUTES.
    const Case cases[] = {
        {P("folder"), FILE_ATTRIBUTE_DIRECTORY},
        {P("folder/"), FILE_ATTRIBUTE_DIRECTORY},
        {P("folder/."), FILE_ATTRIBUTE_DIRECTORY},
        {P("folder/.."), FILE_ATTRIBUTE_DIRECTORY},
        {P(".cache//"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
        {"/", FILE_ATTRIBUTE_DIRECTORY},
        {P("folder-link"), FILE_ATTRIBUTE_DIRECTORY},
        {P("plain.jpg"), FILE_ATTRIBUTE_NORMAL},
        {P("file-link"), FILE_ATTRIBUTE_NORMAL},
        {P("locked.jpg"), FILE_ATTRIBUTE_READONLY},
        {P(".hidden.jpg"), FILE_ATTRIBUTE_HIDDEN},
        {P("fifo"), FILE_ATTRIBUTE_DEVICE},
        {"/dev/null", FILE_ATTRIBUTE_DEVICE},
        {P("dangling"), INVALID_FILE_ATTRIBUTES},
        {P("missing.jpg"), INVALID_FILE_ATTRIBUTES},
        {P("plain.jpg/"), INVALID_FILE_ATTRIBUTES},
        {"", INVALID_FILE_ATTRIBUTES},
    };
    // The path streamed after each check names the failing case in the output.
    for (const Case& c : cases)
        EXPECT_EQ(GetFileAttributesW(C(c.path)), c.expected) << c.path.toStdString();
    // Whatever else a device has, it never reads as a folder or a plain file.
    EXPECT_EQ(GetFileAttributesW(C(P("fifo"))) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL), 0u);
}

TEST_F(FilesLayerTest, UnlinkRemovesTheEntryItselfAndSparesReadOnlyFiles)
{
    WriteFile(P("target.jpg"), 10);
    // Read bits only, for owner, group and others alike. The temporary folder stays writable, so
    // the expected refusal rests on the file's own missing write bits.
    WriteFile(P("locked.jpg"), 10, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    WriteFile(P("plain.jpg"), 10);
    ASSERT_TRUE(QDir().mkpath(P("folder")));
    // A link to target.jpg, to show that unlinking removes the link and leaves its target.
    ASSERT_EQ(::symlink(P("target.jpg").toLocal8Bit().constData(), P("link").toLocal8Bit().constData()), 0);

    EXPECT_EQ(_wunlink(C(P("plain.jpg"))), 0);
    EXPECT_FALSE(QFile::exists(P("plain.jpg")));

    EXPECT_EQ(_wunlink(C(P("link"))), 0);
    EXPECT_FALSE(QFileInfo(P("link")).isSymLink());
    // The target keeps its ten bytes, so the link was not followed.
    EXPECT_EQ(QFileInfo(P("target.jpg")).size(), 10);

    EXPECT_EQ(_wunlink(C(P("locked.jpg"))), -1);  // even for root
    EXPECT_TRUE(QFile::exists(P("locked.jpg")));
    // A folder is refused by unlink and stays, and a name with no entry fails as well.
    EXPECT_EQ(_wunlink(C(P("folder"))), -1);
    EXPECT_TRUE(QFileInfo(P("folder")).isDir());
    EXPECT_EQ(_wunlink(C(P("missing"))), -1);
}

TEST_F(FilesLayerTest, AccessFindsAnyEntryWithOrWithoutClosingSeparator)
{
    ASSERT_TRUE(QDir().mkpath(P("folder")));
    WriteFile(P("plain"), 1);
    ASSERT_EQ(::symlink(P("nowhere").toLocal8Bit().constData(), P("dangling").toLocal8Bit().constData()), 0);

    struct Case {
        QString path;
        int expected;
    };
    // Unlike GetFileAttributesW above, access counts a dangling link as present and accepts a
    // separator after a plain file, so only a name with no entry at all, or the empty path, gives
    // -1.
    const Case cases[] = {
        {P("folder"), 0},
        {P("folder/"), 0},
        {P("plain"), 0},
        {P("plain/"), 0},
        {P("dangling"), 0},
        {P("dangling/"), 0},
        {P("missing"), -1},
        {P("missing/"), -1},
        {"/", 0},
        {"", -1},
    };
    // Mode 0 asks only whether the entry exists, not for read, write or run rights.
    for (const Case& c : cases)
        EXPECT_EQ(_waccess(C(c.path), 0), c.expected) << c.path.toStdString();
}

TEST_F(FilesLayerTest, CreateAndRemoveDirectory)
{
    // Creation is neither recursive nor repeatable: a second call on an existing folder fails, and
    // so does one whose parent is missing.
    EXPECT_TRUE(CreateDirectoryW(C(P("new")), nullptr));
    EXPECT_TRUE(QFileInfo(P("new")).isDir());
    EXPECT_FALSE(CreateDirectoryW(C(P("new")), nullptr));
    EXPECT_FALSE(CreateDirectoryW(C(P("missing/new")), nullptr));

    WriteFile(P("new/file"), 1);
    // A folder with a file in it is not removed; once it is empty it is.
    EXPECT_FALSE(RemoveDirectoryW(C(P("new"))));
    ASSERT_TRUE(QFile::remove(P("new/file")));
    EXPECT_TRUE(RemoveDirectoryW(C(P("new"))));
    EXPECT_FALSE(QFileInfo::exists(P("new")));
}

TEST_F(FilesLayerTest, CreateDirectoryHookSeesCallsAndMayAnswerForThem)
{
    QStringList seen;
    // The hook is global and gets each path before any folder is made. A value it returns becomes
    // the call's result with nothing made on disk, and std::nullopt lets the normal creation run.
    // It captures seen by reference, so it is cleared before the test ends.
    AfxSetCreateDirectoryHook([&](const CString& path) -> std::optional<BOOL> {
        seen << path.q();
        if (path.q().endsWith("fake"))
            return TRUE;
        return std::nullopt;
    });
    EXPECT_TRUE(CreateDirectoryW(C(P("fake")), nullptr));
    EXPECT_TRUE(CreateDirectoryW(C(P("real")), nullptr));
    // An empty function removes the hook, so the next call is neither recorded nor answered by it.
    AfxSetCreateDirectoryHook({});
    EXPECT_TRUE(CreateDirectoryW(C(P("after")), nullptr));

    EXPECT_EQ(seen, (QStringList{P("fake"), P("real")}));
    // TRUE was reported for fake, yet no folder exists there.
    EXPECT_FALSE(QFileInfo::exists(P("fake")));
    EXPECT_TRUE(QFileInfo(P("real")).isDir());
    EXPECT_TRUE(QFileInfo(P("after")).isDir());
}

TEST_F(FilesLayerTest, FindFileListsEveryEntryOfAFolder)
{
    ASSERT_TRUE(QDir().mkpath(P("job/sub")));
    WriteFile(P("job/a.jpg"), 3);
    WriteFile(P("job/.hidden"), 4);
    WriteFile(P("job/no-dot"), 5);
    WriteFile(P("job/star*.jpg"), 6);
    // A link to a folder, expected in the listing as a folder of its own.
    ASSERT_EQ(::symlink(P("job/sub").toLocal8Bit().constData(), P("job/sublink").toLocal8Bit().constData()), 0);

    // A doubled separator and a bare star list the same entries as *.*. These include names
    // without a dot, a hidden name and a name that holds a star.
    for (const QString& pattern : {P("job/*.*"), P("job//*.*"), P("job/*")}) {
        CFileFind finder;
        ASSERT_TRUE(finder.FindFile(C(pattern))) << pattern.toStdString();
        QSet<QString> names;
        QSet<QString> folders;
        int dots = 0;
        BOOL more = TRUE;
        // FindFile only prepares the search. Each FindNextFile loads one entry and returns FALSE
        // when that entry is the last, so the body still handles the entry loaded by the final
        // call before the loop stops.
        while (more) {
            more = finder.FindNextFile();
            // The . and .. entries come back too. They are counted here and kept out of the name
            // set, two for each pattern.
            if (finder.IsDots()) {
                ++dots;
                continue;
            }
            names << finder.GetFileName().q();
            // The full path is the folder joined to the name by one separator, whatever separators
            // the pattern held.
            EXPECT_EQ(finder.GetFilePath().q(), P("job/") + finder.GetFileName().q());
            if (finder.IsDirectory())
                folders << finder.GetFileName().q();
        }
        finder.Close();
        EXPECT_EQ(dots, 2);
        EXPECT_EQ(names, (QSet<QString>{"a.jpg", ".hidden", "no-dot", "star*.jpg", "sub", "sublink"}));
        EXPECT_EQ(folders, (QSet<QString>{"sub", "sublink"}));
    }

    CFileFind finder;
    // A pattern inside a missing folder fails at FindFile itself.
    EXPECT_FALSE(finder.FindFile(C(P("missing/*.*"))));
}

TEST_F(FilesLayerTest, FindFileOnAPathFindsThatEntryAloneWithItsOwnSize)
{
    WriteFile(P("big.jpg"), 700);
    WriteFile(P("starXX.jpg"), 7);
    WriteFile(P("star*.jpg"), 8);
    // A link to big.jpg. A symbolic link's own size is the byte length of the target path it
    // stores.
    ASSERT_EQ(::symlink(P("big.jpg").toLocal8Bit().constData(), P("link.jpg").toLocal8Bit().constData()), 0);

    struct Case {
        QString path;
        std::uint64_t length;
    };
    const Case cases[] = {
        {P("big.jpg"), 700},
        {P("star*.jpg"), 8},                                                // taken literally, not as a pattern
        {P("link.jpg"), std::uint64_t(P("big.jpg").toLocal8Bit().size())},  // the link, not its target
    };
    for (const Case& c : cases) {
        CFileFind finder;
        ASSERT_TRUE(finder.FindFile(C(c.path))) << c.path.toStdString();
        // A plain path yields one entry, so the first FindNextFile already reports that none
        // follow.
        EXPECT_FALSE(finder.FindNextFile());  // the only entry
        EXPECT_FALSE(finder.IsDots());
        EXPECT_EQ(finder.GetFilePath().q(), c.path);
        EXPECT_EQ(finder.GetLength(), c.length) << c.path.toStdString();
    }
    CFileFind finder;
    EXPECT_FALSE(finder.FindFile(C(P("missing.jpg"))));
    // The empty path fails like a missing one.
    EXPECT_FALSE(finder.FindFile(CString()));
}

TEST_F(FilesLayerTest, FindFileMakesARelativeFolderAbsolute)
{
    WriteFile(P("a.jpg"), 1);
    const QString previous = QDir::currentPath();
    // The relative name below is resolved against this working folder.
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    CFileFind finder;
    const BOOL found = finder.FindFile(CString(L"a.jpg"));
    finder.FindNextFile();
    const QString path = finder.GetFilePath().q();
    // The working folder is restored before any assertion, because a failing ASSERT returns at
    // once and would leave later tests running inside the temporary folder.
    QDir::setCurrent(previous);
    ASSERT_TRUE(found);
    // Compared by canonical path, which resolves any link in either spelling; the returned path
    // must still be absolute.
    EXPECT_EQ(QFileInfo(path).canonicalFilePath(), QFileInfo(P("a.jpg")).canonicalFilePath());
    EXPECT_TRUE(path.startsWith('/'));
}

TEST(ModuleFileTest, ReadsTheExecutablePathAndHonoursAFolderOverride)
{
    const CString own = AfxGetModuleFileName();
    // Without an override the result is the running executable's path with links resolved.
    EXPECT_EQ(own.q(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());

    const QString name = QFileInfo(own.q()).fileName();
    // The override replaces the folder and keeps the executable's own file name; a trailing
    // separator on it gives no doubled one.
    AfxSetModuleFolderOverride(CString(L"/some/folder"));
    EXPECT_EQ(AfxGetModuleFileName().q(), "/some/folder/" + name);
    AfxSetModuleFolderOverride(CString(L"/some/folder/"));
    EXPECT_EQ(AfxGetModuleFileName().q(), "/some/folder/" + name);
    // An empty CString clears the override, which is global, so the test leaves it as it found it.
    AfxSetModuleFolderOverride(CString());
    EXPECT_EQ(AfxGetModuleFileName(), own);
}

TEST_F(FilesLayerTest, AFolderOpensItselfNeverALinkAtItsName)
{
    ASSERT_TRUE(QDir().mkpath(P("job")));
    WriteFile(P("job/inside"), 10);
    // A link to the folder, which the opener must refuse.
    ASSERT_TRUE(QFile::link(P("job"), P("link")));
    WriteFile(P("file"), 10);

    // Separators after the name do not stop the folder from opening.
    for (const QString& path : {P("job"), P("job/"), P("job//")}) {
        const int fd = AfxOpenFolderNoFollow(C(path));
        ASSERT_GE(fd, 0) << path.toStdString();
        // The open folder is reached through its handle even after a link
        // has taken its name.
        if (path == P("job")) {
            // Moves the folder away and puts a link to a plain file at its name. The path built
            // from the handle still reaches the moved folder's file, so the handle, not the name,
            // is what gets used.
            ASSERT_TRUE(QDir().rename(P("job"), P("moved")));
            ASSERT_TRUE(QFile::link(P("file"), P("job")));
            // With true the path ends in a separator, so a name can be joined to it directly, as
            // the next check does.
            EXPECT_EQ(AfxOpenFilePath(fd, true), CString(QString("/proc/self/fd/%1/").arg(fd)));
            EXPECT_EQ(GetFileAttributesW(AfxOpenFilePath(fd, true) + L"inside"), DWORD(FILE_ATTRIBUTE_NORMAL));
            // Restores the folder under its name, so the remaining spellings open it again.
            ASSERT_TRUE(QFile::remove(P("job")));
            ASSERT_TRUE(QDir().rename(P("moved"), P("job")));
        }
        AfxCloseFile(fd);
    }
    // Refused: a link to a folder, with or without a separator, a plain file, a missing name and
    // the empty path.
    for (const QString& path : {P("link"), P("link/"), P("file"), P("missing"), QString()})
        EXPECT_LT(AfxOpenFolderNoFollow(C(path)), 0) << path.toStdString();
}

TEST_F(FilesLayerTest, OnlyAPlainFileOpensAndAFifoNeverWaits)
{
    WriteFile(P("plain.jpg"), 10);
    ASSERT_TRUE(QFile::link(P("plain.jpg"), P("link.jpg")));
    ASSERT_EQ(::mkfifo(P("fifo.jpg").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(P("folder.jpg")));
    // Notes link.jpg as a link before the opens. Without this note AfxOpenPlainFile would refuse
    // it, as APathOpensThroughALinkOnlyWhereOneWasNoted shows.
    AfxGetFileAttributesNotingLinks(C(P("link.jpg")));
    for (const QString& path : {P("plain.jpg"), P("link.jpg")}) {
        const int fd = AfxOpenPlainFile(C(path));
        ASSERT_GE(fd, 0);
        char buffer[16];
        // The buffer is larger than the file, so the count read is the file's whole length.
        EXPECT_EQ(::read(fd, buffer, sizeof buffer), 10);
        AfxCloseFile(fd);
    }
    // A fifo is refused rather than opened, so the test cannot block waiting for a writer.
    // Folders, missing names and device files are refused as well.
    for (const QString& path : {P("fifo.jpg"), P("folder.jpg"), P("missing.jpg"), QString("/dev/null")})
        EXPECT_LT(AfxOpenPlainFile(C(path)), 0) << path.toStdString();
}

TEST_F(FilesLayerTest, ACopyIsNewWholeOrGone)
{
    WriteFile(P("a"), 200000);
    WriteFile(P("b"), 20);
    // A link to a name that does not exist, the entry that a copy through the link would create.
    ASSERT_TRUE(QFile::link(P("elsewhere"), P("link")));

    // Never over a file or through a link at the new name.
    EXPECT_FALSE(CopyFileW(C(P("a")), C(P("b")), TRUE));
    // With the last argument TRUE, the existing b keeps its twenty bytes.
    EXPECT_EQ(QFileInfo(P("b")).size(), 20);
    EXPECT_FALSE(CopyFileW(C(P("a")), C(P("link")), TRUE));
    // Nothing was written through the link, so its target still does not exist.
    EXPECT_FALSE(QFileInfo::exists(P("elsewhere")));
    EXPECT_FALSE(CopyFileW(C(P("missing")), C(P("c")), TRUE));
    // A missing source leaves no empty copy behind.
    EXPECT_FALSE(QFileInfo::exists(P("c")));

    ASSERT_TRUE(CopyFileW(C(P("a")), C(P("c")), TRUE));
    EXPECT_EQ(ReadAll(P("c")), ReadAll(P("a")));

    // A disk that fills on the way keeps no part of the copy.
    for (std::uint64_t room : {std::uint64_t(0), std::uint64_t(4096), std::uint64_t(199999)}) {
        // Limits the room the layer grants for writing. Each room here is below the 200000 bytes
        // of a, so the copy fails part way and the partial d must be gone.
        AfxSetFileSystemRefusals({false, room});
        EXPECT_FALSE(CopyFileW(C(P("a")), C(P("d")), TRUE)) << room;
        EXPECT_FALSE(QFileInfo::exists(P("d"))) << room;
    }
    // Room of exactly the file's size is enough, so the limit is inclusive.
    AfxSetFileSystemRefusals({false, std::uint64_t(200000)});
    EXPECT_TRUE(CopyFileW(C(P("a")), C(P("d")), TRUE));
    // Resets the global refusals before anything else writes.
    AfxSetFileSystemRefusals({});
    EXPECT_EQ(QFileInfo(P("d")).size(), 200000);
}

TEST_F(FilesLayerTest, AFolderMadeHereOpensOnlyWhileItIsTheSameOne)
{
    const QString made = P("made");
    // A folder made through CreateDirectoryW is recorded as made here, and it opens.
    ASSERT_TRUE(CreateDirectoryW(C(made), nullptr));
    int fd = AfxOpenFolderNoFollow(C(made + "/"));
    EXPECT_GE(fd, 0);
    AfxCloseFile(fd);

    // Another folder renamed into its place, even one of this user's.
    ASSERT_TRUE(QDir().mkpath(P("other")));
    // Swaps another folder into the name. The test expects the opener to refuse it, even though
    // the same user owns both.
    ASSERT_TRUE(QDir().rename(made, P("made.away")));
    ASSERT_TRUE(QDir().rename(P("other"), made));
    EXPECT_LT(AfxOpenFolderNoFollow(C(made)), 0);

    // Removing the folder forgets it; one made there anew is the one.
    ASSERT_TRUE(RemoveDirectoryW(C(made)));
    // RemoveDirectoryW dropped the old record, so the new folder of the same name is recorded and
    // opens.
    ASSERT_TRUE(CreateDirectoryW(C(made), nullptr));
    fd = AfxOpenFolderNoFollow(C(made));
    EXPECT_GE(fd, 0);
    AfxCloseFile(fd);
    // A separator after the name does not hide that the folder exists.
    EXPECT_FALSE(CreateDirectoryW(C(made + "/"), nullptr)) << "it exists";
}

TEST(FilesLayerRootTest, AFolderOfAnotherOwnerNeverOpens)
{
    // Changing an owner needs root, so for other users the test is skipped instead of failing.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another owner needs root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("theirs");
    ASSERT_TRUE(QDir().mkpath(path));
    // Hands the folder to another user and group, and the opener must refuse it.
    ASSERT_EQ(::chown(path.toLocal8Bit().constData(), 65534, 65534), 0);
    EXPECT_LT(AfxOpenFolderNoFollow(C(path)), 0);

    // Nor one made here and handed to someone else afterwards.
    const QString made = dir.filePath("made");
    ASSERT_TRUE(CreateDirectoryW(C(made), nullptr));
    // Even a folder recorded as made here is refused once another user owns it.
    ASSERT_EQ(::chown(made.toLocal8Bit().constData(), 65534, 65534), 0);
    EXPECT_LT(AfxOpenFolderNoFollow(C(made)), 0);
}

TEST_F(FilesLayerTest, APathOpensThroughALinkOnlyWhereOneWasNoted)
{
    WriteFile(P("plain.jpg"), 10);
    WriteFile(P("other.jpg"), 20);
    ASSERT_TRUE(QFile::link(P("other.jpg"), P("link.jpg")));
    // Each call notes what it found at the path: plain.jpg as a plain file, and link.jpg as a link
    // that is followed for the result.
    EXPECT_EQ(AfxGetFileAttributesNotingLinks(C(P("plain.jpg"))), DWORD(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(AfxGetFileAttributesNotingLinks(C(P("link.jpg"))), DWORD(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(AfxGetFileAttributesNotingLinks(C(P("missing.jpg"))), INVALID_FILE_ATTRIBUTES);

    int fd = AfxOpenPlainFile(C(P("plain.jpg")));
    EXPECT_GE(fd, 0);
    AfxCloseFile(fd);
    // A link noted as one is followed.
    fd = AfxOpenPlainFile(C(P("link.jpg")));
    EXPECT_GE(fd, 0);
    AfxCloseFile(fd);

    // A plain file that has become a link is not.
    ASSERT_TRUE(QFile::remove(P("plain.jpg")));
    // plain.jpg is now a link but was noted as a plain file, so opening it is refused.
    ASSERT_TRUE(QFile::link(P("other.jpg"), P("plain.jpg")));
    EXPECT_LT(AfxOpenPlainFile(C(P("plain.jpg"))), 0);
    // Nor a link that was found to be a plain file since.
    ASSERT_TRUE(QFile::remove(P("link.jpg")));
    WriteFile(P("link.jpg"), 10);
    // Noting again replaces the earlier note, so link.jpg is now recorded as a plain file, and the
    // link put back at its name is refused.
    EXPECT_EQ(AfxGetFileAttributesNotingLinks(C(P("link.jpg"))), DWORD(FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(QFile::remove(P("link.jpg")));
    ASSERT_TRUE(QFile::link(P("other.jpg"), P("link.jpg")));
    EXPECT_LT(AfxOpenPlainFile(C(P("link.jpg"))), 0);
}

TEST_F(FilesLayerTest, APrivateFolderIsTheUsersAloneAndGoesWhole)
{
    const CString folder = AfxCreatePrivateFolder();
    ASSERT_FALSE(folder.IsEmpty());
    struct stat st;
    // lstat, so the folder itself, not a link to one, must be a directory with exactly owner
    // rights and owned by the effective user.
    ASSERT_EQ(::lstat(folder.ToLocal8Bit().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    WriteFile(folder.q() + "/out.jpg", 10);
    // A dangling link inside, to show that removal takes links as well as files.
    ASSERT_TRUE(CreateSymbolicLinkW(folder + L"/in.jpg", C(P("nowhere")), 0));

    // With the first member set, link creation is refused; the reset follows at once so later
    // calls are unaffected.
    AfxSetFileSystemRefusals({true, std::nullopt});
    EXPECT_FALSE(CreateSymbolicLinkW(folder + L"/again.jpg", C(P("nowhere")), 0));
    AfxSetFileSystemRefusals({});

    // Removes the folder with its file and its link; afterwards nothing is left at its path.
    AfxRemovePrivateFolder(folder);
    EXPECT_NE(::lstat(folder.ToLocal8Bit().c_str(), &st), 0);
}

TEST_F(FilesLayerTest, TheNameLimitIsTheFileSystems)
{
    // The limit reported is 255, both for the temporary folder's file system and for a path that
    // does not exist.
    EXPECT_EQ(AfxMaxNameLength(C(m_dir.path())), 255);
    EXPECT_EQ(AfxMaxNameLength(C(P("missing"))), 255);
}

TEST_F(FilesLayerTest, AShownNameIsTakenBackToItsOneFileOrRefused)
{
    const std::string root = m_dir.path().toStdString();
    // Makes entries from raw bytes with POSIX calls. An ASSERT inside the lambda returns only from
    // the lambda, not from the test. mkdir returns 0 and open returns a descriptor on success, so
    // one non-negative check serves both.
    auto make = [&](const std::string& relative, bool folder) {
        const std::string path = root + "/" + relative;
        // By bytes: Qt's own calls would write U+FFFD for them.
        const int fd = folder ? ::mkdir(path.c_str(), 0700) : ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << relative;
        if (!folder)
            ::close(fd);
    };
    make("only\xFF.jpg", false);          // shown as only\uFFFD.jpg
    make("two\xFF.jpg", false);           // shown as two\uFFFD.jpg ...
    make("two\xFE.jpg", false);           // ... and so is this one
    make("real\xEF\xBF\xBD.jpg", false);  // holds U+FFFD itself
    make("dir\xFF", true);
    make("dir\xFF/in\xFE.jpg", false);
    const QString base = m_dir.path() + "/";
    const QString fffd(QChar(0xFFFD));

    struct Case {
        QString shown;
        std::optional<std::string> exact;
    };
    // A shown path without U+FFFD comes back as given, whether or not it exists. One with U+FFFD
    // comes back as the bytes of the single entry that shows that way, resolved folder by folder.
    // Two entries that show the same, or none, give no answer.
    const Case cases[] = {
        {base + "plain.jpg", root + "/plain.jpg"},  // no U+FFFD: as shown, there or not
        {base + "only" + fffd + ".jpg", root + "/only\xFF.jpg"},
        {base + "two" + fffd + ".jpg", std::nullopt},
        {base + "real" + fffd + ".jpg", root + "/real\xEF\xBF\xBD.jpg"},
        {base + "dir" + fffd + "/in" + fffd + ".jpg", root + "/dir\xFF/in\xFE.jpg"},
        {base + "gone" + fffd + ".jpg", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<CString> exact = AfxExactShownPath(CString(c.shown));
        ASSERT_EQ(exact.has_value(), c.exact.has_value()) << c.shown.toStdString();
        // Only paths that resolved are compared, byte for byte, with the name on disk.
        if (exact) {
            EXPECT_EQ(exact->ToLocal8Bit(), *c.exact);
        }
    }
}
