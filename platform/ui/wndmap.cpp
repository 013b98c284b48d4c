/*
 * Connects widgets to their CWnd objects through two UI-thread maps: a permanent one for CWnds
 * that attached a widget, and a temporary one that owns wrappers FromHandle makes on demand.
 * Attach registers the CWnd, installs a bridge object as the widget's event filter so events reach
 * OnWidgetEvent, and hooks the widget's destroyed signal to clear both maps; Detach undoes these
 * steps. A member attaching a widget replaces any temporary wrapper for it.
 */
#include "platform/ui/wnd.h"

#include "platform/ui/wndprivate.h"

#include <QHash>
#include <QWidget>

#include <map>
#include <memory>

using namespace ui_detail;

namespace {

// Widget to CWnd, for windows taken over by a CWnd (UI thread only).
QHash<QWidget*, CWnd*>& PermanentMap()
{
    // An entry is removed by Detach or when its widget is destroyed.
    static QHash<QWidget*, CWnd*> map;
    return map;
}

// Wrappers made on demand for controls no member took over.
std::map<QWidget*, std::unique_ptr<CWnd>>& TemporaryMap()
{
    // Owns its wrappers; an entry is erased when its widget is destroyed or when a member attaches
    // the same widget.
    static std::map<QWidget*, std::unique_ptr<CWnd>> map;
    return map;
}

}  // namespace

// Delivers a widget's events to its CWnd.
class CWndEventBridge : public QObject {
public:
    explicit CWndEventBridge(CWnd* pWnd)
        : m_pWnd(pWnd) {}
    bool eventFilter(QObject* obj, QEvent* event) override
    {
        // Events of other objects pass through untouched.
        if (obj != m_pWnd->m_hWnd)
            return false;
        return m_pWnd->OnWidgetEvent(event);
    }
    CWnd* m_pWnd;
    QMetaObject::Connection destroyed;
};

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    return hWnd ? PermanentMap().value(hWnd, nullptr) : nullptr;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    // A permanent wrapper wins over a temporary one.
    if (CWnd* p = FromHandlePermanent(hWnd))
        return p;
    auto& temps = TemporaryMap();
    auto it = temps.find(hWnd);
    if (it != temps.end())
        return it->second.get();
    auto temp = std::make_unique<CWnd>();
    CWnd* p = temp.get();
    temps.emplace(hWnd, std::move(temp));
    // Attached after it is in the map, so Attach finds the wrapper itself there and keeps it.
    p->Attach(hWnd);
    return p;
}

BOOL CWnd::Attach(HWND hWnd)
{
    // Refuses a null handle, and a CWnd that already holds a widget must Detach first.
    if (!hWnd || m_hWnd)
        return FALSE;
    // A member taking over a control replaces any wrapper made on demand.
    auto& temps = TemporaryMap();
    auto it = temps.find(hWnd);
    if (it != temps.end() && it->second.get() != this) {
        std::unique_ptr<CWnd> old = std::move(it->second);
        temps.erase(it);
        // The old wrapper is detached, removing its filter and connection, before it is freed at
        // the end of this block.
        old->Detach();
    }
    EnsurePreTranslateFilter();
    EnsureUiWake();
    m_hWnd = hWnd;
    PermanentMap().insert(hWnd, this);
    m_pBridge = new CWndEventBridge(this);
    m_pBridge->setParent(hWnd);
    hWnd->installEventFilter(m_pBridge);
    // Mouse tracking delivers moves even without a button held.
    hWnd->setMouseTracking(true);
    // The handle is compared because this CWnd may hold another widget by then; the bridge, a
    // child of the dying widget, is only forgotten here, not deleted.
    m_pBridge->destroyed = QObject::connect(hWnd, &QObject::destroyed, [this, hWnd]() {
        if (m_hWnd == hWnd) {
            PermanentMap().remove(hWnd);
            m_hWnd = nullptr;
            m_pBridge = nullptr;
        }
        TemporaryMap().erase(hWnd);
    });
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (!h)
        return nullptr;
    // Cutting the destroyed connection keeps a later destruction of the widget from touching this
    // CWnd or the maps.
    if (m_pBridge) {
        QObject::disconnect(m_pBridge->destroyed);
        h->removeEventFilter(m_pBridge);
        delete m_pBridge;
        m_pBridge = nullptr;
    }
    // Removed only while the map still points to this CWnd.
    if (PermanentMap().value(h) == this)
        PermanentMap().remove(h);
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (!pParent || !pParent->m_hWnd)
        return FALSE;
    // The child is found by control ID under the parent, and PreSubclassWindow runs only after
    // Attach succeeds.
    QWidget* child = AfxFindDlgItem(pParent->m_hWnd, int(nID));
    if (!child || !Attach(child))
        return FALSE;
    PreSubclassWindow();
    return TRUE;
}
