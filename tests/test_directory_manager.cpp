// Creating every level of a path, outermost first.
#include "platform/core/files.h"
#include "run/DirectoryManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Records every CreateDirectoryW call; with `answer` set, nothing reaches the
// file system.
class CreateDirectoryRecorder {
public:
    // The hook logs each path passed to CreateDirectoryW and returns answer. With nullopt the call
    // goes on to the file system, so the on-disk tests still record the order.
    explicit CreateDirectoryRecorder(std::optional<BOOL> answer)
    {
        AfxSetCreateDirectoryHook([this, answer](const CString& path) -> std::optional<BOOL> {
            m_calls << path.q();
            return answer;
        });
    }
    // Clearing the hook here keeps a later test from writing into a destroyed recorder.
    ~CreateDirectoryRecorder() { AfxSetCreateDirectoryHook({}); }
    const QStringList& Calls() const { return m_calls; }

private:
    QStringList m_calls;
};

}  // namespace

TEST(DirectoryManagerTest, CallsForEveryLevelInOrder)
{
    struct Case {
        QString path;
        QStringList calls;
        bool result;
    };
    // Each prefix ending just before a slash is tried, then the whole path, so there are slashes
    // plus one calls; a doubled slash adds a level ending in a slash. A path with no slash makes
    // no call and returns false.
    const Case cases[] = {
        {"", {}, false},
        {"out", {}, false},
        {"D:\\out\\x", {}, false},  // a backslash is a name character here
        {"/out", {"/", "/out"}, true},
        {"/out/", {"/", "/out", "/out/"}, true},
        {"/out/Rec_b.jpg/", {"/", "/out", "/out/Rec_b.jpg", "/out/Rec_b.jpg/"}, true},
        {"/a//b", {"/", "/a", "/a/", "/a/b"}, true},
        {"out/sub", {"out", "out/sub"}, true},
        {"/", {"/", "/"}, true},
    };
    for (const Case& c : cases) {
        // Both answers give the same result and the same calls, so the return value does not
        // follow CreateDirectoryW's answer.
        for (BOOL answer : {FALSE, TRUE}) {
            CreateDirectoryRecorder recorder(answer);
            CDirectoryManager manager;
            EXPECT_EQ(manager.CreateDirectories(CString(c.path)), c.result) << c.path.toStdString();
            EXPECT_EQ(recorder.Calls(), c.calls) << c.path.toStdString();
        }
    }
}

class DirectoryManagerOnDiskTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString P(const QString& name) const { return m_dir.path() + "/" + name; }
    QTemporaryDir m_dir;
};

TEST_F(DirectoryManagerOnDiskTest, CreatesTheJobFolderBelowAnExistingFolder)
{
    ASSERT_TRUE(QDir().mkpath(P("out")));
    CreateDirectoryRecorder recorder(std::nullopt);
    CDirectoryManager manager;
    EXPECT_TRUE(manager.CreateDirectories(CString(P("out/Rec_b.jpg/"))));
    EXPECT_TRUE(QFileInfo(P("out/Rec_b.jpg")).isDir());
    // Every level from the root down, the closing separator last.
    ASSERT_GE(recorder.Calls().size(), 4);
    EXPECT_EQ(recorder.Calls().first(), "/");
    EXPECT_EQ(recorder.Calls().mid(recorder.Calls().size() - 3),
              (QStringList{P("out"), P("out/Rec_b.jpg"), P("out/Rec_b.jpg/")}));
    // The root is one of the calls, so the count is the number of slashes plus one.
    EXPECT_EQ(recorder.Calls().size(), P("out/Rec_b.jpg/").count('/') + 1);

    // Again: everything exists, nothing changes, still true.
    EXPECT_TRUE(manager.CreateDirectories(CString(P("out/Rec_b.jpg/"))));
    // The second pass adds nothing to out.
    EXPECT_EQ(QDir(P("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Rec_b.jpg"});
}

TEST_F(DirectoryManagerOnDiskTest, CreatesSeveralMissingLevelsAndDoubledSeparators)
{
    CDirectoryManager manager;
    EXPECT_TRUE(manager.CreateDirectories(CString(P("a/b//c/"))));
    EXPECT_TRUE(QFileInfo(P("a/b/c")).isDir());
}

TEST_F(DirectoryManagerOnDiskTest, ALevelThatCannotBeMadeStillLetsTheDeeperCallsHappen)
{
    QFile blocker(P("out"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a plain file where a folder should be
    blocker.close();

    CreateDirectoryRecorder recorder(std::nullopt);
    CDirectoryManager manager;
    // Returns true even though out is a file and nothing below it can be made, and it still tries
    // every deeper level.
    EXPECT_TRUE(manager.CreateDirectories(CString(P("out/deep/Rec_b.jpg/"))));
    EXPECT_EQ(recorder.Calls().mid(recorder.Calls().size() - 4),
              (QStringList{P("out"), P("out/deep"), P("out/deep/Rec_b.jpg"), P("out/deep/Rec_b.jpg/")}));
    EXPECT_TRUE(QFileInfo(P("out")).isFile());
    EXPECT_FALSE(QFileInfo::exists(P("out/deep")));
}

TEST_F(DirectoryManagerOnDiskTest, ARelativePathIsMadeBelowTheCurrentFolder)
{
    // The current folder is restored before any check, so a failed expectation cannot leave it
    // changed for later tests.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    CDirectoryManager manager;
    const bool result = manager.CreateDirectories(CString(L"out/sub"));
    QDir::setCurrent(previous);
    EXPECT_TRUE(result);
    EXPECT_TRUE(QFileInfo(P("out/sub")).isDir());
}

TEST_F(DirectoryManagerOnDiskTest, TellsWhetherItMadeTheDeepestLevelItself)
{
    ASSERT_TRUE(QDir().mkpath(P("out/existing")));
    // QFile::link makes a symbolic link to the existing folder.
    ASSERT_TRUE(QFile::link(P("out/existing"), P("out/link")));
    struct Case {
        QString path;
        bool made;
    };
    const Case cases[] = {
        {P("out/new/"), true},
        {P("out/new2"), true},
        {P("out/a/b/c/"), true},
        {P("out/existing/"), false},
        {P("out/link/"), false},  // a link at the name is no folder of ours
        {P("out/new/"), false},   // made by the first call, not by this one
    };
    for (const Case& c : cases) {
        CreateDirectoryRecorder recorder(std::nullopt);
        CDirectoryManager manager;
        // made starts as the opposite of the expected value, so the check proves the call writes
        // it.
        bool made = !c.made;
        EXPECT_TRUE(manager.CreateDirectories(CString(c.path), &made));
        EXPECT_EQ(made, c.made) << c.path.toStdString();
        // Every level is still tried.
        EXPECT_EQ(recorder.Calls().size(), c.path.count('/') + 1) << c.path.toStdString();
    }
    bool made = true;
    CDirectoryManager manager;
    // A path with no slash fails and reports made as false.
    EXPECT_FALSE(manager.CreateDirectories(CString(L"out"), &made));
    EXPECT_FALSE(made);
}
