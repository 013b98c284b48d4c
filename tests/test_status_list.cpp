// The status list: Status colours, the location drawn as a link, the hand
// cursor over it and the shell open on a click, on the real widget.
#include "run/BCGPListCtrlEx.h"

#include "platform/shell/shellexecute.h"
#include "platform/toolkit/bcgdialog.h"
#include "platform/toolkit/globaldata.h"
#include "platform/toolkit/visualmanager.h"

#include "support/modal.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

#include <atomic>
#include <optional>
#include <thread>

namespace {

constexpr UINT kHostTemplate = 30101;
constexpr int kListId = 30102;

const DLGTEMPLATE_DEF kHost = {
    L"List host",
    487, 200,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    0,
    {
        {L"SysListView32", L"", kListId, 3, 4, 481, 167, WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_ALIGNLEFT | WS_BORDER | WS_TABSTOP},
    },
};

// A dialog that holds the list as the progress dialog does.
class ListHost : public CBCGPDialog {
public:
    ListHost() : CBCGPDialog(kHostTemplate) {}
    CBCGPListCtrlEx m_wndList;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        CBCGPDialog::DoDataExchange(pDX);
        DDX_Control(pDX, kListId, m_wndList);
    }
    BOOL OnInitDialog() override
    {
        CBCGPDialog::OnInitDialog();
        m_wndList.InsertColumn(0, L"Photo File", LVCFMT_LEFT, 200, 0);
        m_wndList.InsertColumn(1, L"Reference Photo File", LVCFMT_LEFT, 100, 1);
        m_wndList.InsertColumn(2, L"Status", LVCFMT_LEFT, 100, 2);
        m_wndList.InsertColumn(3, L"Saved File Location", LVCFMT_LEFT, 300, 3);
        m_wndList.EnableVisualManagerStyle(TRUE);
        m_wndList.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        return TRUE;
    }
};

struct Row {
    const wchar_t* photo;
    const wchar_t* status;
    const wchar_t* location;
};

class StatusListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AfxRegisterDialogTemplate(kHostTemplate, &kHost);
        // A theme whose list colours differ from plain black on white.
        CBCGPVisualManager::SetDefaultManager(RUNTIME_CLASS(CBCGPVisualManagerVS2012));
        ShellSeam::Instance().active = true;
        ShellSeam::Instance().opened.clear();
    }
    void TearDown() override { ShellSeam::Instance().active = false; }

    // Runs body with the host up and the rows in the list.
    void Run(const std::vector<Row>& rows, const std::function<void(ListHost&, QTableWidget*)>& body)
    {
        ModalScript script;
        ListHost host;
        script.Then([&](CDialog*) {
            for (const Row& row : rows) {
                const int n = host.m_wndList.InsertItem(host.m_wndList.GetItemCount(), row.photo);
                host.m_wndList.SetItemText(n, 1, L"");
                host.m_wndList.SetItemText(n, 2, row.status);
                host.m_wndList.SetItemText(n, 3, row.location);
            }
            auto* view = qobject_cast<QTableWidget*>(host.m_wndList.m_hWnd);
            ASSERT_NE(view, nullptr);
            QApplication::processEvents();
            body(host, view);
        });
        host.DoModal();
    }

    static COLORREF DefaultText() { return CBCGPVisualManager::GetInstance()->GetListControlTextColor(); }
    static COLORREF DefaultBack() { return CBCGPVisualManager::GetInstance()->GetListControlFillColor(); }
};

QRect CellRect(QTableWidget* view, int row, int column)
{
    return view->visualRect(view->model()->index(row, column));
}

QColor BackgroundPixel(const QImage& image, const QRect& cell)
{
    return image.pixelColor(cell.right() - 2, cell.top() + 1);
}

// Pixels of the colour, give or take the shading at glyph edges: small text
// may have no pixel that is fully covered.
int CountPixels(const QImage& image, const QRect& cell, const QColor& colour)
{
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <= 60;
        }
    return n;
}

int LongestRun(const QImage& image, const QRect& cell, const QColor& colour)
{
    int best = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        int run = 0;
        for (int x = cell.left(); x <= cell.right(); ++x) {
            run = image.pixelColor(x, y) == colour ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

void MoveTo(QTableWidget* view, const QPoint& p)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(view->viewport()->mapToGlobal(p)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
}

bool HandShown(QTableWidget* view)
{
    const bool current = AfxGetCurrentCursor() == LoadCursorW(nullptr, IDC_HAND);
    const bool widget = view->viewport()->cursor().shape() == Qt::PointingHandCursor;
    EXPECT_EQ(current, widget) << "the current cursor and the one shown disagree";
    return current && widget;
}

}  // namespace

TEST_F(StatusListTest, StatusCellsFollowTheStatusTextExactly)
{
    const COLORREF white = RGB(255, 255, 255);
    struct Case {
        const wchar_t* status;
        std::optional<COLORREF> text;  // nullopt: the theme's list colour
        std::optional<COLORREF> back;
    };
    const Case cases[] = {
        {L"Pending", std::nullopt, RGB(200, 200, 200)},
        {L"Processing...", white, RGB(0, 0, 255)},
        {L"Processing... 40%", white, RGB(0, 0, 255)},
        {L"Process failed", white, RGB(231, 76, 60)},
        {L"Success", white, RGB(39, 174, 96)},
        {L"Cancelled", white, RGB(231, 76, 60)},
        {L"success", std::nullopt, std::nullopt},
        {L"SUCCESS", std::nullopt, std::nullopt},
        {L"Success ", std::nullopt, std::nullopt},
        {L"Pending ", std::nullopt, std::nullopt},
        {L"cancelled", std::nullopt, std::nullopt},
        {L"Process Failed", std::nullopt, std::nullopt},
        {L" Processing...", std::nullopt, std::nullopt},
        {L"processing...", std::nullopt, std::nullopt},
        {L"", std::nullopt, std::nullopt},
    };
    std::vector<Row> rows;
    for (const Case& c : cases)
        rows.push_back({L"/photos/a.jpg", c.status, L""});
    Run(rows, [&](ListHost& host, QTableWidget*) {
        CBCGPListCtrlEx& list = host.m_wndList;
        for (int i = 0; i < int(std::size(cases)); ++i) {
            SCOPED_TRACE(CString(cases[i].status).ToUtf8());
            EXPECT_EQ(list.OnGetCellTextColor(i, 2), cases[i].text.value_or(DefaultText()));
            EXPECT_EQ(list.OnGetCellBkColor(i, 2), cases[i].back.value_or(DefaultBack()));
            EXPECT_EQ(list.OnGetCellFont(i, 2, 0), nullptr);
            // Photo and reference cells never change, whatever the status.
            for (int column : {0, 1}) {
                EXPECT_EQ(list.OnGetCellTextColor(i, column), DefaultText());
                EXPECT_EQ(list.OnGetCellBkColor(i, column), DefaultBack());
                EXPECT_EQ(list.OnGetCellFont(i, column, 0), nullptr);
            }
            // The location is a link in every row, empty or not.
            EXPECT_EQ(list.OnGetCellTextColor(i, 3), RGB(0, 0, 255));
            EXPECT_EQ(list.OnGetCellBkColor(i, 3), DefaultBack());
            EXPECT_EQ(list.OnGetCellFont(i, 3, 0), afxGlobalData.fontDefaultGUIUnderline.GetSafeHandle());
        }
    });
}

TEST_F(StatusListTest, PaintingUsesTheCellColoursAndTheLinkFont)
{
    Run({{L"/photos/a.jpg", L"Pending", L""},
         {L"/photos/b.jpg", L"Success", L"/out/Rec b.jpg/"},
         {L"/photos/c.jpg", L"Process failed", L""},
         {L"/photos/d.jpg", L"Processing...", L""},
         {L"/photos/e.jpg", L"success", L""}},
        [&](ListHost&, QTableWidget* view) {
            const QImage image = view->viewport()->grab().toImage();
            const QColor white(255, 255, 255);
            const QColor themeText = AfxColorFromRef(DefaultText());
            const QColor themeBack = AfxColorFromRef(DefaultBack());
            struct Expect {
                int row;
                QColor back;
                QColor text;
            };
            const Expect expects[] = {
                {0, QColor(200, 200, 200), themeText},
                {1, QColor(39, 174, 96), white},
                {2, QColor(231, 76, 60), white},
                {3, QColor(0, 0, 255), white},
                {4, themeBack, themeText},
            };
            for (const Expect& e : expects) {
                SCOPED_TRACE(e.row);
                const QRect status = CellRect(view, e.row, 2);
                EXPECT_EQ(BackgroundPixel(image, status), e.back);
                EXPECT_GT(CountPixels(image, status, e.text), 0);
                // The photo cell keeps the theme's colours.
                EXPECT_EQ(BackgroundPixel(image, CellRect(view, e.row, 0)), themeBack);
                EXPECT_GT(CountPixels(image, CellRect(view, e.row, 0), themeText), 0);
                EXPECT_EQ(CountPixels(image, CellRect(view, e.row, 0), QColor(0, 0, 255)), 0);
            }
            // The location is blue and underlined: a long straight run of blue.
            const QRect location = CellRect(view, 1, 3);
            EXPECT_EQ(BackgroundPixel(image, location), themeBack);
            EXPECT_GT(LongestRun(image, location, QColor(0, 0, 255)), 30);
            EXPECT_LT(LongestRun(image, CellRect(view, 1, 0), themeText), 30) << "the photo cell is not underlined";
        });
}

TEST_F(StatusListTest, ACellChangedFromAnotherThreadRepaintsWithItsNewColours)
{
    Run({{L"/photos/a.jpg", L"Pending", L""}}, [&](ListHost& host, QTableWidget* view) {
        std::atomic<bool> done{false};
        CString readBack;
        std::thread worker([&] {
            host.m_wndList.SetItemText(0, 2, L"Processing...");
            host.m_wndList.SetItemText(0, 2, L"Success");
            host.m_wndList.SetItemText(0, 3, L"/out/Rec_a.jpg/");
            readBack = host.m_wndList.GetItemText(0, 3);
            done = true;
        });
        ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
        worker.join();
        EXPECT_EQ(readBack, CString(L"/out/Rec_a.jpg/"));
        QApplication::processEvents();
        const QImage image = view->viewport()->grab().toImage();
        EXPECT_EQ(BackgroundPixel(image, CellRect(view, 0, 2)), QColor(39, 174, 96));
    });
}

TEST_F(StatusListTest, HandCursorOnlyOverANonEmptyLocation)
{
    Run({{L"/photos/a.jpg", L"Success", L"/out/Rec_a.jpg/"}, {L"/photos/b.jpg", L"Process failed", L""}},
        [&](ListHost&, QTableWidget* view) {
            const QRect full = CellRect(view, 0, 3);
            const QRect empty = CellRect(view, 1, 3);
            const QPoint below(full.center().x(), empty.bottom() + 3 * empty.height());
            ASSERT_TRUE(view->viewport()->rect().contains(below));

            MoveTo(view, full.center());
            EXPECT_TRUE(HandShown(view));
            MoveTo(view, empty.center());
            EXPECT_FALSE(HandShown(view));
            MoveTo(view, full.center());
            EXPECT_TRUE(HandShown(view));
            MoveTo(view, CellRect(view, 0, 0).center());
            EXPECT_FALSE(HandShown(view));
            MoveTo(view, full.center());
            MoveTo(view, below);
            EXPECT_FALSE(HandShown(view));
        });
}

TEST_F(StatusListTest, ClickOnALocationOpensItAndSelectsTheRow)
{
    Run({{L"/photos/a.jpg", L"Success", L"/out/Rec_a.jpg/"}, {L"/photos/b.jpg", L"Cancelled", L""}},
        [&](ListHost& host, QTableWidget* view) {
            auto& opened = ShellSeam::Instance().opened;
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, CellRect(view, 0, 3).center());
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].verb, CString(L"open"));
            EXPECT_EQ(opened[0].file, CString(L"/out/Rec_a.jpg/"));
            EXPECT_EQ(opened[0].show, SW_SHOWMAXIMIZED);
            EXPECT_EQ(host.m_wndList.GetItemState(0, LVIS_SELECTED), LVIS_SELECTED);
            // The whole row is selected.
            for (int c = 0; c < 4; ++c)
                EXPECT_TRUE(view->selectionModel()->isSelected(view->model()->index(0, c))) << c;

            // An empty location only selects its row.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, CellRect(view, 1, 3).center());
            EXPECT_EQ(opened.size(), 1u);
            EXPECT_EQ(host.m_wndList.GetItemState(1, LVIS_SELECTED), LVIS_SELECTED);
            EXPECT_EQ(host.m_wndList.GetItemState(0, LVIS_SELECTED), 0u);

            // Below the last row nothing opens.
            const QRect last = CellRect(view, 1, 3);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(last.center().x(), last.bottom() + 3 * last.height()));
            EXPECT_EQ(opened.size(), 1u);
        });
}

TEST_F(StatusListTest, HitTestReportsRowAndColumnInClientCoordinates)
{
    Run({{L"/photos/a.jpg", L"Success", L"/out/Rec_a.jpg/"}}, [&](ListHost& host, QTableWidget* view) {
        const QPoint inCell = view->viewport()->mapTo(view, CellRect(view, 0, 2).center());
        LVHITTESTINFO hit;
        hit.pt = CPoint(inCell.x(), inCell.y());
        EXPECT_EQ(host.m_wndList.SubItemHitTest(&hit), 0);
        EXPECT_EQ(hit.iItem, 0);
        EXPECT_EQ(hit.iSubItem, 2);

        // The header is no row.
        const QPoint onHeader = view->horizontalHeader()->mapTo(view, view->horizontalHeader()->rect().center());
        hit.pt = CPoint(onHeader.x(), onHeader.y());
        EXPECT_EQ(host.m_wndList.SubItemHitTest(&hit), -1);

        const QRect cell = CellRect(view, 0, 3);
        const QPoint below = view->viewport()->mapTo(view, QPoint(cell.center().x(), cell.bottom() + 2 * cell.height()));
        hit.pt = CPoint(below.x(), below.y());
        EXPECT_EQ(host.m_wndList.SubItemHitTest(&hit), -1);
        EXPECT_EQ(hit.iItem, -1);
        EXPECT_EQ(host.m_wndList.GetItemText(hit.iItem, hit.iSubItem), CString());
    });
}

TEST_F(StatusListTest, HeaderIsTheToolkitsAndGivesItsItems)
{
    Run({}, [&](ListHost& host, QTableWidget* view) {
        CHeaderCtrl* header = host.m_wndList.GetHeaderCtrl();
        ASSERT_NE(header, nullptr);
        EXPECT_NE(dynamic_cast<CBCGPHeaderCtrl*>(header), nullptr);
        EXPECT_EQ(header->m_hWnd, view->horizontalHeader());
        ASSERT_EQ(header->GetItemCount(), 4);
        const wchar_t* headings[] = {L"Photo File", L"Reference Photo File", L"Status", L"Saved File Location"};
        const int widths[] = {200, 100, 100, 300};
        for (int i = 0; i < 4; ++i) {
            wchar_t buffer[256] = {};
            HDITEM item;
            item.mask = HDI_TEXT | HDI_WIDTH;
            item.pszText = buffer;
            item.cchTextMax = 256;
            ASSERT_TRUE(header->GetItem(i, &item));
            EXPECT_STREQ(buffer, headings[i]);
            EXPECT_EQ(item.cxy, widths[i]);
        }
        // Lines between cells; a click selects whole rows.
        EXPECT_EQ(host.m_wndList.GetExtendedStyle(), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        EXPECT_TRUE(view->showGrid());
        EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    });
}

TEST_F(StatusListTest, CellsOutsideTheListReadEmptyAndRefuseText)
{
    Run({{L"/photos/a.jpg", L"Pending", L""}}, [&](ListHost& host, QTableWidget*) {
        CBCGPListCtrlEx& list = host.m_wndList;
        EXPECT_EQ(list.GetItemText(0, 0), CString(L"/photos/a.jpg"));
        EXPECT_EQ(list.GetItemText(1, 0), CString());
        EXPECT_EQ(list.GetItemText(0, 4), CString());
        EXPECT_EQ(list.GetItemText(-1, 3), CString());
        EXPECT_FALSE(list.SetItemText(1, 2, L"Success"));
        EXPECT_FALSE(list.SetItemText(0, 4, L"x"));
        EXPECT_EQ(list.GetItemCount(), 1);
        // Rows go where they are asked for, never past the end.
        EXPECT_EQ(list.InsertItem(5, L"/photos/b.jpg"), 1);
        EXPECT_EQ(list.InsertItem(0, L"/photos/c.jpg"), 0);
        EXPECT_EQ(list.GetItemText(1, 0), CString(L"/photos/a.jpg"));
        EXPECT_EQ(list.GetItemText(1, 2), CString(L"Pending"));
    });
}

// Another thread reads the list as it stands, changes made straight on the
// view included, without waiting for the user-interface thread: here that
// thread is busy waiting for the reader and serves nothing meanwhile.
TEST_F(StatusListTest, AnotherThreadReadsTheListAsItStandsWithoutWaiting)
{
    Run({{L"/photos/a.jpg", L"Pending", L""}, {L"/photos/b.jpg", L"Pending", L""}}, [&](ListHost& host, QTableWidget* view) {
        CListCtrl& list = host.m_wndList;
        auto readOnce = [&](const std::function<void(CListCtrl&)>& read) {
            std::atomic<bool> done{false};
            std::thread reader([&] {
                read(list);
                done = true;
            });
            QElapsedTimer timer;
            timer.start();
            while (!done && timer.elapsed() < 10000)
                std::this_thread::yield();
            EXPECT_TRUE(done.load()) << "the reader waited for the user-interface thread";
            // Lets a waiting reader through, so that a failure does not hang.
            WaitUntil([&] { return done.load(); });
            reader.join();
        };

        int count = -1;
        std::vector<CString> texts;
        auto readAll = [&](CListCtrl& l) {
            count = l.GetItemCount();
            texts.clear();
            for (int r = -1; r <= count; ++r)
                for (int c = -1; c <= 4; ++c)
                    texts.push_back(l.GetItemText(r, c));
        };
        auto expectView = [&](const char* when) {
            ASSERT_EQ(count, view->rowCount()) << when;
            size_t i = 0;
            for (int r = -1; r <= count; ++r)
                for (int c = -1; c <= 4; ++c, ++i) {
                    const QTableWidgetItem* item = r >= 0 && c >= 0 ? view->item(r, c) : nullptr;
                    EXPECT_EQ(texts[i].q(), item ? item->text() : QString()) << when << " row " << r << " column " << c;
                }
        };

        readOnce(readAll);
        expectView("as filled");

        list.SetItemText(1, 2, L"Processing...");
        view->item(0, 2)->setText("Success");
        view->setItem(0, 3, new QTableWidgetItem("/out/Rec_a.jpg/"));
        view->insertRow(1);
        view->setItem(1, 0, new QTableWidgetItem("/photos/c.jpg"));
        readOnce(readAll);
        expectView("after changes on the view");
        EXPECT_EQ(texts.size(), size_t(5 * 6));

        view->removeRow(0);
        list.InsertItem(list.GetItemCount(), L"/photos/d.jpg");
        readOnce(readAll);
        expectView("after a row went and one came");

        // Once the view is gone the list reads as empty.
        delete view;
        readOnce([&](CListCtrl& l) {
            count = l.GetItemCount();
            texts = {l.GetItemText(0, 0)};
        });
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(texts[0].IsEmpty());
    });
}

// Another thread sets cells and window texts without waiting for the
// user-interface thread (busy here, serving nothing), gets the same answers
// as a waiting call would, reads back what it wrote, and every text lands in
// order before the dialog's windows go.
TEST_F(StatusListTest, AnotherThreadSetsTextsWithoutWaiting)
{
    struct Case {
        int row, column;
        const wchar_t* text;
        BOOL ok;
    };
    const Case cases[] = {
        {0, 2, L"Processing...", TRUE}, {0, 2, L"Success", TRUE}, {1, 3, L"/out/Rec_b.jpg/", TRUE},
        {2, 0, L"no row", FALSE},       {0, 4, L"no column", FALSE}, {-1, 0, L"before", FALSE},
    };
    std::vector<QString> landed;  // in the order the view took them
    QString title;
    Run({{L"/photos/a.jpg", L"Pending", L""}, {L"/photos/b.jpg", L"Pending", L""}}, [&](ListHost& host, QTableWidget* view) {
        QObject::connect(view->model(), &QAbstractItemModel::dataChanged, view, [&, view](const QModelIndex& from) {
            if (const QTableWidgetItem* item = view->item(from.row(), from.column()))
                landed.push_back(item->text());
        });
        QObject::connect(host.m_hWnd, &QWidget::windowTitleChanged, host.m_hWnd, [&](const QString& t) { title = t; });
        std::atomic<bool> done{false};
        std::vector<BOOL> answers;
        std::vector<CString> readBack;
        std::thread worker([&] {
            for (const Case& c : cases)
                answers.push_back(host.m_wndList.SetItemText(c.row, c.column, c.text));
            for (const Case& c : cases)
                readBack.push_back(host.m_wndList.GetItemText(c.row, c.column));
            host.SetWindowText(L"first");
            host.SetWindowText(L"last");
            done = true;
        });
        QElapsedTimer timer;
        timer.start();
        while (!done && timer.elapsed() < 10000)
            std::this_thread::yield();
        EXPECT_TRUE(done.load()) << "the worker waited for the user-interface thread";
        WaitUntil([&] { return done.load(); });
        worker.join();

        for (size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(answers[i], cases[i].ok) << i;
            const bool last = i + 1 == std::size(cases) || cases[i + 1].row != cases[i].row || cases[i + 1].column != cases[i].column;
            if (cases[i].ok && last) {
                EXPECT_EQ(readBack[i], CString(cases[i].text)) << i;
            }
        }
        EXPECT_EQ(readBack[0], CString(L"Success"));
        // Still queued: the dialog ends at once and its windows go.
        EXPECT_EQ(view->item(0, 2)->text(), QString("Pending"));
        host.EndDialog(IDOK);
    });
    EXPECT_EQ(landed, (std::vector<QString>{"Processing...", "Success", "/out/Rec_b.jpg/"}));
    EXPECT_EQ(title, QString("last"));
}


namespace {

// Takes the desktop's place for file URLs.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

}  // namespace

TEST(ShellOpenTest, AFolderOpensByItsOwnBytes)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    ShellSeam::Instance().active = false;
    const std::string folders[] = {"/out/Rec_a.jpg/", "/out/Rec_x\xFF\xFE.jpg/", "/out/Rec_IMG_%d #1?.jpg/"};
    for (const std::string& folder : folders)
        EXPECT_EQ(ShellExecuteW(nullptr, L"open", CString::FromLocal8Bit(folder).GetString(), nullptr, nullptr, SW_SHOWMAXIMIZED), 42);
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QByteArray::fromPercentEncoding(catcher.urls[i].path(QUrl::FullyEncoded).toLatin1()).toStdString(), folders[i]);
}

#include "test_status_list.moc"
