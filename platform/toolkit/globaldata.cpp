#include "platform/toolkit/globaldata.h"

#include <QApplication>

BCGPGLOBAL_DATA::BCGPGLOBAL_DATA()
{
    const QFont base = QApplication::font();
    fontRegular.CreateFromQFont(base);
    QFont bold = base;
    bold.setWeight(QFont::Bold);
    fontBold.CreateFromQFont(bold);
    fontDefaultGUIBold.CreateFromQFont(bold);
    QFont underline = base;
    underline.setUnderline(true);
    fontDefaultGUIUnderline.CreateFromQFont(underline);
}

BCGPGLOBAL_DATA& AfxGetToolkitGlobalData()
{
    static BCGPGLOBAL_DATA data;
    return data;
}
