// Answers the real Qt prompts (message boxes, file and folder pickers) the way
// a user does: with keys and clicks sent through the prompt's own window.
#pragma once

#include "platform/ui/prompts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

// While it lives, prompts are shown as Qt's own widgets instead of being
// answered through the seam, and file dialogs are Qt's own (not the
// desktop's), so they behave alike everywhere.
class RealPrompts {
public:
    RealPrompts()
        : m_seamWasActive(PromptSeam::Instance().active)
    {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        PromptSeam::Instance().active = false;
    }
    ~RealPrompts() { PromptSeam::Instance().active = m_seamWasActive; }
    RealPrompts(const RealPrompts&) = delete;
    RealPrompts& operator=(const RealPrompts&) = delete;

private:
    bool m_seamWasActive;
};

// Runs act once on the first widget that find returns while the event loop
// turns, modal loops included; find is asked again every few milliseconds.
class WhenUp {
public:
    WhenUp(std::function<QWidget*()> find, std::function<void(QWidget*)> act)
        : m_find(std::move(find))
        , m_act(std::move(act))
        , m_timer(std::make_unique<QTimer>())
    {
        m_timer->setInterval(5);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
            QWidget* w = m_find();
            if (!w)
                return;
            m_timer->stop();
            m_done = true;
            m_act(w);
        });
        m_timer->start();
    }
    WhenUp(const WhenUp&) = delete;
    WhenUp& operator=(const WhenUp&) = delete;
    bool Done() const { return m_done; }

private:
    std::function<QWidget*()> m_find;
    std::function<void(QWidget*)> m_act;
    std::unique_ptr<QTimer> m_timer;
    bool m_done = false;
};

// The prompt of type T that is up and active, if any. A desktop activates a
// new modal window; the offscreen platform is asked to.
template <typename T>
T* OpenPrompt()
{
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible())
        return nullptr;
    if (!w->isActiveWindow()) {
        w->activateWindow();
        return nullptr;
    }
    return w;
}

inline QMenu* OpenMenu()
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible() ? menu : nullptr;
}

// A key pressed and released on a window, delivered as the windowing system
// delivers it: to the focus widget, or to an open popup.
inline void Press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(window->window()->windowHandle(), key, mods);
}

inline void Type(QWidget* window, const QString& text)
{
    for (QChar c : text)
        QTest::keyClick(window->window()->windowHandle(), c.toLatin1());
}

// A right click in the middle of a widget, through its window.
inline void RightClick(QWidget* widget)
{
    QWidget* top = widget->window();
    const QPoint at = widget->mapTo(top, widget->rect().center());
    QTest::mouseClick(top->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
}

// The picker's list of the folder it shows.
inline QAbstractItemView* PickerList(QFileDialog* dialog)
{
    return dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
}

inline QLineEdit* PickerNameEdit(QFileDialog* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}
