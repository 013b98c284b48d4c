#include "platform/ui/dialog.h"

#include "platform/ui/winapp.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <map>
#include <string>

namespace {

const char* kIdProperty = "winCtrlId";
const char* kStyleProperty = "winStyle";

std::map<UINT, const DLGTEMPLATE_DEF*>& Templates()
{
    static std::map<UINT, const DLGTEMPLATE_DEF*> map;
    return map;
}

std::map<std::wstring, AfxControlFactory>& Factories()
{
    static std::map<std::wstring, AfxControlFactory> map;
    return map;
}

std::vector<CDialog*>& ModalStack()
{
    static std::vector<CDialog*> stack;
    return stack;
}

std::function<void(CDialog*)>& ModalHook()
{
    static std::function<void(CDialog*)> hook;
    return hook;
}

// Dialog text keeps '&' as a mnemonic marker; Qt labels show it literally.
QString StripMnemonic(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

QWidget* CreateButton(QWidget* parent, const DLGITEM& item)
{
    const DWORD kind = item.style & 0x0F;
    const QString text = QString::fromWCharArray(item.text ? item.text : L"");
    if (kind == BS_AUTOCHECKBOX || kind == 0x2) {
        auto* box = new QCheckBox(StripMnemonic(text), parent);
        return box;
    }
    auto* button = new QPushButton(text, parent);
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
    label->setText((item.style & SS_NOPREFIX) ? text : StripMnemonic(text));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment((kind == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    return label;
}

// A line edit loads the whole font database when it is made. One that starts
// hidden stands as this light placeholder until the first look-up of its id,
// which puts the real edit in its place.
class DeferredEdit : public QWidget {
public:
    DeferredEdit(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

QWidget* CreateEdit(QWidget* parent, const DLGITEM& item)
{
    const QString text = QString::fromWCharArray(item.text ? item.text : L"");
    if (!(item.style & WS_VISIBLE))
        return new DeferredEdit(text, parent);
    return new QLineEdit(text, parent);
}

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
    edit->stackUnder(stand);
    // Takes the placeholder's place in the tab order before it goes.
    QWidget::setTabOrder(stand, edit);
    delete stand;
    return edit;
}

QWidget* FindChildById(QWidget* parent, int nID)
{
    if (!parent)
        return nullptr;
    const auto children = parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        if (child->property(kIdProperty).isValid() && child->property(kIdProperty).toInt() == nID)
            return child;
    return nullptr;
}

QWidget* CreateProgress(QWidget* parent, const DLGITEM&)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

void RegisterStandardClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto& f = Factories();
    f.emplace(L"Button", &CreateButton);
    f.emplace(L"Static", &CreateStatic);
    f.emplace(L"Edit", &CreateEdit);
    f.emplace(L"msctls_progress32", &CreateProgress);
}

// The dialog's window: Esc and the close button go through the dialog's
// message handling instead of closing it directly.
class LayerDialog : public QDialog {
public:
    explicit LayerDialog(CDialog* owner, QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), m_owner(owner) {}
    void reject() override
    {
        m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    void accept() override
    {
        m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    void finish(int r) { QDialog::done(r); }

private:
    CDialog* m_owner;
};

}  // namespace

void AfxRegisterDialogTemplate(UINT nID, const DLGTEMPLATE_DEF* pTemplate)
{
    Templates()[nID] = pTemplate;
}

const DLGTEMPLATE_DEF* AfxFindDialogTemplate(UINT nID)
{
    auto it = Templates().find(nID);
    return it == Templates().end() ? nullptr : it->second;
}

int AfxDialogUnitsToPixelsX(int x)
{
    return (x * 6 + 2) / 4;
}

int AfxDialogUnitsToPixelsY(int y)
{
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
    RegisterStandardClasses();
    Factories()[className] = factory;
}

QWidget* AfxFindDlgItem(QWidget* parent, int nID)
{
    QWidget* child = FindChildById(parent, nID);
    if (auto* stand = dynamic_cast<DeferredEdit*>(child))
        return RealiseEdit(stand);
    return child;
}

int AfxGetControlId(QWidget* widget)
{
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
    label->setPixmap(pixmap);
    // A bitmap static without centring takes the bitmap's size.
    if (!(AfxGetWindowStyle(label) & SS_CENTERIMAGE) && !pixmap.isNull())
        label->resize(pixmap.deviceIndependentSize().toSize());
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog()
{
    if (m_pDialogWidget) {
        QWidget* w = m_pDialogWidget;
        m_pDialogWidget = nullptr;
        Detach();
        delete w;
    }
}

void CDialog::AfxSetModalHook(std::function<void(CDialog*)> hook)
{
    ModalHook() = std::move(hook);
}

const std::vector<CDialog*>& AfxGetModalDialogs()
{
    return ModalStack();
}

INT_PTR CDialog::DoModal()
{
    RegisterStandardClasses();
    const DLGTEMPLATE_DEF* t = AfxFindDialogTemplate(m_nIDTemplate);
    if (!t)
        return -1;

    QWidget* owner = nullptr;
    if (m_pParentWnd && m_pParentWnd->m_hWnd)
        owner = m_pParentWnd->m_hWnd->window();
    else if (!ModalStack().empty() && ModalStack().back()->m_hWnd)
        owner = ModalStack().back()->m_hWnd;

    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (t->style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t->style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    auto* dlg = new LayerDialog(this, owner, flags);
    m_pDialogWidget = dlg;
    dlg->setModal(true);
    dlg->setWindowTitle(QString::fromWCharArray(t->caption ? t->caption : L""));
    dlg->setFixedSize(AfxDialogUnitsToPixelsX(t->cx), AfxDialogUnitsToPixelsY(t->cy));
    dlg->setFont(AfxDialogFont());
    AfxSetWindowStyle(dlg, t->style);

    for (const DLGITEM& item : t->items) {
        auto it = Factories().find(item.className);
        if (it == Factories().end())
            continue;
        QWidget* w = it->second(dlg, item);
        AfxSetControlId(w, item.id);
        AfxSetWindowStyle(w, item.style);
        w->setGeometry(AfxDialogUnitsToPixelsX(item.x), AfxDialogUnitsToPixelsY(item.y),
                       AfxDialogUnitsToPixelsX(item.cx), AfxDialogUnitsToPixelsY(item.cy));
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->pixmap().isNull())
            AfxSetStaticImage(label, label->pixmap());
        w->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
        if (item.style & WS_DISABLED)
            w->setEnabled(false);
        w->setVisible((item.style & WS_VISIBLE) != 0);
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const int id = item.id;
            QObject::connect(button, &QAbstractButton::clicked, dlg, [this, id, button]() {
                SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(static_cast<QWidget*>(button)));
            });
        }
    }

    Attach(dlg);
    m_bEnded = false;
    m_nModalResult = -1;
    ModalStack().push_back(this);

    const BOOL focusDefault = OnInitDialog();
    if (focusDefault) {
        // The first visible, enabled tab stop in template order takes the focus.
        for (const DLGITEM& item : t->items) {
            // A placeholder is hidden, so it is passed over without being made real.
            QWidget* w = FindChildById(dlg, item.id);
            if (w && (item.style & WS_TABSTOP) && !w->isHidden() && w->isEnabled()) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }

    if (!m_bEnded) {
        if (ModalHook()) {
            QTimer::singleShot(0, dlg, [this]() {
                if (ModalHook())
                    ModalHook()(this);
            });
        }
        dlg->exec();
    }
    // What a worker queued for these windows lands before they go.
    AfxFlushUiCalls();

    ModalStack().pop_back();
    if (m_hWnd)
        WindowProc(WM_DESTROY, 0, 0);
    Detach();
    m_pDialogWidget = nullptr;
    delete dlg;
    return m_nModalResult;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int nResult)
{
    AfxRunOnUiThread([&] {
        m_nModalResult = nResult;
        m_bEnded = true;
        if (m_pDialogWidget && m_pDialogWidget->isVisible())
            static_cast<LayerDialog*>(m_pDialogWidget)->finish(nResult);
    });
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    if (HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    if (LOWORD(wParam) == IDOK) {
        OnOK();
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Closing a dialog is its cancel command.
    if (message == WM_CLOSE) {
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}
