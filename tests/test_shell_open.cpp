// Links and folders opened through the desktop: a stand-in xdg-open first in
// PATH takes the desktop's place; what it cannot open, the user is told.
#include "app/TorvaneApp.h"
#include "queue/TorvaneDlg.h"
#include "res/Addresses.h"

#include "platform/shell/shellexecute.h"

#include "support/main_window.h"
#include "support/modal.h"
#include "support/real_prompts.h"
#include "support/stub_programs.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Every test starts real openers, because the shell seam is off, while message boxes are only
// recorded, because the prompt seam is on; PATH is saved first so each test can replace it.
class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldPath = qgetenv("PATH");
        // This folder stays empty; NoOpener makes it the whole PATH, so no xdg-open can be found.
        ASSERT_TRUE(m_empty.isValid());
        ShellSeam::Instance().active = false;
        PromptSeam::Instance().Reset();
        PromptSeam::Instance().active = true;
    }
    void TearDown() override
    {
        // An opener still running can report its failure after the test body is done, so TearDown
        // waits for it before PATH goes back and the records are cleared.
        WaitUntil([] { return ShellSeam::OpenersRunning() == 0; });
        qputenv("PATH", m_oldPath);
        PromptSeam::Instance().Reset();
    }

    // The stand-in opener: records its arguments, then runs body.
    void Opener(const QString& body)
    {
        m_stubs.Write("xdg-open", body);
        // The stub folder goes first in PATH, so its xdg-open is found before any installed one.
        qputenv("PATH", QFile::encodeName(m_stubs.Path()) + ":" + m_oldPath);
    }
    void NoOpener() { qputenv("PATH", QFile::encodeName(m_empty.path())); }

    static INT_PTR Open(const CString& target)
    {
        // Per the Win32 convention, a value above 32 means started; these tests expect 42 when an
        // opener starts and 31 (SE_ERR_NOASSOC) when none is found.
        return ShellExecuteW(nullptr, L"open", target.GetString(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    static bool WaitForOpeners()
    {
        return WaitUntil([] { return ShellSeam::OpenersRunning() == 0; });
    }
    // Every recorded message box must be a plain OK box with the error icon; the texts come back
    // in the order they were shown.
    static std::vector<CString> Told()
    {
        std::vector<CString> texts;
        for (const PromptRecord& r : Asked(PromptRecord::MessageBox)) {
            EXPECT_EQ(r.type, UINT(MB_OK | MB_ICONERROR));
            texts.push_back(r.text);
        }
        return texts;
    }

    QByteArray m_oldPath;
    QTemporaryDir m_empty;
    StubProgramFolder m_stubs;
};

}  // namespace

TEST_F(ShellOpenTest, AFolderOpensByItsOwnBytes)
{
    Opener("exit 0");
    // Three folders: a plain name, one with bytes that are not valid UTF-8, and one with
    // characters that mean something in a URL (%, space, #, ?); each must come back byte for byte
    // after percent-decoding.
    const std::string folders[] = {"/out/Rec_a.jpg/", "/out/Rec_x\xFF\xFE.jpg/", "/out/Rec_IMG_%d #1?.jpg/"};
    for (const std::string& folder : folders) {
        // Clears the arguments recorded by the last pass, so each pass sees exactly one call.
        m_stubs.Forget("xdg-open");
        EXPECT_EQ(Open(CString::FromLocal8Bit(folder)), 42);
        ASSERT_TRUE(WaitForOpeners());
        const QStringList args = m_stubs.Arguments("xdg-open");
        ASSERT_EQ(args.size(), 1);
        // Strict mode rejects a URL with unescaped characters, so a byte passed raw leaves no
        // valid scheme and the check below fails.
        const QUrl url = QUrl::fromEncoded(args[0].toLatin1(), QUrl::StrictMode);
        EXPECT_EQ(url.scheme(), QString("file"));
        EXPECT_EQ(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString(), folder);
    }
    EXPECT_TRUE(Told().empty());
}

TEST_F(ShellOpenTest, WhatTheDesktopCannotOpenIsToldWithItsTarget)
{
    QTemporaryDir dir;
    const CString folder = CString(dir.path() + "/Rec_a.jpg/");
    ASSERT_TRUE(QDir().mkpath(folder.q()));
    const CString gone = CString(dir.path() + "/Rec_gone.jpg/");
    struct Case {
        const char* name;
        const char* opener;  // null: there is none
        CString target;
        std::vector<CString> told;
    };
    // Per these cases, exit 0 tells nothing, exits 3 and 4 tell "No application", exit 2 tells
    // "Cannot find", and no opener at all tells "No application" too, though Open then returns 31.
    const Case cases[] = {
        {"opened", "exit 0", CString(L"https://example.invalid/page"), {}},
        {"folder opened", "exit 0", folder, {}},
        {"no program for a link", "exit 3", CString(L"https://example.invalid/page"), {CString(L"No application is available to open \"https://example.invalid/page\".")}},
        {"no mail program", "exit 4", CString(L"mailto:sales@example.invalid"), {CString(L"No application is available to open \"mailto:sales@example.invalid\".")}},
        {"no file manager", "exit 3", folder, {CString(L"No application is available to open \"") + folder + L"\"."}},
        {"folder gone", "exit 2", gone, {CString(L"Cannot find \"") + gone + L"\". Make sure the name is right, and then try again."}},
        {"no opener at all", nullptr, CString(L"https://example.invalid/page"), {CString(L"No application is available to open \"https://example.invalid/page\".")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the boxes recorded by the previous case, so Told sees only this one.
        PromptSeam::Instance().asked.clear();
        if (c.opener)
            Opener(c.opener);
        else
            NoOpener();
        // What the program's code sees: started, or no program for it.
        EXPECT_EQ(Open(c.target), c.opener ? 42 : 31);
        ASSERT_TRUE(WaitForOpeners());
        EXPECT_EQ(Told(), c.told);
    }
}

TEST_F(ShellOpenTest, TheCallerDoesNotWaitForTheOpener)
{
    // The opener ends when told to, or after ten seconds.
    const QString go = m_stubs.FilePath("go");
    const QString ended = m_stubs.FilePath("ended");
    // The stub checks 200 times, 0.05 s apart, for the "go" file, then creates "ended" and exits
    // 3, a code the user is told about.
    Opener(QStringLiteral("i=0; while [ ! -e '%1' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; : > '%2'; exit 3").arg(go, ended));
    EXPECT_EQ(Open(CString(L"https://example.invalid/slow")), 42);
    // Open has already returned while the stub is still looping, so "ended" is missing and one
    // opener is counted as running.
    EXPECT_FALSE(QFile::exists(ended));
    EXPECT_EQ(ShellSeam::OpenersRunning(), 1);
    // Nothing is told until the opener exits with its code.
    EXPECT_TRUE(Told().empty());

    // Creating "go" ends the stub's loop.
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(WaitForOpeners());
    EXPECT_EQ(Told(), std::vector<CString>{CString(L"No application is available to open \"https://example.invalid/slow\".")});
}

TEST_F(ShellOpenTest, TheSeamRecordsAndStartsNothing)
{
    Opener("exit 3");
    // With the seam on, the call is only recorded and still returns 42; the stub, which would exit
    // 3, never runs, so nothing is told.
    ShellSeam::Instance().active = true;
    ShellSeam::Instance().opened.clear();
    EXPECT_EQ(Open(CString(L"https://example.invalid/page")), 42);
    EXPECT_EQ(ShellSeam::OpenersRunning(), 0);
    ASSERT_EQ(ShellSeam::Instance().opened.size(), 1u);
    EXPECT_EQ(ShellSeam::Instance().opened[0].file, CString(L"https://example.invalid/page"));
    EXPECT_FALSE(m_stubs.WasRun("xdg-open"));
    EXPECT_TRUE(Told().empty());
    // Turned off again before the test ends.
    ShellSeam::Instance().active = false;
}

TEST_F(ShellOpenTest, ASideButtonWithoutABrowserShowsTheMessageBox)
{
    Opener("exit 3");
    ModalScript script;
    // The box is answered below as a real QMessageBox, so this test needs it actually shown rather
    // than only recorded.
    RealPrompts real;
    RunApp(script, [&](CTorvaneDlg* dlg) {
        QString caption;
        QString text;
        // Waits for a message box to open, keeps its caption and text, checks the error icon and
        // presses Return to close it.
        WhenUp answer(
            [] { return OpenPrompt<QMessageBox>(); },
            [&](QWidget* w) {
                auto* box = static_cast<QMessageBox*>(w);
                caption = box->windowTitle();
                text = box->text();
                EXPECT_EQ(box->icon(), QMessageBox::Critical);
                Press(box, Qt::Key_Return);
            });
        QTest::mouseClick(dlg->m_btnHomePage.m_hWnd, Qt::LeftButton, Qt::NoModifier, dlg->m_btnHomePage.m_hWnd->rect().center());
        // Both must be true: the box was answered and the opener that failed has exited.
        ASSERT_TRUE(WaitUntil([&] { return answer.Done() && ShellSeam::OpenersRunning() == 0; }));
        EXPECT_EQ(text, QStringLiteral("No application is available to open \"%1\".").arg(QString::fromWCharArray(kHomePageUrl)));
        EXPECT_EQ(caption, QString("Zelmar Photo Repair"));
        EXPECT_EQ(m_stubs.Arguments("xdg-open"), QStringList{QString::fromWCharArray(kHomePageUrl)});
        // Closing the box leaves the main window up.
        EXPECT_TRUE(dlg->m_hWnd->isVisible());
    });
}
