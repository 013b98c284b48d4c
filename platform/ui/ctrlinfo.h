// Control bookkeeping kept on the widgets themselves: a control's id, window
// style and text, as a dialog template gives them.
#pragma once

#include "platform/core/wintypes.h"

#include <QString>

class QLabel;
class QPixmap;
class QWidget;

QWidget* AfxFindDlgItem(QWidget* parent, int nID);
int AfxGetControlId(QWidget* widget);
void AfxSetControlId(QWidget* widget, int nID);
DWORD AfxGetWindowStyle(QWidget* widget);
void AfxSetWindowStyle(QWidget* widget, DWORD style);
void AfxSetControlText(QWidget* widget, const QString& text);
QString AfxGetControlText(QWidget* widget);
void AfxSetStaticImage(QLabel* label, const QPixmap& pixmap);
