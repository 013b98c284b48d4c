/*
 * Keeps each control's id and window style as dynamic Qt properties on the widget, reads and
 * writes a control's text according to its widget kind, and looks controls up by id. When a
 * look-up meets a DeferredEdit placeholder, it replaces the placeholder with a real QLineEdit that
 * carries over its text, id, style, geometry, focus, enabled state and visibility.
 */
#include "platform/ui/ctrlinfo.h"

#include "platform/ui/ctrlprivate.h"
#include "platform/ui/msg.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVariant>

using namespace ui_detail;

namespace {

const char* kIdProperty = "winCtrlId";
const char* kStyleProperty = "winStyle";

QWidget* RealiseEdit(DeferredEdit* stand)
{
    QWidget* parent = stand->parentWidget();
    auto* edit = new QLineEdit(stand->text(), parent);
    edit->setProperty(kIdProperty, stand->property(kIdProperty));
    edit->setProperty(kStyleProperty, stand->property(kStyleProperty));
    edit->setGeometry(stand->geometry());
    edit->setFocusPolicy(stand->focusPolicy());
    edit->setEnabled(stand->isEnabled());
    edit->setVisible(!stand->isHidden());
    // Stacking under the placeholder keeps the edit at the placeholder's depth among its siblings.
    edit->stackUnder(stand);
    // Takes the placeholder's place in the tab order before it goes.
    QWidget::setTabOrder(stand, edit);
    // The placeholder is deleted, so callers must use the returned edit from here on.
    delete stand;
    return edit;
}

}  // namespace

namespace ui_detail {

QWidget* FindChildById(QWidget* parent, int nID)
{
    if (!parent)
        return nullptr;
    // Only direct children are searched. The property must be set, so a widget with no id never
    // matches id 0, and with duplicate ids the first child found wins.
    const auto children = parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        if (child->property(kIdProperty).isValid() && child->property(kIdProperty).toInt() == nID)
            return child;
    return nullptr;
}

}  // namespace ui_detail

QWidget* AfxFindDlgItem(QWidget* parent, int nID)
{
    QWidget* child = FindChildById(parent, nID);
    if (auto* stand = dynamic_cast<DeferredEdit*>(child))
        return RealiseEdit(stand);
    return child;
}

int AfxGetControlId(QWidget* widget)
{
    // A null widget, or one with no id, gives 0; AfxGetWindowStyle treats a missing style the same
    // way.
    return widget ? widget->property(kIdProperty).toInt() : 0;
}

void AfxSetControlId(QWidget* widget, int nID)
{
    widget->setProperty(kIdProperty, nID);
}

DWORD AfxGetWindowStyle(QWidget* widget)
{
    return widget ? DWORD(widget->property(kStyleProperty).toUInt()) : 0;
}

void AfxSetWindowStyle(QWidget* widget, DWORD style)
{
    widget->setProperty(kStyleProperty, uint(style));
}

void AfxSetControlText(QWidget* widget, const QString& text)
{
    // Labels, buttons and line edits keep their own text. Any other widget keeps it as its window
    // title, which AfxGetControlText reads back.
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(text);
    else
        widget->setWindowTitle(text);
    widget->update();
}

QString AfxGetControlText(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    return widget->windowTitle();
}

void AfxSetStaticImage(QLabel* label, const QPixmap& pixmap)
{
    // A 64x64 pixmap at ratio 2 makes a 32x32 label; a null pixmap leaves the size alone.
    label->setPixmap(pixmap);
    // A bitmap static without centring takes the bitmap's size.
    if (!(AfxGetWindowStyle(label) & SS_CENTERIMAGE) && !pixmap.isNull())
        label->resize(pixmap.deviceIndependentSize().toSize());
}
