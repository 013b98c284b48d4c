/*
 * Tests the about box, both through the main window's start-up and on its own. The shell seam
 * records every open instead of carrying it out. Each test clicks buttons or links, or sends keys,
 * inside a ModalScript body, then checks which addresses were opened, how often, and what the box
 * shows. AboutContent gathers one showing's caption, version, pictures, link texts and label texts
 * so that repeated showings can be compared whole, with pictures compared loosely by SamePicture.
 */
#include "app/TorvaneApp.h"
#include "queue/AboutDlg.h"
#include "queue/TorvaneDlg.h"
#include "res/Addresses.h"
#include "res/resource.h"

#include "platform/shell/shellexecute.h"

#include <QWidget>

#include "support/modal.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Every open goes to the seam: no browser or mail program starts.
class AboutBoxTest : public ::testing::Test {
protected:
    // Each test starts with no recorded opens and the seam active, so any shell open is recorded
    // rather than carried out.
    void SetUp() override
    {
        ShellSeam::Instance().opened.clear();
        ShellSeam::Instance().active = true;
    }
    // Leaves an empty record and an inactive seam for the tests that follow.
    void TearDown() override
    {
        ShellSeam::Instance().opened.clear();
        ShellSeam::Instance().active = false;
    }

    static std::vector<ShellSeam::Open>& Opened() { return ShellSeam::Instance().opened; }

    // Passes only when exactly one open was recorded, with the open verb, the given file and
    // normal showing. It then clears the record so that the next click is judged alone; on a wrong
    // count the ASSERT returns early and leaves the record in place.
    static void ExpectOpenedOnly(const CString& file)
    {
        ASSERT_EQ(Opened().size(), 1u) << file.q().toStdString();
        EXPECT_EQ(Opened()[0].verb, CString(L"open"));
        EXPECT_EQ(Opened()[0].file, file);
        EXPECT_EQ(Opened()[0].show, SW_SHOWNORMAL);
        Opened().clear();
    }
};

// Clicks the widget's centre and then serves pending events, so the click's effects, such as a
// recorded open, are in place on return.
void Click(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    QApplication::processEvents();
}

QWidget* Item(CDialog* dlg, int id)
{
    return AfxFindDlgItem(dlg->m_hWnd, id);
}

// The box's icon is the direct child label whose style has SS_ICON in its type bits; masking with
// SS_TYPEMASK keeps the other style bits out of the comparison.
QLabel* IconStatic(CDialog* dlg)
{
    for (QLabel* label : dlg->m_hWnd->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if ((AfxGetWindowStyle(label) & SS_TYPEMASK) == SS_ICON)
            return label;
    return nullptr;
}

// The header logo as CreateMappedBitmap makes it from the resources, converted to ARGB32 like the
// captured logo so their pixels compare alike; a null image when no bitmap was made.
QImage MappedLogo()
{
    CBitmap bmp;
    bmp.Attach(CreateMappedBitmap(AfxGetResourceHandle(), IDB_BMP_HEADER_LOGO, 0, nullptr, 0));
    return bmp.GetSafeHandle() ? bmp.GetSafeHandle()->pixmap.toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
}

// Text in the pictures is drawn anew each time, and its anti-aliasing may
// differ by a shade at a few edge pixels.
bool SamePicture(const QImage& a, const QImage& b)
{
    // A null first picture, or two pictures of different sizes, never count as the same.
    if (a.isNull() || a.size() != b.size())
        return false;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor ca = a.pixelColor(x, y);
            const QColor cb = b.pixelColor(x, y);
            // A pixel differs when any one of its four channels is more than 24 apart.
            const int diff = std::max({std::abs(ca.red() - cb.red()), std::abs(ca.green() - cb.green()),
                                       std::abs(ca.blue() - cb.blue()), std::abs(ca.alpha() - cb.alpha())});
            if (diff > 24)
                ++differing;
        }
    // Up to one pixel in 50 may differ. For the 189 x 30 logo, that is 5670 pixels: 113 differing
    // pixels pass (113 * 50 = 5650) and 114 do not (5700).
    return differing * 50 <= a.width() * a.height();
}

// What one showing of the box presents.
struct AboutContent {
    QString caption;
    QString version;
    QImage logo;
    QImage icon;
    QStringList links;
    QStringList texts;
    // Captions, versions and both lists must match exactly and in order, while the two pictures
    // only need to pass SamePicture.
    bool operator==(const AboutContent& o) const
    {
        return caption == o.caption && version == o.version && SamePicture(logo, o.logo) && SamePicture(icon, o.icon)
               && links == o.links && texts == o.texts;
    }
};

// A control that is missing, or is not a label, leaves its field empty, so a box lacking one
// differs from a box that has it. Texts are the visible, non-empty direct-child labels, in the
// order findChildren returns them.
AboutContent Capture(CAboutDlg* dlg)
{
    AboutContent c;
    c.caption = dlg->m_hWnd->windowTitle();
    if (auto* version = qobject_cast<QLabel*>(Item(dlg, IDC_STC_VERSION)))
        c.version = version->text();
    if (auto* logo = qobject_cast<QLabel*>(Item(dlg, IDC_STC_ABOUT_LOGO)))
        c.logo = logo->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    if (QLabel* icon = IconStatic(dlg))
        c.icon = icon->pixmap().toImage();
    for (int id : {IDC_LINK_WEB_SITE, IDC_LINK_SALES_MAIL, IDC_LINK_SUPPORT_MAIL})
        c.links << dlg->GetDlgItem(id)->GetWindowText().q();
    for (QLabel* label : dlg->m_hWnd->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->isVisibleTo(dlg->m_hWnd) && !label->text().isEmpty())
            c.texts << label->text();
    return c;
}

// Records a failure but still returns the null pointer, so each caller asserts on it before use.
CAboutDlg* AsAbout(CDialog* d)
{
    auto* about = dynamic_cast<CAboutDlg*>(d);
    EXPECT_NE(about, nullptr);
    return about;
}

}  // namespace

// The single queued body runs in the main window that InitInstance opens. Each button must open
// its own address alone and leave that window up.
TEST_F(AboutBoxTest, EachPageButtonOpensItsOwnAddressOnce)
{
    struct Case {
        int id;
        const wchar_t* url;
    };
    const Case cases[] = {
        {IDC_BTN_HOME_PAGE, kHomePageUrl},
        {IDC_BTN_VIDEO_TUTORIAL, kVideoTutorialUrl},
        {IDC_BTN_CONTACT_SUPPORT, kContactUrl},
        {IDC_BTN_BUY_ONLINE, kBuyOnlineUrl},
    };
    ModalScript script;
    script.Then([&](CDialog* dlg) {
        for (const Case& c : cases) {
            Click(Item(dlg, c.id));
            ExpectOpenedOnly(CString(c.url));
            EXPECT_TRUE(dlg->m_hWnd->isVisible());
        }
    });
    theApp.InitInstance();
    // No page button opened a dialog of its own.
    EXPECT_EQ(script.DialogsRun(), 1);
}

TEST_F(AboutBoxTest, SideButtonAndSystemMenuShowTheSameBoxEveryTime)
{
    std::vector<AboutContent> shown;
    std::vector<bool> focusOnOk;
    // Each about box must be the active modal window with the focus on OK. It is then captured and
    // must close when OK is clicked.
    auto aboutBody = [&](CDialog* d) {
        CAboutDlg* dlg = AsAbout(d);
        ASSERT_NE(dlg, nullptr);
        // The main window waits behind the modal box.
        EXPECT_EQ(QApplication::activeModalWidget(), dlg->m_hWnd);
        EXPECT_TRUE(WaitUntil([&] { return dlg->m_hWnd->isActiveWindow(); }));
        focusOnOk.push_back(dlg->m_hWnd->focusWidget() == Item(dlg, IDOK));
        shown.push_back(Capture(dlg));
        Click(Item(dlg, IDOK));
        EXPECT_FALSE(dlg->m_hWnd->isVisible());
    };

    ModalScript script;
    // Each of the four requests opens one modal about box, which runs the next queued aboutBody
    // before the request returns.
    script.Then([&](CDialog* main) {
        Click(Item(main, IDC_BTN_ABOUT));
        main->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        // The low four bits of a system command belong to the system.
        main->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX | 0x3, 0);
        Click(Item(main, IDC_BTN_ABOUT));
        EXPECT_TRUE(main->m_hWnd->isVisible());
    });
    // One body per expected showing; a showing that never comes fails in ModalScript's destructor.
    for (int i = 0; i < 4; ++i)
        script.Then(aboutBody);
    theApp.InitInstance();

    ASSERT_EQ(shown.size(), 4u);
    const AboutContent& first = shown[0];
    EXPECT_EQ(first.caption, QString("Zelmar Photo Repair"));
    EXPECT_EQ(first.version, QString("Zelmar Photo Repair Version 20.0"));
    // The run-time logo, not the template's picture.
    const QImage logo = MappedLogo();
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(first.logo.size(), QSize(189, 30));
    EXPECT_TRUE(SamePicture(first.logo, logo));
    EXPECT_FALSE(first.icon.isNull());
    // The icon is matched against the main icon resource, scaled to the size the box shows it at.
    EXPECT_TRUE(SamePicture(first.icon, AfxLoadImageResource(IDR_MAINFRAME).scaled(first.icon.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage()));
    EXPECT_EQ(first.links, QStringList({QString::fromWCharArray(kWebSiteAddress), QString::fromWCharArray(kSalesMail),
                                        QString::fromWCharArray(kSupportMail)}));
    EXPECT_TRUE(first.texts.contains("Zelmar Software\nCopyright (C) 2026\nAll rights reserved."));
    EXPECT_FALSE(first.texts.contains("Repairs damaged photo files"));
    // Every later showing, by either route, must present the same content as the first.
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_TRUE(shown[i] == first) << "showing " << i;
    for (size_t i = 0; i < focusOnOk.size(); ++i)
        EXPECT_TRUE(focusOnOk[i]) << "showing " << i;
    EXPECT_TRUE(Opened().empty());
}

TEST_F(AboutBoxTest, LinksOpenOnceEachMailThroughTheDialog)
{
    ModalScript script;
    script.Then([&](CDialog* main) { Click(Item(main, IDC_BTN_ABOUT)); });
    script.Then([&](CDialog* d) {
        CAboutDlg* dlg = AsAbout(d);
        ASSERT_NE(dlg, nullptr);
        // The two mail links pass their clicks on to the dialog, while the web site link handles
        // its own. Each must still open once, and the mail links open a mailto: address.
        EXPECT_TRUE(dlg->m_btnSalesMail.m_bDefaultClickProcess);
        EXPECT_TRUE(dlg->m_btnSupportMail.m_bDefaultClickProcess);
        EXPECT_FALSE(dlg->m_btnWebSite.m_bDefaultClickProcess);
        struct Case {
            CBCGPURLLinkButton& link;
            CString expected;
        };
        const Case cases[] = {
            {dlg->m_btnSalesMail, CString(L"mailto:") + kSalesMail},
            {dlg->m_btnSupportMail, CString(L"mailto:") + kSupportMail},
            {dlg->m_btnWebSite, CString(kWebSiteAddress)},
        };
        // A second round shows that a link opens again, and only once, when clicked a second time.
        for (int round = 0; round < 2; ++round) {
            for (const Case& c : cases) {
                Click(c.link.m_hWnd);
                ExpectOpenedOnly(c.expected);
                EXPECT_TRUE(dlg->m_hWnd->isVisible());
            }
        }
    });
    theApp.InitInstance();
}

TEST_F(AboutBoxTest, LinksLookLikeLinksOnTheBoxBackground)
{
    CAboutDlg about;
    ModalScript script;
    script.Then([&](CDialog*) {
        const QColor background(242, 245, 248);
        EXPECT_EQ(about.m_hWnd->palette().color(QPalette::Window), background);
        for (CBCGPURLLinkButton* link : {&about.m_btnWebSite, &about.m_btnSalesMail, &about.m_btnSupportMail}) {
            QWidget* w = link->m_hWnd;
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
            const QImage img = w->grab().toImage();
            // No face or border: the corners show the dialog's background.
            EXPECT_EQ(img.pixelColor(0, 0), background);
            EXPECT_EQ(img.pixelColor(img.width() - 1, img.height() - 1), background);
            // The underline: one row of unbroken link colour under the text.
            const QColor linkColour = w->palette().color(QPalette::Link);
            int longestRun = 0;
            for (int y = 0; y < img.height(); ++y) {
                int run = 0;
                for (int x = 0; x < img.width(); ++x) {
                    run = img.pixelColor(x, y) == linkColour ? run + 1 : 0;
                    longestRun = std::max(longestRun, run);
                }
            }
            // The underline must be a run longer than 40 pixels; the control id in the message
            // names the failing link.
            EXPECT_GT(longestRun, 40) << w->property("winCtrlId").toInt();
        }
    });
    about.DoModal();
}

TEST_F(AboutBoxTest, EnterAndEscWorkAsInAnyDialog)
{
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;
        INT_PTR result;
        std::vector<CString> opened;
    };
    // Focus starts on OK. Tab goes to the web site link and then to the sales mail link, as the
    // expected opens of the cases show.
    const Case cases[] = {
        {"Enter", {Qt::Key_Return}, IDOK, {}},
        {"keypad Enter", {Qt::Key_Enter}, IDOK, {}},
        {"Esc", {Qt::Key_Escape}, IDCANCEL, {}},
        // Enter follows the focus: a focused link is pressed, not OK.
        {"Tab, Enter, Esc", {Qt::Key_Tab, Qt::Key_Return, Qt::Key_Escape}, IDCANCEL, {CString(kWebSiteAddress)}},
        {"Tab, Tab, Enter, Space, Esc",
         {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape},
         IDCANCEL,
         {CString(L"mailto:") + kSalesMail, CString(L"mailto:") + kSalesMail}},
        // Back on OK, Enter presses OK again.
        {"Tab, Shift+Tab, Enter", {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Return}, IDOK, {}},
    };
    // Each case gets a fresh box, a fresh script and a cleared record, so opens from one case
    // never count in another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened().clear();
        CAboutDlg about;
        ModalScript script;
        script.Then([&](CDialog*) {
            ASSERT_TRUE(WaitUntil([&] { return about.m_hWnd->isActiveWindow(); }));
            // Each key goes to whichever widget has the focus at that moment, so a Tab decides
            // where the later keys land.
            for (Qt::Key key : c.keys) {
                QWidget* target = about.m_hWnd->focusWidget();
                ASSERT_NE(target, nullptr);
                QTest::keyClick(target, key);
                QApplication::processEvents();
            }
        });
        // If the keys leave the box open, ModalScript ends it with IDABORT, which no case expects.
        EXPECT_EQ(about.DoModal(), c.result);
        ASSERT_EQ(Opened().size(), c.opened.size());
        for (size_t i = 0; i < c.opened.size(); ++i)
            EXPECT_EQ(Opened()[i].file, c.opened[i]) << i;
    }
}

TEST_F(AboutBoxTest, LinkWithAnAddressOpensTheAddressNotItsCaption)
{
    CAboutDlg about;
    ModalScript script;
    script.Then([&](CDialog*) {
        // SetURL gives the link an address unlike its caption, and the click must open that
        // address.
        about.m_btnWebSite.SetURL(L"https://elsewhere.example/page");
        Click(about.m_btnWebSite.m_hWnd);
        ExpectOpenedOnly(CString(L"https://elsewhere.example/page"));
        // A link that passes its click on opens nothing itself, address or not.
        about.m_btnWebSite.m_bDefaultClickProcess = TRUE;
        Click(about.m_btnWebSite.m_hWnd);
        EXPECT_TRUE(Opened().empty());
    });
    about.DoModal();
}
