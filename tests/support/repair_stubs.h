// Outside programs for whole repair runs. The ffmpeg stand-in writes a
// 600-byte picture, which lands in the job folder, except for inputs named
// "none*" or "sub*" or lying in a folder named "fail" (nothing); for "sub*"
// the parser stand-in makes only a sub-folder in the job folder. An input whose name has a "wait-<name>" file in the stubs'
// folder holds its job until "go-<name>" appears there. Below them, the
// progress dialog run over such files.
#pragma once

#include "support/modal.h"
#include "support/stub_programs.h"

#include "queue/TorvaneDlg.h"
#include "res/resource.h"
#include "run/DlgProgressNew.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void WriteRepairStubs(const StubProgramFolder& stubs)
{
    stubs.Write("ffmpeg", QStringLiteral("in=$(readlink -f \"$2\"); out=\"$5\"; name=$(basename \"$in\")\n"
                                         "stubs='%1'\n"
                                         "if [ -e \"$stubs/wait-$name\" ]; then\n"
                                         "  while [ ! -e \"$stubs/go-$name\" ]; do sleep 0.02; done\n"
                                         "fi\n"
                                         "case \"$in\" in */fail/*) exit 0 ;; esac\n"
                                         "case \"$name\" in\n"
                                         "  none*|sub*) ;;\n"
                                         "  *) head -c 600 /dev/zero > \"$out\" ;;\n"
                                         "esac\n")
                              .arg(stubs.Path()));
    // The parser alone writes into the job folder itself.
    stubs.Write("ZelmarImageParser", QStringLiteral("case \"$(basename \"$2\")\" in __sub*) mkdir -p \"$(dirname \"$2\")/sub\" ;; esac\n"));
}

// Makes the job of the named input wait until Release is called for it.
inline void HoldJob(const StubProgramFolder& stubs, const QString& name)
{
    QFile file(stubs.FilePath("wait-" + name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
}

inline void ReleaseJob(const StubProgramFolder& stubs, const QString& name)
{
    QFile file(stubs.FilePath("go-" + name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
}

// What "Repair Files" hands a progress dialog: its owner and the files, each
// with an empty reference.
inline void HandOver(CDlgProgressNew& dlg, CTorvaneDlg* owner, const QStringList& files)
{
    dlg.m_pOwner = owner;
    for (const QString& f : files) {
        dlg.m_lstPhotoFiles.AddTail(CString(f));
        dlg.m_lstReferenceFiles.AddTail(CString());
    }
}

// Runs a progress dialog over the files handed over as "Repair Files" does;
// body sees it once its run is over.
inline void AfterRun(CTorvaneDlg* owner, const QStringList& files, const std::function<void(CDlgProgressNew&)>& body)
{
    ModalScript script;
    CDlgProgressNew dlg;
    HandOver(dlg, owner, files);
    script.Then([&](CDialog*) {
        ASSERT_TRUE(WaitUntil([&] { return !dlg.m_bRunning; }));
        body(dlg);
    });
    dlg.DoModal();
}

// The body for a progress dialog that opens: waits for the end of its run,
// lets check see it, and closes it with its button.
inline ModalScript::Body FinishRun(const std::function<void(CDlgProgressNew&)>& check = {})
{
    return [check](CDialog* d) {
        auto* dlg = dynamic_cast<CDlgProgressNew*>(d);
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return !dlg->m_bRunning; }, 60000));
        if (check)
            check(*dlg);
        Button(dlg, IDC_BTN_STOP)->click();
    };
}

// A workspace for whole repair runs: a folder with "in" and "out" beside the
// stand-in programs.
class RepairWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(P("in")));
        ASSERT_TRUE(QDir().mkpath(P("out")));
        WriteRepairStubs(m_stubs);
    }

    QString P(const QString& name) const { return m_dir.path() + "/" + name; }
    // A 100-byte input file below "in", folders made as needed.
    QString In(const QString& name)
    {
        const QString path = P("in/" + name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'x'));
        return path;
    }

    QTemporaryDir m_dir;
    StubProgramFolder m_stubs;
};
