/*
 * Builds the toolkit's four shared fonts once, on the first call to AfxGetToolkitGlobalData, which
 * keeps them in a function-local static. Regular and bold copy the application font as it is at
 * that moment; the default GUI bold and underlined fonts copy AfxDialogFont.
 */
#include "platform/toolkit/globaldata.h"

#include "platform/ui/dialog.h"

#include <QApplication>
#include <QFont>

BCGPGLOBAL_DATA::BCGPGLOBAL_DATA()
{
    const QFont base = QApplication::font();
    fontRegular.CreateFromQFont(base);
    QFont bold = base;
    bold.setWeight(QFont::Bold);
    fontBold.CreateFromQFont(bold);
    const QFont dialog = AfxDialogFont();
    QFont guiBold = dialog;
    guiBold.setWeight(QFont::Bold);
    fontDefaultGUIBold.CreateFromQFont(guiBold);
    QFont underline = dialog;
    underline.setUnderline(true);
    fontDefaultGUIUnderline.CreateFromQFont(underline);
}

BCGPGLOBAL_DATA& AfxGetToolkitGlobalData()
{
    // Built on first use and never rebuilt, so later font changes do not reach these fonts.
    static BCGPGLOBAL_DATA data;
    return data;
}
