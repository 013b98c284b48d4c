#include "platform/ui/controls.h"

#include <QProgressBar>

#include <mutex>

struct CProgressCtrl::PosMirror {
    std::mutex mutex;
    bool live = false;  // follows a bar
    int minimum = 0;
    int maximum = 100;
    int pos = 0;
    int pending = 0;                                   // positions queued by a worker, not yet on the bar
    std::vector<QMetaObject::Connection> connections;  // user-interface thread only

    // Takes the bar's state unless a worker's position is still on its way;
    // the lock is held.
    void Take(const QProgressBar* bar)
    {
        minimum = bar->minimum();
        maximum = bar->maximum();
        if (pending == 0)
            pos = bar->value();
    }
};

CProgressCtrl::CProgressCtrl()
    : m_pMirror(std::make_shared<PosMirror>()) {}

CProgressCtrl::~CProgressCtrl()
{
    // The bar may outlive this object: it must stop reporting to it.
    for (const QMetaObject::Connection& connection : m_pMirror->connections)
        QObject::disconnect(connection);
}

void CProgressCtrl::PreSubclassWindow()
{
    CWnd::PreSubclassWindow();
    auto* bar = qobject_cast<QProgressBar*>(m_hWnd);
    if (!bar)
        return;
    std::shared_ptr<PosMirror> mirror = m_pMirror;
    auto take = [mirror, bar] {
        std::lock_guard<std::mutex> lock(mirror->mutex);
        mirror->Take(bar);
    };
    for (const QMetaObject::Connection& connection : mirror->connections)
        QObject::disconnect(connection);
    mirror->connections.clear();
    mirror->connections.push_back(QObject::connect(bar, &QProgressBar::valueChanged, bar, take));
    mirror->connections.push_back(QObject::connect(bar, &QObject::destroyed, [mirror] {
        std::lock_guard<std::mutex> lock(mirror->mutex);
        mirror->live = false;
    }));
    std::lock_guard<std::mutex> lock(mirror->mutex);
    mirror->Take(bar);
    mirror->live = true;
}

bool CProgressCtrl::AnswerWithoutWaiting(UINT message, WPARAM wParam, LPARAM /*lParam*/, LRESULT* pResult)
{
    if (message != PBM_SETPOS)
        return false;
    const int requested = int(wParam);
    {
        std::lock_guard<std::mutex> lock(m_pMirror->mutex);
        if (!m_pMirror->live)
            return false;
        *pResult = m_pMirror->pos;
        // The bar keeps its position for one outside its range.
        if (requested >= m_pMirror->minimum && requested <= m_pMirror->maximum)
            m_pMirror->pos = requested;
        ++m_pMirror->pending;
    }
    std::shared_ptr<PosMirror> mirror = m_pMirror;
    AfxPostToUiThread([this, mirror, requested] {
        auto* bar = qobject_cast<QProgressBar*>(m_hWnd);
        if (bar)
            WindowProc(PBM_SETPOS, WPARAM(requested), 0);
        std::lock_guard<std::mutex> lock(mirror->mutex);
        --mirror->pending;
        if (bar)
            mirror->Take(bar);
    });
    return true;
}

// Qt registers its widgets itself; nothing to prepare.
void InitCommonControls() {}

BOOL AfxEnableControlContainer(void*)
{
    return TRUE;
}
