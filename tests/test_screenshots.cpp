// Writes a picture of each of the main window's two views, for people to look
// at: build/<dir>/screenshots/empty-view.png and list-view.png.
#include "app/TorvaneApp.h"
#include "queue/TorvaneDlg.h"

#include "support/main_window.h"
#include "support/modal.h"

#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Makes the screenshots folder next to the build's output folder if it is not there yet and
// returns its absolute path, so each saved picture lands in the same place whatever the working
// folder is.
QString ScreenshotDir()
{
    const QString dir = QString(ZELMAR_OUTPUT_DIR) + "/../screenshots";
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

}  // namespace

TEST(ScreenshotTest, BothViewsOfTheMainWindow)
{
    // The photos live only as long as this object, so the folder and its files go when the test
    // ends.
    QTemporaryDir photos;
    ASSERT_TRUE(photos.isValid());
    CList<CString> files;
    // The names mix a plain name, one inside a subfolder with spaces, a long one and several
    // extensions, so the list view shows varied rows; each file holds a single byte.
    for (const char* name : {"IMG_0001.JPG", "holiday/beach at dusk.jpg", "DSC_0420.NEF", "scan-1998-family-album-page-12.tif", "portrait.png"}) {
        const QString path = photos.filePath(name);
        // Creates the parent folder first, which only the "holiday/" name needs, so the write
        // below can open the file.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        files.AddTail(CString(path));
    }

    ModalScript script;
    RunApp(script, [&](CTorvaneDlg* dlg) {
        // Lets pending layout and paint events run so the grab shows the window as drawn, not half
        // laid out.
        QApplication::processEvents();
        EXPECT_TRUE(dlg->m_hWnd->grab().save(ScreenshotDir() + "/empty-view.png"));
        // Filling the list is what moves the window from the empty view to the list view grabbed
        // next.
        dlg->AddFilesToList(files);
        QApplication::processEvents();
        EXPECT_TRUE(dlg->m_hWnd->grab().save(ScreenshotDir() + "/list-view.png"));
    });
}

#include "app/VisualManagerWindowsEx.h"
#include "run/DlgProgressNew.h"
#include "support/repair_stubs.h"

TEST(ScreenshotTest, ProgressDialogAfterARun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StubProgramFolder stubs;
    // The repair stubs are written before the run so that AfterRun has programs to start on the
    // three files.
    WriteRepairStubs(stubs);
    QDir().mkpath(dir.filePath("in"));
    QDir().mkpath(dir.filePath("out"));
    CTorvaneDlg owner;
    owner.m_strOutputFolder = CString(dir.filePath("out"));

    // The theme is set before AfterRun builds the progress dialog, so the dialog is drawn with it.
    CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindowsEx));
    QStringList files;
    for (const char* name : {"IMG_0001.JPG", "none-IMG_0002.JPG", "DSC_0420.NEF"}) {
        const QString path = dir.filePath(QString("in/") + name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each input file gets 100 bytes.
        f.write(QByteArray(100, 'x'));
        files << path;
    }
    AfterRun(&owner, files, [&](CDlgProgressNew& dlg) {
        QApplication::processEvents();
        EXPECT_TRUE(dlg.m_hWnd->grab().save(ScreenshotDir() + "/progress-dialog.png"));
        // Ending the dialog here lets AfterRun return once the picture is saved.
        dlg.EndDialog(IDOK);
    });
}

#include "queue/AboutDlg.h"

TEST(ScreenshotTest, AboutBox)
{
    // Set before the dialog is built, so the dialog reads these names when it comes up.
    theApp.SetProfileNames(CString(L"Zelmar Photo Repair"));
    ModalScript script;
    CAboutDlg dlg;
    // The step is queued before DoModal, which blocks, and runs once the dialog is up, so the grab
    // sees the shown box.
    script.Then([&](CDialog*) {
        QApplication::processEvents();
        EXPECT_TRUE(dlg.m_hWnd->grab().save(ScreenshotDir() + "/about-box.png"));
    });
    dlg.DoModal();
}
