/*
 * Runs modal dialogs built from dialog templates. DoModal makes a QDialog, creates the template's
 * controls, runs OnInitDialog, runs the Qt loop, and then tears everything down. Buttons, Esc, the
 * close button and WM_CLOSE all become WM_COMMAND BN_CLICKED messages, so OnCommand, OnOK and
 * OnCancel decide how a dialog ends. A stack of running dialogs supplies the owner for a
 * parentless dialog, and an optional hook lets tests act once each loop has started.
 */
#include "platform/ui/dialog.h"

#include "platform/ui/ctrlprivate.h"
#include "platform/ui/dialogprivate.h"
#include "platform/ui/wndprivate.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QTimer>

using namespace ui_detail;

namespace {

std::vector<CDialog*>& ModalStack()
{
    // A function-local static is built on first use, so the stack exists before any dialog runs.
    static std::vector<CDialog*> stack;
    return stack;
}

std::function<void(CDialog*)>& ModalHook()
{
    static std::function<void(CDialog*)> hook;
    return hook;
}

// The dialog's window: Esc and the close button go through the dialog's
// message handling instead of closing it directly.
class LayerDialog : public QDialog {
public:
    explicit LayerDialog(CDialog* owner, QWidget* parent, Qt::WindowFlags flags)
        : QDialog(parent, flags)
        , m_owner(owner) {}
    void reject() override
    {
        m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    void accept() override
    {
        m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    // Closes the window without sending a command; EndDialog calls it only after the result is
    // recorded.
    void finish(int r) { QDialog::done(r); }

private:
    CDialog* m_owner;
};

// The window the dialog is modal over: its parent's, or else the innermost
// modal dialog's.
QWidget* ModalOwner(CWnd* pParentWnd)
{
    QWidget* owner = nullptr;
    // With no parent window and no running modal dialog, the owner is null.
    if (pParentWnd && pParentWnd->m_hWnd)
        owner = pParentWnd->m_hWnd->window();
    else if (!ModalStack().empty() && ModalStack().back()->m_hWnd)
        owner = ModalStack().back()->m_hWnd;
    return owner;
}

Qt::WindowFlags DialogWindowFlags(const DLGTEMPLATE_DEF* t)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // The close button and system menu appear only with WS_SYSMENU, and the minimise button only
    // with WS_MINIMIZEBOX.
    if (t->style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t->style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

void SetUpDialogWindow(QDialog* dlg, const DLGTEMPLATE_DEF* t)
{
    dlg->setModal(true);
    dlg->setWindowTitle(QString::fromWCharArray(t->caption ? t->caption : L""));
    // Template sizes are in dialog units and become a fixed pixel size.
    dlg->setFixedSize(AfxDialogUnitsToPixelsX(t->cx), AfxDialogUnitsToPixelsY(t->cy));
    dlg->setFont(AfxDialogFont());
    AfxSetWindowStyle(dlg, t->style);
}

// Makes the template's controls; their clicks reach the dialog as commands.
void CreateControls(CDialog* pDialog, QDialog* dlg, const DLGTEMPLATE_DEF* t)
{
    for (const DLGITEM& item : t->items) {
        auto it = Factories().find(item.className);
        // Items whose class has no registered factory are skipped and get no widget.
        if (it == Factories().end())
            continue;
        QWidget* w = it->second(dlg, item);
        AfxSetControlId(w, item.id);
        AfxSetWindowStyle(w, item.style);
        w->setGeometry(AfxDialogUnitsToPixelsX(item.x), AfxDialogUnitsToPixelsY(item.y),
                       AfxDialogUnitsToPixelsX(item.cx), AfxDialogUnitsToPixelsY(item.cy));
        // A label that already holds a pixmap gets it again, so the static-image sizing rule
        // applies now that its style is set.
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->pixmap().isNull())
            AfxSetStaticImage(label, label->pixmap());
        w->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
        if (item.style & WS_DISABLED)
            w->setEnabled(false);
        w->setVisible((item.style & WS_VISIBLE) != 0);
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const int id = item.id;
            // lParam carries the clicked button, and dlg as the context ties the connection to the
            // dialog's lifetime.
            QObject::connect(button, &QAbstractButton::clicked, dlg, [pDialog, id, button]() {
                pDialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(static_cast<QWidget*>(button)));
            });
        }
    }
}

void FocusFirstTabStop(QDialog* dlg, const DLGTEMPLATE_DEF* t)
{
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

// The hook of tests runs once the loop is up.
void RunModalLoop(CDialog* pDialog, QDialog* dlg)
{
    if (ModalHook()) {
        // A zero-delay timer fires only once exec's loop is running. The hook is read again at
        // that point because it may have been cleared, and dlg as the context drops the timer if
        // the dialog goes first.
        QTimer::singleShot(0, dlg, [pDialog]() {
            if (ModalHook())
                ModalHook()(pDialog);
        });
    }
    dlg->exec();
}

}  // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate)
    , m_pParentWnd(pParentWnd) {}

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
    // Setting an empty function turns the hook off.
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

    auto* dlg = new LayerDialog(this, ModalOwner(m_pParentWnd), DialogWindowFlags(t));
    m_pDialogWidget = dlg;
    SetUpDialogWindow(dlg, t);
    CreateControls(this, dlg, t);
    InitKeyboardCues(dlg);

    // The window is attached before OnInitDialog so the dialog's handlers can reach it and its
    // controls.
    Attach(dlg);
    m_bEnded = false;
    m_nModalResult = -1;
    ModalStack().push_back(this);

    const BOOL focusDefault = OnInitDialog();
    if (focusDefault)
        FocusFirstTabStop(dlg, t);

    // If OnInitDialog already called EndDialog, the loop is skipped and the recorded result is
    // returned.
    if (!m_bEnded)
        RunModalLoop(this, dlg);
    // What a worker queued for these windows lands before they go.
    AfxFlushUiCalls();

    // The dialog leaves the stack before WM_DESTROY, and the widget is detached and deleted here,
    // so m_hWnd is null afterwards.
    ModalStack().pop_back();
    if (m_hWnd)
        WindowProc(WM_DESTROY, 0, 0);
    Detach();
    m_pDialogWidget = nullptr;
    delete dlg;
    // Stays -1 when no EndDialog ran.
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
        // Before exec has shown the window, only the result and flag are set, and DoModal then
        // skips the loop.
        if (m_pDialogWidget && m_pDialogWidget->isVisible())
            static_cast<LayerDialog*>(m_pDialogWidget)->finish(nResult);
    });
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The base handler gets the command first; only unhandled BN_CLICKED for IDOK and IDCANCEL
    // reach OnOK and OnCancel.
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
