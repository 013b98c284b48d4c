/*
 * Tests the main dialog's file queue through its own controls. Files reach the queue by four
 * routes: the open-file prompt behind the drop zone and Add buttons, direct Queue calls, file URLs
 * dropped on the drop zone, and the remove buttons. QueueFolder builds a private temporary
 * directory of ordinary files, folders, FIFOs, sockets and symbolic links, so each test can offer
 * paths the queue must take or skip. QueuedPaths reads the grid back as the queue. DragAndDrop
 * replays a desktop's enter, move, drop and leave events, and ExpectListView checks which controls
 * and colours belong to the empty view or the list view. Each body runs inside RunMainWindow, and
 * the PromptSeam singleton supplies canned file answers and records each prompt shown.
 */
#include "queue/FileQueue.h"
#include "queue/TorvaneDlg.h"
#include "res/resource.h"

#include "platform/ui/drop.h"

#include "support/main_window.h"
#include "support/modal.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <cwctype>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A folder of its own with a few photo files, a folder and special files.
class QueueFolder {
public:
    QueueFolder()
    {
        // An invalid temporary directory would send every later path nowhere, so it is reported as
        // a failure at once rather than as puzzling misses in each case.
        EXPECT_TRUE(m_dir.isValid());
    }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Creates or overwrites name with bytes and returns its full path even when opening failed,
    // which the EXPECT reports with the name. The default payload is short and non-empty; the
    // large tests pass {} to make thousands of empty files cheaply.
    QString File(const QString& name, const QByteArray& bytes = QByteArray("\xFF\xD8\xFF\xE0 not a real photo"))
    {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write(bytes);
        return Path(name);
    }
    QString Folder(const QString& name)
    {
        EXPECT_TRUE(QDir(m_dir.path()).mkpath(name));
        return Path(name);
    }
    QString Fifo(const QString& name)
    {
        // A named pipe exists on disk but is neither a regular file nor a folder, which is exactly
        // what the queue must tell apart; mode 0600 keeps it to the owner.
        EXPECT_EQ(::mkfifo(QFile::encodeName(Path(name)).constData(), 0600), 0);
        return Path(name);
    }
    QString Socket(const QString& name)
    {
        // The socket file appears only when a Unix domain socket is bound to the path. The path
        // must be shorter than sun_path so the zero-initialised addr still ends in a terminating
        // zero, and the descriptor stays open in m_socket until the destructor.
        const QByteArray local = QFile::encodeName(Path(name));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        EXPECT_LT(size_t(local.size()), sizeof(addr.sun_path));
        std::memcpy(addr.sun_path, local.constData(), size_t(local.size()));
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(::bind(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        return Path(name);
    }
    QString Link(const QString& name, const QString& target)
    {
        // On this platform QFile::link makes a symbolic link, and the target need not exist, which
        // is how the dangling case is built.
        EXPECT_TRUE(QFile::link(target, Path(name)));
        return Path(name);
    }
    ~QueueFolder()
    {
        // Only the descriptor needs closing here; the socket file itself goes when m_dir removes
        // the directory.
        if (m_socket >= 0)
            ::close(m_socket);
    }

private:
    QTemporaryDir m_dir;
    // -1 marks that no socket was bound, so the destructor closes nothing.
    int m_socket = -1;
};

// Collects the column 0 label of each row from top to bottom as a QString, which every test treats
// as the queued path and compares with the paths QueueFolder returned.
QStringList QueuedPaths(CTorvaneDlg* dlg)
{
    QStringList paths;
    for (int i = 0; i < dlg->m_wndQueueGrid.GetRowCount(); ++i)
        paths << dlg->m_wndQueueGrid.GetRow(i)->GetItem(0)->GetLabel().q();
    return paths;
}

// Builds a drag payload of file URLs in the order given, repeats included. The caller owns the
// object, which the tests keep in a unique_ptr or on the stack.
QMimeData* FileUrls(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

// enterAccepted and dropAccepted record what the target answered. proposed is the action the drop
// offered before it was sent, and action is the one it ended with.
struct DropResult {
    bool enterAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction proposed = Qt::IgnoreAction;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Drags data onto a widget and lets go, as the desktop does: an enter, a
// move, then the drop.
DropResult DragAndDrop(QWidget* target, QMimeData* data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
                       Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    DropResult result;
    // The centre of the target's own rect keeps every event inside the widget whatever its size.
    const QPoint pos = target->rect().center();
    QDragEnterEvent enter(pos, actions, data, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &enter);
    result.enterAccepted = enter.isAccepted();
    QDragMoveEvent move(pos, actions, data, Qt::LeftButton, mods);
    QApplication::sendEvent(target, &move);
    // Unlike the drag events, QDropEvent takes its position as a QPointF.
    QDropEvent drop(QPointF(pos), actions, data, Qt::LeftButton, mods);
    // The proposed action is read before dispatch: Qt derives it from the offered actions and the
    // modifiers, so with Shift and Copy|Move the later test expects Move.
    result.proposed = drop.proposedAction();
    QApplication::sendEvent(target, &drop);
    result.dropAccepted = drop.isAccepted();
    result.action = drop.dropAction();
    // The leave closes the drag, so whatever the target keeps between enter and drop does not
    // carry into the next call.
    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);
    return result;
}

// What the window shows: the list view while the queue holds rows.
void ExpectListView(CTorvaneDlg* dlg, bool list)
{
    QWidget* w = dlg->m_hWnd;
    auto visible = [&](int id) {
        // Controls are looked up by dialog ID under the top-level widget. A control that is
        // missing counts as hidden, so a missing control and a hidden one give the same result.
        QWidget* c = AfxFindDlgItem(w, id);
        return c && c->isVisible();
    };
    // These belong only to the list view and must be visible exactly when list is true; the group
    // below is the reverse.
    for (int id : {IDC_BTN_ADD, IDC_BTN_REMOVE_SELECTED, IDC_BTN_REMOVE_ALL, IDC_BTN_REPAIR_FILES, IDC_STC_LIST_LOGO})
        EXPECT_EQ(visible(id), list) << id;
    EXPECT_EQ(dlg->m_wndQueueGrid.m_hWnd->isVisible(), list);
    for (int id : {IDC_STC_HEADER_LOGO, IDC_BTN_DROP_ZONE, IDC_STC_BANNER})
        EXPECT_EQ(visible(id), !list) << id;
    // The tag line stays hidden in both views.
    EXPECT_FALSE(visible(IDC_STC_TAG_LINE));
    const QColor background = list ? QColor(250, 250, 250) : QColor(242, 245, 248);
    // COLORREF keeps red in the low byte, so 0xF8F5F2 is red 242, green 245, blue 248, the same
    // colour as the QColor above; 0xFAFAFA is grey 250 either way.
    EXPECT_EQ(dlg->GetBackgroundColor(), list ? COLORREF(0xFAFAFA) : COLORREF(0xF8F5F2));
    // The widget palette is checked as well, so a stored colour that never reached the window
    // still fails.
    EXPECT_EQ(w->palette().color(QPalette::Window), background);
}

// Integer midpoint of a rect: left 0 and right 41 give x 20.
QPoint Centre(const CRect& r)
{
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void Click(CWnd& button)
{
    // Pending events are handled after the click, so work the click posts has run before the test
    // looks at the grid or the view.
    QTest::mouseClick(button.m_hWnd, Qt::LeftButton);
    QApplication::processEvents();
}

}  // namespace

TEST(FileQueueTest, AddFilesToListSkipsDuplicatesFoldersAndWhatIsNoFile)
{
    // The table cases below rely on these names sitting side by side in one directory.
    QueueFolder folder;
    const QString queued = folder.File("queued.jpg");
    const QString queuedUpper = folder.File("QUEUED.jpg");
    const QString a = folder.File("a.jpg");
    const QString b = folder.File("b.png");
    const QString c = folder.File("c.nef");
    const QString dir = folder.Folder("photos.jpg");
    const QString missing = folder.Path("missing.jpg");
    const QString fifo = folder.Fifo("pipe.jpg");
    const QString socket = folder.Socket("sock.jpg");
    const QString fileLink = folder.Link("link.jpg", a);
    const QString dirLink = folder.Link("dirlink.jpg", dir);
    const QString dangling = folder.Link("dangling.jpg", missing);
    // The blank cases rely on the C library's wide classification: em space counts as a blank,
    // no-break space does not. These asserts stop the test early if the environment classifies
    // them otherwise.
    ASSERT_TRUE(std::iswspace(0x2003));
    ASSERT_FALSE(std::iswspace(0x00A0));
    const QString emSpace(QChar(0x2003)), noBreakSpace(QChar(0x00A0));
    // Blanks that belong to a name, with a neighbour whose name lacks them.
    const QString trailing = folder.File("u.jpg ");
    // u.jpg sits beside the name with a trailing blank, so trimming that name would land on a
    // different real file.
    const QString trailingNeighbour = folder.File("u.jpg");
    // Likewise " v.jpg" and v.jpg both exist, so a leading blank that belongs to a name must not
    // be stripped.
    const QString leading = folder.File(" v.jpg");
    folder.File("v.jpg");
    // w.jpg has no twin with a blank, so "w.jpg " only resolves once it is trimmed.
    const QString onlyTrimmed = folder.File("w.jpg");

    struct Case {
        const char* name;
        QStringList input;
        QStringList added;  // rows after the one queued before
    };
    // Worked case, blanks around: the first entry trims to a and is added, the second repeats a
    // and is skipped, and the third trims to queued, which is already present. Only a is added.
    // The link to a file is queued under its own path, so a still follows it as a separate row.
    const Case cases[] = {
        {"already queued", {queued}, {}},
        {"twice in one list", {a, a}, {a}},
        {"another letter case", {queuedUpper}, {queuedUpper}},
        {"blanks around", {"  " + a + "\t", a, " \r\n" + queued + " "}, {a}},
        {"wide blanks are blanks", {emSpace + b + emSpace}, {b}},
        {"a no-break space is part of the name", {noBreakSpace + b}, {}},
        {"a blank that ends a name stays", {trailing, trailingNeighbour + "\t"}, {trailing, trailingNeighbour}},
        {"a blank that starts a name stays", {leading}, {leading}},
        {"blanks no name holds go", {onlyTrimmed + " "}, {onlyTrimmed}},
        {"folder", {dir, dir + "/"}, {}},
        {"missing path", {missing}, {}},
        {"empty text", {"", "   "}, {}},
        {"FIFO", {fifo}, {}},
        {"socket", {socket}, {}},
        {"device", {"/dev/null"}, {}},
        {"link to a file, under its own path", {fileLink, a}, {fileLink, a}},
        {"link to a folder", {dirLink}, {}},
        {"dangling link", {dangling}, {}},
        {"order of adding", {c, a, b}, {c, a, b}},
        {"mixed", {missing, c, dir, fifo, a, c}, {c, a}},
    };

    RunMainWindow([&](CTorvaneDlg* dlg) {
        // Each case starts from a grid holding only queued, so duplicates are judged against that
        // one earlier row, and the expected rows are queued followed by added.
        for (const Case& k : cases) {
            dlg->m_wndQueueGrid.RemoveAll();
            Queue(dlg, {queued});
            Queue(dlg, k.input);
            EXPECT_EQ(QueuedPaths(dlg), QStringList{queued} + k.added) << k.name;
        }
        // Nothing skipped says so.
        EXPECT_TRUE(PromptSeam::Instance().asked.empty());
    });
}

TEST(FileQueueTest, FirstFileShowsTheListWithTypeNoteAndWrappedPath)
{
    QueueFolder folder;
    // The folder name is repeated four times so the full path cannot fit on one line of the first
    // column and must wrap.
    const QString longFolder = folder.Folder(QString("a_long_folder_name_for_damaged_camera_pictures_").repeated(4));
    const QString photo = folder.File(QString("%1/IMG_0001_taken_on_a_long_trip_through_the_mountains.jpg").arg(QFileInfo(longFolder).fileName()));
    const QString png = folder.File("b.png");
    const QString jpg = folder.File("c.JPG");

    RunMainWindow([&](CTorvaneDlg* dlg) {
        ExpectListView(dlg, false);
        Queue(dlg, {photo});
        ExpectListView(dlg, true);

        CBCGPReportCtrlEx& grid = dlg->m_wndQueueGrid;
        ASSERT_EQ(grid.GetRowCount(), 1);
        CBCGPGridRow* row = grid.GetRow(0);
        const QMimeDatabase mimes;
        // The type column shows the MIME comment found from the file name's extension, not from
        // its contents.
        EXPECT_EQ(row->GetItem(1)->GetLabel().q(), mimes.mimeTypeForFile(photo, QMimeDatabase::MatchExtension).comment());
        EXPECT_FALSE(row->GetItem(1)->GetLabel().IsEmpty());
        // The third column holds a fixed note drawn in light grey text.
        EXPECT_EQ(row->GetItem(2)->GetLabel(), CString(L"No reference file needed"));
        EXPECT_EQ(row->GetItem(2)->GetTextColor(), RGB(192, 192, 192));
        EXPECT_EQ(row->GetItem(0)->GetValue().vt, VT_BSTR);
        // No column of a row may be edited in place.
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(row->GetItem(i)->IsAllowEdit()) << i;
            EXPECT_TRUE(row->GetItem(i)->IsReadOnly()) << i;
        }
        // Only the path column wraps; the type column must carry neither flag.
        const DWORD wrapFlags = BCGP_GRID_ITEM_MULTILINE | BCGP_GRID_ITEM_WORDWRAP;
        EXPECT_EQ(row->GetItem(0)->GetFlags() & wrapFlags, wrapFlags);
        EXPECT_EQ(row->GetItem(1)->GetFlags() & wrapFlags, 0u);

        // The icon comes from the shared list, one entry per file type.
        Queue(dlg, {png, jpg});
        ASSERT_EQ(grid.GetRowCount(), 3);
        CImageList* icons = grid.GetImageList();
        ASSERT_NE(icons, nullptr);
        const int photoIcon = grid.GetRow(0)->GetItem(0)->GetImage();
        const int pngIcon = grid.GetRow(1)->GetItem(0)->GetImage();
        EXPECT_GE(photoIcon, 0);
        EXPECT_LT(photoIcon, icons->GetImageCount());
        EXPECT_FALSE(icons->GetIcon(photoIcon).isNull());
        // b.png has a different MIME type from the .jpg photo, so it gets a different icon index,
        // while c.JPG maps to the same type and shares the photo's entry.
        EXPECT_NE(pngIcon, photoIcon);
        EXPECT_EQ(grid.GetRow(2)->GetItem(0)->GetImage(), photoIcon);
        // Rows are removed last first, so index 1 still names the png row when it goes.
        grid.RemoveRow(2, TRUE);
        grid.RemoveRow(1, TRUE);

        // The long path wraps onto a second line inside its 40-pixel row.
        ASSERT_EQ(grid.GetRowHeight(), 40);
        const QImage image = grid.m_hWnd->grab().toImage();
        const CRect item = grid.GetItemRect(0, 0);
        // Text starts after a 4-pixel margin, the icon and another 4 pixels; with item.left 0 and
        // a 16-pixel icon the scan would start at x 24.
        const int textLeft = item.left + 4 + icons->GetImageSize().cx + 4;
        int lines = 0, firstInk = -1, lastInk = -1;
        bool inLine = false;
        // Each pixel row across the text span counts as ink if any pixel has lightness below 128,
        // and a line is counted at each change from blank to ink. Ink on rows 10 to 18 and 24 to
        // 32 gives 2 lines, firstInk 10 and lastInk 32.
        for (int y = grid.GetListRect().top; y < grid.GetListRect().bottom; ++y) {
            bool ink = false;
            for (int x = textLeft; x < item.right - 4 && !ink; ++x)
                ink = image.pixelColor(x, y).lightness() < 128;
            if (ink && !inLine)
                ++lines;
            if (ink) {
                lastInk = y;
                if (firstInk < 0)
                    firstInk = y;
            }
            inLine = ink;
        }
        EXPECT_GE(lines, 2);
        // Both ends of the ink must fall inside the item rect, so the wrapped text neither starts
        // above its row nor spills into the next.
        EXPECT_GE(firstInk, item.top);
        EXPECT_LT(lastInk, item.bottom);
        EXPECT_EQ(item.Height(), 40);
    });
}

TEST(FileQueueTest, AddOffersTheTwoFiltersAndQueuesEveryChosenFile)
{
    QueueFolder folder;
    const QString a = folder.File("a.jpg");
    const QString b = folder.File("b.cr2");
    const QString dir = folder.Folder("album");

    RunMainWindow([&](CTorvaneDlg* dlg) {
        PromptSeam& seam = PromptSeam::Instance();
        // In the empty view the drop zone serves as "Add".
        seam.fileAnswers.push_back(QStringList{b, " " + a + " ", dir, b});
        Click(dlg->m_btnDropZone);
        EXPECT_EQ(QueuedPaths(dlg), (QStringList{b, a}));
        ExpectListView(dlg, true);

        // One click must raise exactly one open-files prompt.
        ASSERT_EQ(seam.asked.size(), 1u);
        const PromptRecord& asked = seam.asked[0];
        EXPECT_EQ(asked.kind, PromptRecord::OpenFiles);
        ASSERT_EQ(asked.filters.size(), 2);
        const QStringList pictures = {"*.bmp", "*.gif", "*.jpg", "*.jpeg", "*.png", "*.ico", "*.tif", "*.tiff", "*.tga",
                                      "*.pcx", "*.wbmp", "*.wmf", "*.emf", "*.j2k", "*.jp2", "*.jbg", "*.j2c", "*.jpc",
                                      "*.pgx", "*.pnm", "*.pgm", "*.ppm", "*.ras", "*.mng", "*.jng", "*.ska", "*.nef",
                                      "*.crw", "*.cr2", "*.mrw", "*.raf", "*.erf", "*.3fr", "*.dcr", "*.raw", "*.dng",
                                      "*.pef", "*.x3f", "*.arw", "*.sr2", "*.mef", "*.orf", "*.psd"};
        // The count guards the table itself, so a lost or extra pattern in the literal fails here
        // rather than in the string comparison.
        ASSERT_EQ(pictures.size(), 43);
        // The first filter is its label followed by every pattern joined by single spaces, in this
        // order.
        EXPECT_EQ(asked.filters[0], "Picture Files (" + pictures.join(' ') + ")");
        // The second filter starts with a blank, exactly as written.
        EXPECT_EQ(asked.filters[1], " All Files(*.*)");

        // "Add" in the list view does the same.
        const QString c = folder.File("c.png");
        // c is new and a is already queued, so only c is appended, and the second prompt raises
        // the count to 2.
        seam.fileAnswers.push_back(QStringList{c, a});
        Click(dlg->m_btnAdd);
        EXPECT_EQ(QueuedPaths(dlg), (QStringList{b, a, c}));
        EXPECT_EQ(seam.asked.size(), 2u);
    });
}

TEST(FileQueueTest, ANameTheDialogShowsWithUFFFDIsQueuedAsItsOwnFileOrNotAtAll)
{
    QueueFolder folder;
    // The base path is kept as local 8-bit bytes, so names with bytes a QString cannot hold can be
    // joined to it.
    const std::string base = QFile::encodeName(folder.Path("")).toStdString() + "/";
    // The files are made with open() on raw byte names, which QFile cannot express. The two "two"
    // names are meant to show the same way in the dialog, and "trail.jpg " keeps its trailing
    // blank.
    for (const char* name : {"only\xFF.jpg", "two\xFF.jpg", "two\xEF\xBF\xBD.jpg", "trail.jpg "}) {
        const int fd = ::open((base + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const QString fffd(QChar(0xFFFD));
    RunMainWindow([&](CTorvaneDlg* dlg) {
        // As the dialog shows them: an invalid byte as U+FFFD.
        PromptSeam::Instance().fileAnswers.push_back(
            QStringList{folder.Path("only" + fffd + ".jpg"), folder.Path("two" + fffd + ".jpg"), folder.Path("trail.jpg ")});
        Click(dlg->m_btnDropZone);
        std::vector<std::string> queued;
        // Labels are compared as local 8-bit bytes, so a row passes only if it names the exact
        // bytes on disk, not merely the same displayed text.
        for (int i = 0; i < dlg->m_wndQueueGrid.GetRowCount(); ++i)
            queued.push_back(dlg->m_wndQueueGrid.GetRow(i)->GetItem(0)->GetLabel().ToLocal8Bit());
        // "two" could be either file: neither is queued for it.
        EXPECT_EQ(queued, (std::vector<std::string>{base + "only\xFF.jpg", base + "trail.jpg "}));
    });
}

TEST(FileQueueTest, ASelectionLargerThanAnyNameBufferArrivesWhole)
{
    QueueFolder folder;
    // A 200-character folder name makes every path long, so fewer files are needed to pass the
    // size limit.
    const QString sub = folder.Folder(QString("x").repeated(200));
    QStringList chosen;
    int chars = 0;
    // Files are added until the lengths of the paths plus one separator each exceed 1,000,000
    // characters. With paths of about 300 characters, that is roughly 3,300 files.
    for (int i = 0; chars <= 1000000; ++i) {
        // The number is zero-padded to five digits, e.g. IMG_00042.jpg, which keeps the names in
        // order; {} makes each file empty.
        chosen << folder.File(QString("%1/IMG_%2.jpg").arg(QFileInfo(sub).fileName()).arg(i, 5, 10, QChar('0')), {});
        chars += int(chosen.back().size()) + 1;
    }
    RunMainWindow([&](CTorvaneDlg* dlg) {
        PromptSeam::Instance().fileAnswers.push_back(chosen);
        Click(dlg->m_btnDropZone);
        // Every chosen path must come back as a row, in order, with none cut off.
        EXPECT_EQ(QueuedPaths(dlg), chosen);
    });
}

TEST(FileQueueTest, CancelLeavesTheQueueAndRefreshesTheView)
{
    QueueFolder folder;
    const QString a = folder.File("a.jpg");
    RunMainWindow([&](CTorvaneDlg* dlg) {
        // Cancel in the empty view.
        dlg->SetBackgroundColor(RGB(1, 2, 3), TRUE);
        // No file answer has been pushed for this click; the test expects the queue and view to
        // behave as after a cancelled prompt.
        Click(dlg->m_btnDropZone);
        EXPECT_EQ(dlg->m_wndQueueGrid.GetRowCount(), 0);
        ExpectListView(dlg, false);

        // Cancel in the list view; the view is put right again.
        Queue(dlg, {a});
        dlg->SetBackgroundColor(RGB(1, 2, 3), TRUE);
        // Hiding the list logo by hand lets ExpectListView prove the view was set up again after
        // the cancel.
        dlg->m_stcListLogo.ShowWindow(SW_HIDE);
        Click(dlg->m_btnAdd);
        EXPECT_EQ(QueuedPaths(dlg), QStringList{a});
        ExpectListView(dlg, true);
        // Both clicks opened a prompt, although neither added anything.
        EXPECT_EQ(PromptSeam::Instance().asked.size(), 2u);
    });
}

TEST(FileQueueTest, RemoveSelectedTakesOneRowAndAsksWithoutASelection)
{
    QueueFolder folder;
    const QStringList files = {folder.File("a.jpg"), folder.File("b.jpg"), folder.File("c.jpg")};
    RunMainWindow([&](CTorvaneDlg* dlg) {
        PromptSeam& seam = PromptSeam::Instance();
        CBCGPReportCtrlEx& grid = dlg->m_wndQueueGrid;
        Queue(dlg, files);

        // With nothing selected, the click only shows a message box and leaves the three rows
        // alone.
        Click(dlg->m_btnRemoveSelected);
        ASSERT_EQ(seam.asked.size(), 1u);
        EXPECT_EQ(seam.asked[0].kind, PromptRecord::MessageBox);
        EXPECT_EQ(seam.asked[0].text, CString(L"Please select item from the list to remove."));
        EXPECT_EQ(seam.asked[0].type, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_EQ(QueuedPaths(dlg), files);

        // A click on the middle row selects it; the button removes it alone.
        QTest::mouseClick(grid.m_hWnd, Qt::LeftButton, Qt::NoModifier, Centre(grid.GetRowRect(1)));
        ASSERT_NE(grid.GetCurSel(), nullptr);
        EXPECT_EQ(grid.GetCurSel()->GetRowId(), 1);
        Click(dlg->m_btnRemoveSelected);
        EXPECT_EQ(QueuedPaths(dlg), (QStringList{files[0], files[2]}));
        // The selection is cleared after a removal, so a second click cannot take the row that
        // moved up into index 1.
        EXPECT_EQ(grid.GetCurSel(), nullptr);

        // Nothing is selected any more: asked again, nothing goes.
        Click(dlg->m_btnRemoveSelected);
        EXPECT_EQ(seam.asked.size(), 2u);
        EXPECT_EQ(QueuedPaths(dlg), (QStringList{files[0], files[2]}));

        // Selecting by code works like the mouse: c goes, then a, which empties the grid and
        // brings back the empty view without a further prompt.
        grid.SelectRow(1);
        Click(dlg->m_btnRemoveSelected);
        grid.SelectRow(0);
        Click(dlg->m_btnRemoveSelected);
        EXPECT_EQ(grid.GetRowCount(), 0);
        ExpectListView(dlg, false);
        EXPECT_EQ(seam.asked.size(), 2u);
    });
}

TEST(FileQueueTest, RemoveAllEmptiesWithoutAsking)
{
    QueueFolder folder;
    RunMainWindow([&](CTorvaneDlg* dlg) {
        Queue(dlg, {folder.File("a.jpg"), folder.File("b.jpg")});
        ExpectListView(dlg, true);
        Click(dlg->m_btnRemoveAll);
        EXPECT_EQ(dlg->m_wndQueueGrid.GetRowCount(), 0);
        ExpectListView(dlg, false);

        // On an empty queue it keeps the empty view.
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_REMOVE_ALL, BN_CLICKED), 0);
        ExpectListView(dlg, false);
        EXPECT_TRUE(PromptSeam::Instance().asked.empty());
    });
}

TEST(FileQueueTest, DropOnTheDropZoneAddsOnlyFilesInDropOrder)
{
    QueueFolder folder;
    const QString a = folder.File("a.jpg");
    const QString b = folder.File("b.dng");
    const QString c = folder.File(QString::fromUtf8("c \xF0\x9F\x93\xB7.jpg"));  // a camera, outside the 16-bit range
    const QString dir = folder.Folder("holiday");
    RunMainWindow([&](CTorvaneDlg* dlg) {
        // Counters are compared as differences, so drops made earlier in the process do not
        // matter.
        const AfxDropCounts before = AfxGetDropCounts();
        // The payload has c, a folder, a, b and c again; the folder and the repeated c are
        // skipped, leaving c, a, b.
        std::unique_ptr<QMimeData> data(FileUrls({c, dir, a, b, c}));
        // Shift asks for a move, but the source keeps its files.
        const DropResult r = DragAndDrop(dlg->m_btnDropZone.m_hWnd, data.get(), Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier);
        EXPECT_TRUE(r.enterAccepted);
        EXPECT_TRUE(r.dropAccepted);
        // Qt proposes Move because Shift was held, yet the drop is expected to settle on Copy.
        EXPECT_EQ(r.proposed, Qt::MoveAction);
        EXPECT_EQ(r.action, Qt::CopyAction);
        EXPECT_EQ(QueuedPaths(dlg), (QStringList{c, a, b}));
        ExpectListView(dlg, true);

        const AfxDropCounts after = AfxGetDropCounts();
        // One drop object is created and finished, and the endedByLayer and deadFinishes counts
        // stay where they were.
        EXPECT_EQ(after.created - before.created, 1);
        EXPECT_EQ(after.finished - before.finished, 1);
        EXPECT_EQ(after.endedByLayer - before.endedByLayer, 0);
        EXPECT_EQ(after.deadFinishes - before.deadFinishes, 0);
        // The dropped files must still be there after a drop that offered Move.
        EXPECT_TRUE(QFileInfo::exists(a) && QFileInfo::exists(c));
    });
}

TEST(FileQueueTest, OnlyTheVisibleDropZoneTakesDrops)
{
    QueueFolder folder;
    const QString a = folder.File("a.jpg");
    RunMainWindow([&](CTorvaneDlg* dlg) {
        std::unique_ptr<QMimeData> data(FileUrls({a}));
        const AfxDropCounts before = AfxGetDropCounts();
        // These buttons are forced visible, even where the current view hides them, so a refusal
        // cannot come only from being hidden.
        CButtonFullColour* others[] = {&dlg->m_btnHomePage, &dlg->m_btnVideoTutorial, &dlg->m_btnAbout,
                                       &dlg->m_btnContactSupport, &dlg->m_btnBuyOnline, &dlg->m_btnAdd,
                                       &dlg->m_btnRemoveSelected, &dlg->m_btnRemoveAll, &dlg->m_btnRepairFiles};
        for (CButtonFullColour* button : others) {
            button->ShowWindow(SW_SHOW);
            const DropResult r = DragAndDrop(button->m_hWnd, data.get());
            EXPECT_FALSE(r.enterAccepted) << button->GetDlgCtrlID();
            EXPECT_FALSE(r.dropAccepted) << button->GetDlgCtrlID();
        }
        // The view is restored after forcing the buttons visible, so the drop zone and banner are
        // back as the empty view has them.
        dlg->UpdateListState();
        EXPECT_FALSE(DragAndDrop(dlg->m_hWnd, data.get()).dropAccepted);
        EXPECT_FALSE(DragAndDrop(AfxFindDlgItem(dlg->m_hWnd, IDC_STC_BANNER), data.get()).dropAccepted);

        // Text or web links are no files.
        QMimeData text;
        text.setText(a);
        EXPECT_FALSE(DragAndDrop(dlg->m_btnDropZone.m_hWnd, &text).enterAccepted);
        QMimeData web;
        web.setUrls({QUrl("https://example.com/a.jpg")});
        EXPECT_FALSE(DragAndDrop(dlg->m_btnDropZone.m_hWnd, &web).enterAccepted);
        EXPECT_EQ(dlg->m_wndQueueGrid.GetRowCount(), 0);
        // An unchanged created count shows that refused drags never built a drop object.
        EXPECT_EQ(AfxGetDropCounts().created, before.created);

        // With files queued the drop zone is gone and nothing takes a drop.
        Queue(dlg, {a});
        const QString b = folder.File("b.jpg");
        std::unique_ptr<QMimeData> more(FileUrls({b}));
        EXPECT_FALSE(DragAndDrop(dlg->m_btnDropZone.m_hWnd, more.get()).dropAccepted);
        EXPECT_FALSE(DragAndDrop(dlg->m_wndQueueGrid.m_hWnd, more.get()).dropAccepted);
        EXPECT_FALSE(DragAndDrop(dlg->m_hWnd, more.get()).dropAccepted);
        EXPECT_EQ(QueuedPaths(dlg), QStringList{a});
        EXPECT_EQ(AfxGetDropCounts().created, before.created);
    });
}

TEST(FileQueueTest, AnEmptyDropIsReleasedAndChangesNothing)
{
    RunMainWindow([&](CTorvaneDlg* dlg) {
        dlg->SetBackgroundColor(RGB(1, 2, 3), TRUE);
        const AfxDropCounts before = AfxGetDropCounts();
        // A drop built from an empty list is sent straight as WM_DROPFILES; the handler must still
        // finish it exactly once.
        dlg->m_btnDropZone.SendMessage(WM_DROPFILES, WPARAM(AfxCreateDrop({})), 0);
        const AfxDropCounts after = AfxGetDropCounts();
        EXPECT_EQ(after.finished - before.finished, 1);
        EXPECT_EQ(after.deadFinishes, before.deadFinishes);
        EXPECT_EQ(dlg->m_wndQueueGrid.GetRowCount(), 0);
        // No view update either.
        EXPECT_EQ(dlg->GetBackgroundColor(), RGB(1, 2, 3));
    });
}

// Type names and icons are found once per kind of name, yet each row gets what
// a lookup of its own name gives: whole-name globs, prefixes, tails, letter
// case and multi-dot suffixes included. Each tricky name follows a plain one
// that shares its text from the first dot on.
TEST(FileQueueTest, EveryRowGetsTheTypeAndIconOfItsOwnName)
{
    QueueFolder folder;
    // 28 names, in pairs where a tricky name follows a plain one that shares its text from the
    // first dot on, as the comment above describes.
    const QStringList names = {
        "a.xml",
        "pom.xml",
        "b.txt",
        "README.txt",
        "CMakeLists.txt",
        "x.gz",
        "pkg.tar.gz",
        "y.tar.gz",
        "c.am",
        "Makefile.am",
        "plain",
        "Makefile",
        "readme",
        "core",
        "b~",
        "a.jpg",
        "a.jpg~",
        "IMG.JPG",
        "x.c",
        "x.C",
        "abc.vdr",
        "123.vdr",
        "m.1",
        "lib.so.1",
        ".hidden",
        "photo.JPEG",
        "e.",
        "z.jpg",
    };
    QStringList paths;
    for (const QString& name : names)
        paths << folder.File(name);

    RunMainWindow([&](CTorvaneDlg* dlg) {
        // Two calls: the second finds the kinds of the first already known.
        Queue(dlg, paths.mid(0, 10));
        Queue(dlg, paths.mid(10));
        CBCGPReportCtrlEx& grid = dlg->m_wndQueueGrid;
        ASSERT_EQ(grid.GetRowCount(), names.size());

        const QMimeDatabase mimes;
        QStringList types;
        for (int i = 0; i < names.size(); ++i) {
            // Expected values come from the bare name by extension alone; the files hold the same
            // bytes, so contents could not separate them anyway.
            const QMimeType mime = mimes.mimeTypeForFile(names[i], QMimeDatabase::MatchExtension);
            types << mime.name();
            EXPECT_EQ(grid.GetRow(i)->GetItem(1)->GetLabel().q(), mime.comment()) << names[i].toStdString();
        }
        // One icon per MIME type in the shared list.
        for (int i = 0; i < names.size(); ++i)
            for (int j = 0; j < i; ++j)
                EXPECT_EQ(grid.GetRow(i)->GetItem(0)->GetImage() == grid.GetRow(j)->GetItem(0)->GetImage(), types[i] == types[j])
                    << names[i].toStdString() << " / " << names[j].toStdString();

        // The table holds the cases it is meant to: names whose answer is not
        // that of their text from the first dot on.
        auto type = [&](const char* name) { return types[names.indexOf(name)]; };
        EXPECT_NE(type("pom.xml"), type("a.xml"));
        EXPECT_NE(type("pkg.tar.gz"), type("x.gz"));
        EXPECT_NE(type("Makefile.am"), type("c.am"));
        EXPECT_NE(type("Makefile"), type("plain"));
        EXPECT_NE(type("a.jpg~"), type("a.jpg"));
        EXPECT_NE(type("x.C"), type("x.c"));
        EXPECT_NE(type("123.vdr"), type("abc.vdr"));
    });
}

// A drag over the drop zone is judged as it enters and keeps that answer
// while it moves; the drop takes what the judgement promised.
TEST(FileQueueTest, ADragOverTheDropZoneIsTakenOrRefusedByWhatItCarries)
{
    QueueFolder folder;
    const QString a = folder.File("a.jpg");
    const QString b = folder.File("b.png");
    const QString album = folder.Folder("album");
    struct Case {
        const char* name;
        QList<QUrl> urls;
        bool taken;
        QStringList queued;
    };
    // Folders alone are accepted but queue nothing. Web links are refused at enter. A mix is taken
    // for its one local file.
    const Case cases[] = {
        {"local files", {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}, true, {a, b}},
        {"folders only", {QUrl::fromLocalFile(album)}, true, {}},
        {"web links", {QUrl("https://example.com/a.jpg"), QUrl("ftp://example.com/b.jpg")}, false, {}},
        {"mixed", {QUrl("https://example.com/a.jpg"), QUrl::fromLocalFile(album), QUrl::fromLocalFile(b)}, true, {b}},
    };
    RunMainWindow([&](CTorvaneDlg* dlg) {
        for (const Case& c : cases) {
            // Each case starts with an empty grid and the empty view, so the drop zone is visible
            // again.
            dlg->m_wndQueueGrid.RemoveAll();
            dlg->UpdateListState();
            QMimeData data;
            data.setUrls(c.urls);
            QWidget* zone = dlg->m_btnDropZone.m_hWnd;
            const QPoint pos = zone->rect().center();
            const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
            QDragEnterEvent enter(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(zone, &enter);
            EXPECT_EQ(enter.isAccepted(), c.taken) << c.name;
            for (int i = 0; i < 3; ++i) {
                // Each move is one pixel further on, so acceptance has to hold at new positions,
                // not just be repeated for the same point.
                QDragMoveEvent move(pos + QPoint(i, i), actions, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(zone, &move);
                EXPECT_EQ(move.isAccepted(), c.taken) << c.name << " move " << i;
            }
            QDropEvent drop(QPointF(pos), actions, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(zone, &drop);
            EXPECT_EQ(drop.isAccepted(), c.taken) << c.name;
            EXPECT_EQ(QueuedPaths(dlg), c.queued) << c.name;
        }
    });
}

// A drop long enough to be queued slice by slice, the window painting in
// between, ends with the rows the Add path gives for the same list: same
// order, duplicates and what is no file skipped. Nothing else is dropped in
// the meantime.
TEST(FileQueueTest, ALargeDropQueuesAsTheAddPathDoes)
{
    QueueFolder folder;
    const QString sub = folder.Folder("many");
    const QString album = folder.Folder("many/album");
    QStringList files;
    // 30,000 empty files; every index divisible by 3 gets NEF and the rest jpg, so 0 is NEF while
    // 1 and 2 are jpg.
    for (int i = 0; i < 30000; ++i)
        files << folder.File(QString("many/IMG_%1.%2").arg(i, 5, 10, QChar('0')).arg(i % 3 ? "jpg" : "NEF"), {});
    // Duplicates near and far, a folder, a missing file and a name that only
    // differs in letter case, spread through the list.
    // The list opens with paths that give no row.
    QStringList dropped;
    // 10,000 paths under a folder that does not exist come first, so none of them gives a row.
    for (int i = 0; i < 10000; ++i)
        dropped << sub + QString("/gone/IMG_%1.jpg").arg(i);
    for (int i = 0; i < files.size(); ++i) {
        dropped << files[i];
        // Every 997th index repeats files[i/2]: i 0 repeats files[0] at once, and i 997 repeats
        // files[498], which was dropped long before.
        if (i % 997 == 0)
            dropped << files[i / 2];
        if (i % 1499 == 0)
            dropped << album << sub + QString("/missing_%1.jpg").arg(i);
        // At 20000, files[0] comes again along with img_ for IMG_ in files[7]; the row count must
        // still equal files.size().
        if (i == 20000)
            dropped << files[0] << QString(files[7]).replace("IMG_", "img_");
    }
    // late.jpg belongs to the second drop only and must never be queued.
    const QString late = folder.File("late.jpg");

    QStringList viaAdd;
    RunMainWindow([&](CTorvaneDlg* dlg) {
        // The same list through Queue gives the reference rows for the drop to match.
        Queue(dlg, dropped);
        viaAdd = QueuedPaths(dlg);
    });
    ASSERT_EQ(viaAdd.size(), files.size());

    RunMainWindow([&](CTorvaneDlg* dlg) {
        QByteArray list;
        for (const QString& path : dropped)
            list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
        QMimeData data;
        data.setData("text/uri-list", list);
        std::unique_ptr<QMimeData> second(FileUrls({late}));
        // Runs at the first moment the window is served, in the middle of
        // the drop when it comes in slices, after it otherwise.
        bool secondTaken = true;
        // A zero timer fires at the first pass of the event loop, so the second drop lands in the
        // middle of a drop that is queued in slices.
        QTimer::singleShot(0, qApp, [&] { secondTaken = DragAndDrop(dlg->m_btnDropZone.m_hWnd, second.get()).dropAccepted; });
        const DropResult r = DragAndDrop(dlg->m_btnDropZone.m_hWnd, &data);
        EXPECT_TRUE(r.dropAccepted);
        // Rows may keep arriving after the drop event returns, so the test waits up to a minute
        // for the count to reach one row per file.
        ASSERT_TRUE(WaitUntil([&] { return QueuedPaths(dlg).size() >= files.size(); }, 60000));
        EXPECT_TRUE(WaitUntil([&] { return !secondTaken; }, 10000));
        // Order, skipped duplicates, missing paths and folders must all match the Add path row for
        // row.
        EXPECT_EQ(QueuedPaths(dlg), viaAdd);
        ExpectListView(dlg, true);
    });
}
