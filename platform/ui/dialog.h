// Dialogs made from templates in dialog units, run modally.
#pragma once

#include "platform/ui/wnd.h"

#include <vector>

class QDialog;
class QFont;

// One control of a dialog template. Coordinates are dialog units.
struct DLGITEM {
    const wchar_t* className;  // "Button", "Static", "Edit", "msctls_progress32", ...
    const wchar_t* text;
    int id;
    int x, y, cx, cy;
    DWORD style;
    UINT imageId = 0;  // bitmap or icon of an image static
};

struct DLGTEMPLATE_DEF {
    const wchar_t* caption;
    int cx, cy;
    DWORD style;
    DWORD exStyle;
    std::vector<DLGITEM> items;
};

constexpr int IDC_STATIC = -1;

void AfxRegisterDialogTemplate(UINT nID, const DLGTEMPLATE_DEF* pTemplate);
const DLGTEMPLATE_DEF* AfxFindDialogTemplate(UINT nID);
// Pixels of a length in dialog units (the 8-point dialog font's base units).
int AfxDialogUnitsToPixelsX(int x);
int AfxDialogUnitsToPixelsY(int y);
// The 8-point dialog font that templates are laid out for.
QFont AfxDialogFont();

// Makes the widget of a control class; the layer registers the standard
// classes, the toolkit adds its own.
using AfxControlFactory = QWidget* (*)(QWidget* parent, const DLGITEM& item);
void AfxRegisterControlClass(const wchar_t* className, AfxControlFactory factory);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int nResult);

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Hook for tests and modal helpers: runs once the dialog is up.
    static void AfxSetModalHook(std::function<void(CDialog*)> hook);

protected:
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    int m_nModalResult = -1;
    bool m_bEnded = false;
    QDialog* m_pDialogWidget = nullptr;
};

// The modal dialogs open now, innermost last; for tests.
const std::vector<CDialog*>& AfxGetModalDialogs();
