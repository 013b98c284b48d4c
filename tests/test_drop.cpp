/*
 * Tests the drop layer that turns toolkit drag events carrying file URLs into HDROP handles, read
 * with DragQueryFileW and released with DragFinish. CDropTarget wraps a plain QWidget registered
 * with DragAcceptFiles. DragAndDrop sends that widget a synchronous enter, drop and leave,
 * recording what was accepted. Counters from AfxGetDropCounts, read before and after an action,
 * show how many handles were created, released by a handler, released twice or ended by the layer.
 * Other tests read handles built directly by AfxCreateDrop to check URL decoding and how a drag is
 * judged to carry local files.
 */
#include "platform/ui/drop.h"
#include "platform/ui/wnd.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace {

// A window that reads every drop it gets and, unless told not to, releases it.
class CDropTarget : public CWnd {
public:
    // When false the handler keeps the handle, so releasing it is left to the drop layer.
    bool m_bRelease = true;
    std::vector<std::wstring> m_paths;
    int m_nDrops = 0;

    void OnDropFiles(HDROP hDropInfo)
    {
        ++m_nDrops;
        // The index 0xFFFFFFFF asks for the number of paths instead of a path.
        const UINT n = DragQueryFileW(hDropInfo, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            // A null buffer returns the length without the terminating zero; the string is sized
            // to that, and the copy is given one unit more for the zero.
            std::wstring path(DragQueryFileW(hDropInfo, i, nullptr, 0), L'\0');
            DragQueryFileW(hDropInfo, i, path.data(), UINT(path.size() + 1));
            m_paths.push_back(path);
        }
        if (m_bRelease)
            DragFinish(hDropInfo);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDropTarget, CWnd)
    ON_WM_DROPFILES()
END_MESSAGE_MAP()

struct Dropped {
    bool entered = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Events go straight to the widget, and the leave is sent whatever the enter and drop answered.
Dropped DragAndDrop(QWidget* target, const QMimeData* data, Qt::DropActions actions)
{
    Dropped result;
    const QPoint pos = target->rect().center();
    QDragEnterEvent enter(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    result.entered = enter.isAccepted();
    QDropEvent drop(QPointF(pos), actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    result.dropped = drop.isAccepted();
    result.action = drop.dropAction();
    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);
    return result;
}

std::unique_ptr<QMimeData> Urls(const QList<QUrl>& urls)
{
    // The caller owns the returned data and must keep it alive while DragAndDrop uses it.
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

class DropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_widget.resize(200, 200);
        // Wraps the existing widget rather than creating one; TearDown detaches it again.
        m_target.Attach(&m_widget);
        m_target.DragAcceptFiles(TRUE);
        m_widget.show();
    }
    void TearDown() override { m_target.Detach(); }

    QWidget m_widget;
    CDropTarget m_target;
};

}  // namespace

TEST(DragQueryFileTest, CountsAndCopiesInWideCharacters)
{
    // The camera is one wide character but two UTF-16 units.
    const QString camera = QString::fromUtf8("/p/\xF0\x9F\x93\xB7.jpg");
    HDROP hDrop = AfxCreateDrop({"/p/a.jpg", camera});
    EXPECT_EQ(DragQueryFileW(hDrop, 0xFFFFFFFF, nullptr, 0), 2u);
    // Lengths are in wide characters without the zero: /p/a.jpg is 8, and the camera path is 8
    // too. An index past the last path gives 0.
    EXPECT_EQ(DragQueryFileW(hDrop, 0, nullptr, 0), 8u);
    EXPECT_EQ(DragQueryFileW(hDrop, 1, nullptr, 0), 8u);
    EXPECT_EQ(DragQueryFileW(hDrop, 2, nullptr, 0), 0u);

    wchar_t buffer[16];
    // With room enough, the whole path and its zero are copied and the length is returned.
    EXPECT_EQ(DragQueryFileW(hDrop, 1, buffer, 16), 8u);
    EXPECT_EQ(std::wstring(buffer), camera.toStdWString());
    EXPECT_EQ(QString::fromWCharArray(buffer), camera);

    // Too small a buffer gets what fits and its zero.
    std::wmemset(buffer, L'#', 16);
    // A buffer of 4 takes three characters and the zero, returning 3. A zero-size buffer returns 0
    // and writes nothing, so buffer[0] keeps its slash.
    EXPECT_EQ(DragQueryFileW(hDrop, 0, buffer, 4), 3u);
    EXPECT_EQ(std::wstring(buffer), L"/p/");
    EXPECT_EQ(DragQueryFileW(hDrop, 0, buffer, 0), 0u);
    EXPECT_EQ(buffer[0], L'/');

    const AfxDropCounts before = AfxGetDropCounts();
    DragFinish(hDrop);
    // A released handle reports no paths.
    EXPECT_EQ(DragQueryFileW(hDrop, 0xFFFFFFFF, nullptr, 0), 0u);
    // A second release is caught, not carried out.
    DragFinish(hDrop);
    const AfxDropCounts after = AfxGetDropCounts();
    EXPECT_EQ(after.finished - before.finished, 1);
    EXPECT_EQ(after.deadFinishes - before.deadFinishes, 1);
}

TEST(DroppedFilesTest, EachPathKeepsTheBytesItsUrlCarries)
{
    struct Case {
        QByteArray url;
        std::string path;
    };
    const Case cases[] = {
        {"file:///p/a.jpg", "/p/a.jpg"},
        {"file:///p/a%20b.jpg", "/p/a b.jpg"},
        {"file:///p/IMG_%25d.jpg", "/p/IMG_%d.jpg"},
        {"file:///p/x%FF%FE.jpg", "/p/x\xFF\xFE.jpg"},
        {"file:///p/y%EF%BF%BD.jpg", "/p/y\xEF\xBF\xBD.jpg"},
        {"file:///p/%C3%BC%F0%9F%93%B7.jpg", "/p/\xC3\xBC\xF0\x9F\x93\xB7.jpg"},
        {"file:///p/u.jpg%20", "/p/u.jpg "},
    };
    for (const Case& c : cases) {
        QMimeData data;
        // Each URL is one CR LF-terminated entry of a text/uri-list.
        data.setData("text/uri-list", c.url + "\r\n");
        // Through the drop handle, as the window's handler reads it.
        HDROP hDrop = AfxCreateDrop(&data);
        ASSERT_EQ(DragQueryFileW(hDrop, 0xFFFFFFFF, nullptr, 0), 1u) << c.url.constData();
        std::wstring path(DragQueryFileW(hDrop, 0, nullptr, 0), L'\0');
        DragQueryFileW(hDrop, 0, path.data(), UINT(path.size() + 1));
        DragFinish(hDrop);
        // Percent escapes decode to raw bytes, which come back unchanged through ToLocal8Bit even
        // where they are not valid UTF-8; %25 gives a plain percent sign.
        EXPECT_EQ(CString(path).ToLocal8Bit(), c.path) << c.url.constData();
    }
}

// The list is read by hand, for speed; each entry must give the path the
// toolkit's own reading of the list gives, whatever the entry holds.
TEST(DroppedFilesTest, TheListReadsAsTheToolkitReadsIt)
{
    // Covers spacing, scheme case, authority forms, dot segments, encoded and raw special
    // characters, bad escapes, other schemes, comments and blank lines.
    const QList<QByteArray> entries = {
        "file:///p/a.jpg",
        "  file:///p/blanks-around.jpg \t",
        "FILE:///p/upper-scheme.jpg",
        "File:/p/no-authority.jpg",
        "file://localhost/p/localhost.jpg",
        "file://server/share/remote.jpg",
        "file:////p/four-slashes.jpg",
        "file:///p/dots/./x/../y.jpg",
        "file:///p/%2e%2E/enc-dots.jpg",
        "file:///p/enc%2Fslash.jpg",
        "file:///p/query.jpg?x=1",
        "file:///p/fragment.jpg#frag",
        "file:///p/hash%23in-name.jpg",
        "file:///p/bad%zzescape.jpg",
        "file:///p/cut%4",
        "file:///p/raw space.jpg",
        "file:///p/raw\xC3\xBC-utf8.jpg",
        "file:///p/raw\xFF-byte.jpg",
        "file:///p/%41%62%7e-unreserved.jpg",
        "file:///p/[brackets]{braces}|bar^caret`tick.jpg",
        "file:///p/\"quotes\"<angles>\\back.jpg",
        "file:///p/semi;colon:plus+comma,eq=at@amp&dollar$.jpg",
        "file:///p/%00nul.jpg",
        "file:///",
        "file://",
        "file:",
        "file:///p/tab\tinside.jpg",
        "https://example.com/x.jpg",
        "# a comment line",
        "relative/path.jpg",
        "/p/no-scheme.jpg",
        "mailto:someone@example.com",
        "",
    };
    QByteArray list;
    for (const QByteArray& entry : entries)
        list += entry + "\r\n";
    // A zero at the end, as some sources send.
    list += "file:///p/last.jpg\r\n";
    // The trailing zero byte must neither add an entry nor spoil the last one.
    list += '\0';
    QMimeData data;
    data.setData("text/uri-list", list);

    QStringList expected;
    for (const QUrl& url : data.urls()) {
        // Only local files are expected. Without a host, the percent-decoded bytes are read as
        // FromLocal8Bit reads them, matching what the handle gives; with a host, the toolkit's
        // toLocalFile is used. Empty paths are dropped.
        if (!url.isLocalFile())
            continue;
        const QString path = url.host().isEmpty()
                                 ? CString::FromLocal8Bit(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString()).q()
                                 : url.toLocalFile();
        if (!path.isEmpty())
            expected << path;
    }
    // Guards against an expected list so short it would prove little.
    ASSERT_GE(expected.size(), 20);

    HDROP hDrop = AfxCreateDrop(&data);
    QStringList got;
    for (UINT i = 0; i < DragQueryFileW(hDrop, 0xFFFFFFFF, nullptr, 0); ++i) {
        std::wstring path(DragQueryFileW(hDrop, i, nullptr, 0), L'\0');
        DragQueryFileW(hDrop, i, path.data(), UINT(path.size() + 1));
        got << CString(path).q();
    }
    DragFinish(hDrop);
    EXPECT_EQ(got, expected);
}

TEST(DroppedFilesTest, ADragIsJudgedByItsLocalFilesOnce)
{
    struct Case {
        const char* name;
        QByteArray list;
        bool carries;
    };
    const Case cases[] = {
        {"local files", "file:///p/a.jpg\r\nfile:///p/b.jpg\r\n", true},
        {"a folder", "file:///p/album/\r\n", true},
        {"web links", "https://example.com/a.jpg\r\nhttp://example.com/b.jpg\r\n", false},
        {"a local file after web links", "https://example.com/a.jpg\r\nfile:///p/b.jpg\r\n", true},
        {"no entry", "\r\n", false},
    };
    for (const Case& c : cases) {
        QMimeData data;
        data.setData("text/uri-list", c.list);
        // true judges the data afresh, as at the start of a drag; false is a later move within the
        // same drag.
        EXPECT_EQ(AfxDragCarriesLocalFiles(&data, true), c.carries) << c.name;
        EXPECT_EQ(AfxDragCarriesLocalFiles(&data, false), c.carries) << c.name;
    }
    QMimeData text;
    text.setText("/p/a.jpg");
    // Plain text naming a path does not count as a file drag.
    EXPECT_FALSE(AfxDragCarriesLocalFiles(&text, true));

    // The moves of one drag take the answer its start found.
    QMimeData changing;
    changing.setData("text/uri-list", "file:///p/a.jpg\r\n");
    EXPECT_TRUE(AfxDragCarriesLocalFiles(&changing, true));
    changing.setData("text/uri-list", "https://example.com/a.jpg\r\n");
    // The move keeps the answer found at the start, though the data now holds only a web link;
    // only a new start sees the change.
    EXPECT_TRUE(AfxDragCarriesLocalFiles(&changing, false));
    EXPECT_FALSE(AfxDragCarriesLocalFiles(&changing, true));
}

TEST_F(DropTest, ARegisteredWindowGetsTheLocalFilesAsACopy)
{
    auto data = Urls({QUrl::fromLocalFile("/p/b.jpg"), QUrl("https://example.com/x.jpg"), QUrl::fromLocalFile("/p/a b.jpg")});
    const AfxDropCounts before = AfxGetDropCounts();
    // Both move and copy are offered, and the drop is taken as a copy.
    const Dropped r = DragAndDrop(&m_widget, data.get(), Qt::MoveAction | Qt::CopyAction);
    EXPECT_TRUE(r.entered);
    EXPECT_TRUE(r.dropped);
    EXPECT_EQ(r.action, Qt::CopyAction);
    // The web link is skipped and the local files keep their order.
    EXPECT_EQ(m_target.m_paths, (std::vector<std::wstring>{L"/p/b.jpg", L"/p/a b.jpg"}));
    const AfxDropCounts after = AfxGetDropCounts();
    // One handle was made and the handler released it, so the layer had nothing to end.
    EXPECT_EQ(after.created - before.created, 1);
    EXPECT_EQ(after.finished - before.finished, 1);
    EXPECT_EQ(after.endedByLayer - before.endedByLayer, 0);
}

TEST_F(DropTest, WhatIsNoLocalFileOrNoCopyIsRefused)
{
    auto web = Urls({QUrl("https://example.com/x.jpg")});
    QMimeData text;
    text.setText("/p/a.jpg");
    auto files = Urls({QUrl::fromLocalFile("/p/a.jpg")});
    struct Case {
        const char* name;
        const QMimeData* data;
        Qt::DropActions actions;
    };
    const Case cases[] = {
        {"web link", web.get(), Qt::CopyAction},
        {"plain text", &text, Qt::CopyAction},
        {"move only", files.get(), Qt::MoveAction},
    };
    for (const Case& c : cases) {
        const Dropped r = DragAndDrop(&m_widget, c.data, c.actions);
        EXPECT_FALSE(r.entered) << c.name;
        EXPECT_FALSE(r.dropped) << c.name;
    }
    EXPECT_EQ(m_target.m_nDrops, 0);
}

TEST_F(DropTest, UnregisteredOrHiddenWindowsRefuse)
{
    auto files = Urls({QUrl::fromLocalFile("/p/a.jpg")});
    // Unregistering the window makes it refuse drops.
    m_target.DragAcceptFiles(FALSE);
    EXPECT_FALSE(DragAndDrop(&m_widget, files.get(), Qt::CopyAction).dropped);

    m_target.DragAcceptFiles(TRUE);
    m_widget.hide();
    // A hidden window refuses even while registered.
    EXPECT_FALSE(DragAndDrop(&m_widget, files.get(), Qt::CopyAction).dropped);

    // A drop on a child goes to the registered window that holds it, as on
    // the desktop.
    m_widget.show();
    QWidget child(&m_widget);
    child.resize(50, 50);
    child.show();
    CWnd childWnd;
    // The child gets its own CWnd but is never registered itself.
    childWnd.Attach(&child);
    const Dropped r = DragAndDrop(&child, files.get(), Qt::CopyAction);
    childWnd.Detach();
    EXPECT_TRUE(r.dropped);
    EXPECT_EQ(m_target.m_nDrops, 1);
}

TEST_F(DropTest, ADropTheWindowKeepsIsReleasedAfterItsHandler)
{
    m_target.m_bRelease = false;
    auto files = Urls({QUrl::fromLocalFile("/p/a.jpg")});
    const AfxDropCounts before = AfxGetDropCounts();
    EXPECT_TRUE(DragAndDrop(&m_widget, files.get(), Qt::CopyAction).dropped);
    const AfxDropCounts after = AfxGetDropCounts();
    EXPECT_EQ(m_target.m_nDrops, 1);
    EXPECT_EQ(after.finished - before.finished, 0);
    // With the handler keeping the handle, the layer ends it after the handler returns.
    EXPECT_EQ(after.endedByLayer - before.endedByLayer, 1);
}

TEST_F(DropTest, NothingIsDroppedWhileALongTaskLetsTheWindowsPaint)
{
    auto files = Urls({QUrl::fromLocalFile("/p/a.jpg")});
    Dropped during;
    bool ran = false;
    // The drag is queued so that it runs while AfxServeWindowsDuringTask is serving pending
    // events.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            during = DragAndDrop(&m_widget, files.get(), Qt::CopyAction);
            ran = true;
        },
        Qt::QueuedConnection);
    AfxServeWindowsDuringTask();
    // ran proves the queued drag really happened during that serving.
    ASSERT_TRUE(ran);
    EXPECT_FALSE(during.entered);
    EXPECT_FALSE(during.dropped);
    EXPECT_EQ(m_target.m_nDrops, 0);
    // Once the task is over, the window takes drops again.
    EXPECT_TRUE(DragAndDrop(&m_widget, files.get(), Qt::CopyAction).dropped);
    EXPECT_EQ(m_target.m_nDrops, 1);
}
