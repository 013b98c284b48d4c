// Writes a picture of each of the main window's two views, for people to look
// at: build/<dir>/screenshots/empty-view.png and list-view.png.
#include "app/TorvaneApp.h"
#include "queue/TorvaneDlg.h"

#include "support/modal.h"

#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QString ScreenshotDir()
{
    const QString dir = QString(ZELMAR_OUTPUT_DIR) + "/../screenshots";
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

}  // namespace

TEST(ScreenshotTest, BothViewsOfTheMainWindow)
{
    QTemporaryDir photos;
    ASSERT_TRUE(photos.isValid());
    CList<CString> files;
    for (const char* name : {"IMG_0001.JPG", "holiday/beach at dusk.jpg", "DSC_0420.NEF", "scan-1998-family-album-page-12.tif", "portrait.png"}) {
        const QString path = photos.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        files.AddTail(CString(path));
    }

    ModalScript script;
    script.Then([&](CDialog* d) {
        auto* dlg = dynamic_cast<CTorvaneDlg*>(d);
        ASSERT_NE(dlg, nullptr);
        QApplication::processEvents();
        EXPECT_TRUE(dlg->m_hWnd->grab().save(ScreenshotDir() + "/empty-view.png"));
        dlg->AddFilesToList(files);
        QApplication::processEvents();
        EXPECT_TRUE(dlg->m_hWnd->grab().save(ScreenshotDir() + "/list-view.png"));
    });
    theApp.InitInstance();
}

#include "app/VisualManagerWindowsEx.h"
#include "run/DlgProgressNew.h"
#include "support/repair_stubs.h"

TEST(ScreenshotTest, ProgressDialogAfterARun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StubProgramFolder stubs;
    WriteRepairStubs(stubs);
    QDir().mkpath(dir.filePath("in"));
    QDir().mkpath(dir.filePath("out"));
    CTorvaneDlg owner;
    owner.m_strOutputFolder = CString(dir.filePath("out"));

    CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindowsEx));
    ModalScript script;
    CDlgProgressNew dlg;
    dlg.m_pOwner = &owner;
    for (const char* name : {"IMG_0001.JPG", "none-IMG_0002.JPG", "DSC_0420.NEF"}) {
        const QString path = dir.filePath(QString("in/") + name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'x'));
        dlg.m_lstPhotoFiles.AddTail(CString(path));
        dlg.m_lstReferenceFiles.AddTail(CString());
    }
    script.Then([&](CDialog*) {
        ASSERT_TRUE(WaitUntil([&] { return !dlg.m_bRunning; }));
        QApplication::processEvents();
        EXPECT_TRUE(dlg.m_hWnd->grab().save(ScreenshotDir() + "/progress-dialog.png"));
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
}

#include "queue/AboutDlg.h"

TEST(ScreenshotTest, AboutBox)
{
    theApp.SetProfileNames(CString(L"Zelmar Photo Repair"));
    ModalScript script;
    CAboutDlg dlg;
    script.Then([&](CDialog*) {
        QApplication::processEvents();
        EXPECT_TRUE(dlg.m_hWnd->grab().save(ScreenshotDir() + "/about-box.png"));
    });
    dlg.DoModal();
}
