// Starting a program from an argument list and waiting for it.
#include "platform/shell/process.h"
#include "support/stub_programs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Gives an empty string when the file cannot be opened, so a report the program never wrote fails
// the comparisons rather than the read.
QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Starts the program with each argument as its own list element. On success it waits for the
// program and closes the handle; a failed start must hand out no handle. Returns whether the
// program started.
BOOL RunAndWait(const QString& program, const QStringList& arguments)
{
    SHELLEXECUTEINFOW sei;
    sei.lpFile = CString(program);
    for (const QString& argument : arguments)
        sei.arguments.push_back(CString(argument));
    const BOOL started = ShellExecuteExW(&sei);
    if (started) {
        EXPECT_NE(sei.hProcess, nullptr);
        WaitForSingleObject(sei.hProcess, INFINITE);
        CloseHandle(sei.hProcess);
    } else {
        EXPECT_EQ(sei.hProcess, nullptr);
    }
    return started;
}

}  // namespace

TEST(ProcessTest, ArgumentsArriveExactlyAsListed)
{
    StubProgramFolder stubs;
    stubs.Write("prog");
    // The list holds quotes, shell substitutions, separators, a wildcard, an empty string and
    // non-ASCII text. Any of them passed through a shell would be split, expanded or run, and
    // either substitution would create a file named injected.
    const QStringList arguments = {
        "plain",
        "with blank",
        "quote\"d",
        "single'q",
        "new\nline",
        "-leading-dash",
        "$(touch injected)",
        "`touch injected`",
        "a;b|c&d>e",
        "back\\slash",
        "*",
        "",
        "ü\u00e9\u6f22",
    };
    ASSERT_TRUE(RunAndWait(stubs.FilePath("prog"), arguments));
    EXPECT_EQ(stubs.Arguments("prog"), arguments);
    // Both the stub folder and the test's own current folder are checked, since a substituted
    // command would run in whichever folder the program started in.
    EXPECT_FALSE(QFile::exists(stubs.FilePath("injected")));
    EXPECT_FALSE(QFile::exists("injected"));
}

TEST(ProcessTest, ProgramGetsNullStreamsOurFolderAndNoInheritedFiles)
{
    StubProgramFolder stubs;
    const QString report = stubs.FilePath("report");
    const QString marker = stubs.FilePath("marker");
    // The script writes the targets of descriptors 0, 1 and 2 on one line each, then its working
    // folder, then the target of every descriptor it has open. Its two echoes check that the null
    // streams take output without failing.
    stubs.Write("prog", QStringLiteral(
                            "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                            "open=$(for f in /proc/$$/fd/*; do readlink \"$f\"; done)\n"
                            "printf '%s\\n%s\\n%s\\n' \"$streams\" \"$(pwd)\" \"$open\" > '%1'\n"
                            "echo to-stdout; echo to-stderr >&2")
                            .arg(report));
    // A descriptor without close-on-exec must not reach the program.
    const int leaked = ::open(marker.toLocal8Bit().constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(leaked, 0);

    // The current folder is set to the stub folder so the program's working folder can be
    // compared. It is restored, and the marker closed, before the start is asserted, so a failed
    // start still leaves the test process as it was.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(stubs.Path()));
    const BOOL started = RunAndWait(stubs.FilePath("prog"), {});
    QDir::setCurrent(previous);
    ::close(leaked);
    ASSERT_TRUE(started);

    const QStringList lines = ReadText(report).split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "/dev/null");
    EXPECT_EQ(lines[1], "/dev/null");
    EXPECT_EQ(lines[2], "/dev/null");
    // Canonical paths are compared so that a temporary folder reached through a link still
    // matches.
    EXPECT_EQ(QFileInfo(lines[3]).canonicalFilePath(), QFileInfo(stubs.Path()).canonicalFilePath());
    // Everything after the working folder is the descriptor listing. The marker's descriptor
    // lacked close-on-exec and must still be absent from it.
    EXPECT_FALSE(lines.mid(4).contains(QFileInfo(marker).canonicalFilePath()));
}

TEST(ProcessTest, HandedFilesArriveInOrderFromThreeAndNothingElse)
{
    StubProgramFolder stubs;
    const QString report = stubs.FilePath("report");
    // Each report line is a descriptor number, a blank and the descriptor's target.
    stubs.Write("prog", QStringLiteral("for f in /proc/$$/fd/*; do printf '%s %s\\n' \"${f##*/}\" \"$(readlink \"$f\")\"; done > '%1'")
                            .arg(report));
    const QString first = stubs.FilePath("first");
    const QString second = stubs.FilePath("second");
    const QString other = stubs.FilePath("other");
    int fds[3];
    int n = 0;
    for (const QString& path : {first, second, other}) {
        // All three are opened close-on-exec, so only those listed in inheritedFiles can reach the
        // program. other is never listed and must not appear.
        fds[n] = ::open(path.toLocal8Bit().constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fds[n], 0);
        ++n;
    }

    SHELLEXECUTEINFOW sei;
    sei.lpFile = CString(stubs.FilePath("prog"));
    // In the reverse order of their numbers: no move may overwrite another.
    sei.inheritedFiles = {fds[1], fds[0]};
    ASSERT_TRUE(ShellExecuteExW(&sei));
    WaitForSingleObject(sei.hProcess, INFINITE);
    CloseHandle(sei.hProcess);
    for (int fd : fds)
        ::close(fd);

    QStringList lines = ReadText(report).split('\n', Qt::SkipEmptyParts);
    // Keeps only the lines that start with a descriptor number.
    lines = lines.filter(QRegularExpression("^[0-9]+ "));
    // The shell's own descriptor for the loop's listing may show up; ours are 3 and 4.
    EXPECT_TRUE(lines.contains("3 " + QFileInfo(second).canonicalFilePath())) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("4 " + QFileInfo(first).canonicalFilePath())) << lines.join('|').toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.endsWith(QFileInfo(other).canonicalFilePath())) << line.toStdString();
    // The list position gives the number, 3 plus the index: index 1, the first file, is descriptor
    // 4. A true second argument adds a trailing slash.
    EXPECT_EQ(AfxInheritedFilePath(1, false), CString(L"/proc/self/fd/4"));
    EXPECT_EQ(AfxInheritedFilePath(0, true), CString(L"/proc/self/fd/3/"));
}

TEST(ProcessTest, WaitReturnsOnlyAfterTheProgramHasEnded)
{
    StubProgramFolder stubs;
    const QString done = stubs.FilePath("done");
    // The program writes its file only after sleeping, so a wait that returned early would leave
    // the file missing or empty.
    stubs.Write("prog", QStringLiteral("sleep 0.3; echo done > '%1'").arg(done));
    ASSERT_TRUE(RunAndWait(stubs.FilePath("prog"), {}));
    EXPECT_EQ(ReadText(done), "done\n");
}

TEST(ProcessTest, AProgramThatCannotStartFailsAtOnce)
{
    StubProgramFolder stubs;
    stubs.Write("not-executable");
    QFile::setPermissions(stubs.FilePath("not-executable"), QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(QDir().mkpath(stubs.FilePath("folder")));

    // A missing path, a file without execute bits, a folder and an empty path must each fail
    // within 5 seconds rather than after a timeout. Afterwards the stub must report that it never
    // ran.
    for (const QString& program : {stubs.FilePath("missing"), stubs.FilePath("not-executable"), stubs.FilePath("folder"), QString()}) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(RunAndWait(program, {"x"})) << program.toStdString();
        EXPECT_LT(timer.elapsed(), 5000);
    }
    EXPECT_FALSE(stubs.WasRun("not-executable"));
}
