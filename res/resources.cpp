// The program's resources: images, strings and dialog templates.
#include "res/resource.h"

#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"

namespace {

// One image resource: its ID, a base name that the registrar turns into a resource path, and its
// size in pixels.
struct Image {
    UINT id;
    const char* file;
    int width;
    int height;
};

// The _TEMPLATE bitmaps are what the dialog statics show at creation; the main window replaces
// them with the banner and logos of the same sizes. IDR_MAINFRAME serves as both the window icon
// and the About box icon.
const Image kImages[] = {
    {IDR_MAINFRAME, "icon128", 128, 128},
    {IDB_PNG_ABOUT, "png130", 20, 20},
    {IDB_PNG_BUY_ONLINE, "png131", 20, 20},
    {IDB_PNG_CONTACT_SUPPORT, "png132", 20, 20},
    {IDB_PNG_HOME_PAGE, "png133", 20, 20},
    {IDB_PNG_VIDEO_TUTORIAL, "png135", 20, 20},
    {IDB_PNG_ADD, "png136", 16, 16},
    {IDB_PNG_REMOVE_SELECTED, "png137", 16, 16},
    {IDB_PNG_REMOVE_ALL, "png138", 16, 16},
    {IDB_BMP_BANNER_TEMPLATE, "bmp17312", 494, 51},
    {IDB_BMP_LOGO_TEMPLATE, "bmp17313", 184, 30},
    {IDB_BMP_LIST_LOGO_TEMPLATE, "bmp17314", 189, 30},
    {IDB_BMP_DROP_ZONE, "bmp17315", 335, 343},
    {IDB_BMP_DROP_ZONE_HOT, "bmp17316", 335, 343},
    {IDB_BMP_BANNER, "bmp17317", 494, 51},
    {IDB_BMP_LIST_LOGO, "bmp17318", 189, 30},
    {IDB_BMP_HEADER_LOGO, "bmp17320", 189, 30},
};

// kChild leaves a control hidden until code shows it; kVis shows it when the dialog is created.
constexpr DWORD kChild = WS_CHILD;
constexpr DWORD kVis = WS_CHILD | WS_VISIBLE;

// The kVis controls make up the empty view seen at start; the grid frame and list logo start
// hidden, and UpdateListState switches the two sets from then on, always hiding the tag line. The
// grid frame is never shown: the grid is created over its rectangle.
const DLGTEMPLATE_DEF kMainDialog = {
    L"Torvane",
    611,
    319,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SHELLFONT,
    WS_EX_APPWINDOW,
    {
        {L"Button", L"", IDC_BTN_DROP_ZONE, 176, 38, 259, 225, kVis | WS_TABSTOP | BS_FLAT},
        {L"Button", L"", IDC_BTN_HOME_PAGE, 0, 113, 21, 19, kVis | WS_TABSTOP},
        {L"Button", L"", IDC_BTN_VIDEO_TUTORIAL, 0, 132, 21, 19, kVis | WS_TABSTOP},
        {L"Button", L"", IDC_BTN_ABOUT, 0, 151, 21, 19, kVis | WS_TABSTOP},
        {L"Button", L"", IDC_BTN_CONTACT_SUPPORT, 0, 170, 21, 19, kVis | WS_TABSTOP},
        {L"Button", L"", IDC_BTN_BUY_ONLINE, 0, 188, 21, 19, kVis | WS_TABSTOP},
        {L"Static", L"Repair damaged photos in a few clicks", IDC_STC_TAG_LINE, 38, 273, 297, 45, kVis | SS_LEFT},
        {L"Static", L"", IDC_STC_GRID_FRAME, 36, 57, 548, 209, kChild | SS_BLACKFRAME},
        {L"Button", L"", IDC_BTN_ADD, 584, 57, 16, 16, kVis | WS_TABSTOP},
        {L"Button", L"", IDC_BTN_REMOVE_SELECTED, 584, 73, 16, 16, kVis | WS_TABSTOP},
        {L"Button", L"", IDC_BTN_REMOVE_ALL, 584, 89, 16, 16, kVis | WS_TABSTOP},
        {L"Button", L"Repair Files", IDC_BTN_REPAIR_FILES, 504, 292, 80, 20, kVis | WS_TABSTOP},
        {L"Static", L"", IDC_STC_BANNER, 6, 256, 597, 62, kVis | SS_BITMAP | SS_CENTERIMAGE, IDB_BMP_BANNER_TEMPLATE},
        {L"Static", L"", IDC_STC_HEADER_LOGO, 245, 13, 123, 18, kVis | SS_BITMAP, IDB_BMP_LOGO_TEMPLATE},
        {L"Static", L"", IDC_STC_LIST_LOGO, 33, 33, 126, 18, kChild | SS_BITMAP, IDB_BMP_LIST_LOGO_TEMPLATE},
        // The single-file layout: never shown.
        {L"Button", L"OK", IDOK, 420, 150, 50, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
        {L"Button", L"Cancel", IDCANCEL, 474, 150, 50, 14, kChild | WS_TABSTOP},
        {L"Button", L"Repair", IDC_BTN_REPAIR, 420, 130, 50, 14, kChild | WS_TABSTOP},
        {L"Static", L"Bad file", IDC_STATIC, 200, 60, 40, 8, kChild | SS_LEFT},
        {L"Edit", L"", IDC_EDIT_BAD_FILE, 240, 58, 160, 14, kChild | WS_TABSTOP},
        {L"Button", L"...", IDC_BTN_BROWSE_BAD_FILE, 404, 58, 16, 14, kChild | WS_TABSTOP},
        {L"Static", L"Good File", IDC_STATIC, 200, 80, 40, 8, kChild | SS_LEFT},
        {L"Edit", L"", IDC_EDIT_GOOD_FILE, 240, 78, 160, 14, kChild | WS_TABSTOP},
        {L"Button", L"...", IDC_BTN_BROWSE_GOOD_FILE, 404, 78, 16, 14, kChild | WS_TABSTOP},
        {L"Static", L"", IDC_STC_STATUS, 200, 100, 200, 8, kChild | SS_LEFT},
        {L"msctls_progress32", L"", IDC_PROGRESS, 200, 112, 200, 10, kChild},
        {L"Button", L"Option 1", IDC_CHK_OPTION_1, 200, 126, 80, 10, kChild | WS_TABSTOP | BS_AUTOCHECKBOX},
        {L"Button", L"Option 2", IDC_CHK_OPTION_2, 290, 126, 80, 10, kChild | WS_TABSTOP | BS_AUTOCHECKBOX},
        {L"Static", L"", IDC_STC_SMALL, 200, 140, 40, 8, kChild | SS_LEFT},
    },
};

// Each file's Registrar sits in its own unnamed namespace, so the same name in several files does
// not collide.
struct Registrar {
    Registrar()
    {
        // Each base name becomes a Qt resource path; png130, for example, becomes
        // :/res/images/png130.argb.
        for (const Image& image : kImages)
            AfxRegisterImageResource(image.id, QStringLiteral(":/res/images/%1.argb").arg(QLatin1String(image.file)), image.width, image.height);
        // The system-menu About entry: OnInitDialog appends it only if this string loads
        // non-empty, and the & marks the next letter as the entry's access key.
        AfxRegisterString(IDS_ABOUTBOX, L"&About Zelmar Photo Repair...");
        // The main window's constructor loads this template through IDD_TORVANE_DIALOG.
        AfxRegisterDialogTemplate(IDD_TORVANE_DIALOG, &kMainDialog);
    }
};

// Constructed while the program's statics are initialised, so the images, the string and the main
// template are all registered without any call from other code.
const Registrar g_registrar;

}  // namespace
