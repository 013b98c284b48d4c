// Dialog template of the About box.
#include "res/Addresses.h"
#include "res/resource.h"

#include "platform/ui/dialog.h"

namespace {

// kChild leaves a control hidden until code shows it; kVis shows it as soon as the dialog is
// created.
constexpr DWORD kChild = WS_CHILD;
constexpr DWORD kVis = WS_CHILD | WS_VISIBLE;

// Sizes and positions are in dialog units. The version static starts with the product name, the
// three link buttons show the addresses from Addresses.h as their text, and the logo static first
// shows the template bitmap.
const DLGTEMPLATE_DEF kAboutDialog = {
    L"About Zelmar Photo Repair",
    267,
    213,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,
    0,
    {
        {L"Static", L"", IDC_STATIC, 126, 63, 20, 20, kVis | SS_ICON, IDR_MAINFRAME},
        {L"Static", L"Zelmar Photo Repair", IDC_STC_VERSION, 9, 92, 247, 8, kVis | SS_CENTER | SS_NOPREFIX},
        {L"Static", L"Repairs damaged photo files", IDC_STATIC, 42, 26, 114, 8, kChild | SS_CENTER},
        {L"Button", L"OK", IDOK, 108, 192, 50, 14, kVis | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
        {L"Static", L"Zelmar Software\nCopyright (C) 2026\nAll rights reserved.", IDC_STATIC, 85, 110, 97, 35, kVis | SS_CENTER},
        {L"Button", kWebSiteAddress, IDC_LINK_WEB_SITE, 69, 142, 127, 14, kVis | WS_TABSTOP},
        {L"Button", kSalesMail, IDC_LINK_SALES_MAIL, 69, 158, 127, 14, kVis | WS_TABSTOP},
        {L"Button", kSupportMail, IDC_LINK_SUPPORT_MAIL, 69, 174, 127, 14, kVis | WS_TABSTOP},
        {L"Static", L"", IDC_STC_ABOUT_LOGO, 76, 24, 15, 13, kVis | SS_BITMAP, IDB_BMP_LOGO_TEMPLATE},
    },
};

// Its constructor registers the template under IDD_ABOUTBOX.
struct AboutRegistrar {
    AboutRegistrar() { AfxRegisterDialogTemplate(IDD_ABOUTBOX, &kAboutDialog); }
};

// Constructed while the program's statics are initialised, so the About template is registered
// without any call from other code.
const AboutRegistrar g_aboutRegistrar;

}  // namespace
