/*
 * Keeps two process-wide registries, dialog templates by id and control factories by class name,
 * and supplies the factories that turn a template's DLGITEM into a Qt widget. Templates are held
 * as pointers, so each must outlive its lookups. The standard factories are entered once, on first
 * registration, before any toolkit class, so a toolkit factory of the same name replaces the
 * standard one. The dialog-unit conversions and the 8-point font give the pixel sizes templates
 * are laid out in.
 */
#include "platform/ui/dialog.h"

#include "platform/ui/ctrlprivate.h"
#include "platform/ui/dialogprivate.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace ui_detail;

namespace ui_detail {

std::map<std::wstring, AfxControlFactory>& Factories()
{
    static std::map<std::wstring, AfxControlFactory> map;
    return map;
}

}  // namespace ui_detail

namespace {

std::map<UINT, const DLGTEMPLATE_DEF*>& Templates()
{
    static std::map<UINT, const DLGTEMPLATE_DEF*> map;
    return map;
}

// Dialog text keeps '&' as a mnemonic marker; Qt labels show it literally.
QString StripMnemonic(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        // A '&' drops out and the character after it is kept: "&Open" becomes "Open" and "A&&B"
        // becomes "A&B"; a '&' at the very end stays.
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

QWidget* CreateButton(QWidget* parent, const DLGITEM& item)
{
    // The low four style bits choose the kind: the auto check box kind and kind 0x2 become check
    // boxes, and every other kind becomes a push button.
    const DWORD kind = item.style & 0x0F;
    const QString text = QString::fromWCharArray(item.text ? item.text : L"");
    if (kind == BS_AUTOCHECKBOX || kind == 0x2) {
        auto* box = new QCheckBox(StripMnemonic(text), parent);
        return box;
    }
    auto* button = new QPushButton(text, parent);
    // Without this, a QDialog makes a focused push button the default, so only a BS_DEFPUSHBUTTON
    // item becomes the button that Enter presses.
    button->setAutoDefault(false);
    if (kind == BS_DEFPUSHBUTTON)
        button->setDefault(true);
    if (item.style & BS_FLAT)
        button->setFlat(true);
    return button;
}

QWidget* CreateStatic(QWidget* parent, const DLGITEM& item)
{
    const DWORD kind = item.style & SS_TYPEMASK;
    if (kind == SS_BLACKFRAME) {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(QFrame::Box);
        return frame;
    }
    auto* label = new QLabel(parent);
    // An image static shows only its picture and never its text; with no imageId the label stays
    // empty.
    if (kind == SS_BITMAP || kind == SS_ICON) {
        if (item.style & SS_CENTERIMAGE)
            label->setAlignment(Qt::AlignCenter);
        else
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (item.imageId) {
            QPixmap pm = AfxLoadImageResource(item.imageId);
            if (kind == SS_ICON && !pm.isNull())
                pm = pm.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            AfxSetStaticImage(label, pm);
        }
        return label;
    }
    QString text = QString::fromWCharArray(item.text ? item.text : L"");
    // With SS_NOPREFIX, a '&' is shown as written.
    label->setText((item.style & SS_NOPREFIX) ? text : StripMnemonic(text));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment((kind == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    return label;
}

QWidget* CreateEdit(QWidget* parent, const DLGITEM& item)
{
    const QString text = QString::fromWCharArray(item.text ? item.text : L"");
    if (!(item.style & WS_VISIBLE))
        return new DeferredEdit(text, parent);
    return new QLineEdit(text, parent);
}

// The item is ignored: every bar runs from 0 to 100, starts empty and shows no percentage text.
QWidget* CreateProgress(QWidget* parent, const DLGITEM&)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

}  // namespace

namespace ui_detail {

void RegisterStandardClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto& f = Factories();
    // emplace never overwrites a name that is already in the map.
    f.emplace(L"Button", &CreateButton);
    f.emplace(L"Static", &CreateStatic);
    f.emplace(L"Edit", &CreateEdit);
    f.emplace(L"msctls_progress32", &CreateProgress);
}

}  // namespace ui_detail

void AfxRegisterDialogTemplate(UINT nID, const DLGTEMPLATE_DEF* pTemplate)
{
    // Keeps the pointer, not a copy; registering an id again replaces its earlier template.
    Templates()[nID] = pTemplate;
}

const DLGTEMPLATE_DEF* AfxFindDialogTemplate(UINT nID)
{
    auto it = Templates().find(nID);
    return it == Templates().end() ? nullptr : it->second;
}

int AfxDialogUnitsToPixelsX(int x)
{
    // A base width of 6 pixels per 4 units, rounded to nearest: 4 units give 26/4 = 6 pixels, and
    // 1 unit gives 8/4 = 2.
    return (x * 6 + 2) / 4;
}

int AfxDialogUnitsToPixelsY(int y)
{
    // A base height of 13 pixels per 8 units, rounded: 8 units give 108/8 = 13 pixels, and 1 unit
    // gives 17/8 = 2.
    return (y * 13 + 4) / 8;
}

QFont AfxDialogFont()
{
    // The desktop's family at 8 points keeps texts inside their controls.
    QFont font = QApplication::font("QDialog");
    font.setPointSizeF(8.0);
    return font;
}

void AfxRegisterControlClass(const wchar_t* className, AfxControlFactory factory)
{
    // The standard classes go in first, so this name replaces a standard class of the same name
    // instead of being replaced by it.
    RegisterStandardClasses();
    Factories()[className] = factory;
}
