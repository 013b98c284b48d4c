// Linked into the start-up probes only: ends the process as soon as the first
// top-level window has been painted, so that a parent can time the way from
// exec to the first picture, the dynamic loader included.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace {

class FirstPaintFilter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && obj->isWidgetType() && static_cast<QWidget*>(obj)->isWindow()) {
            m_seen = true;
            // The children paint after their window, within the same update:
            // the process ends once that update is through.
            QTimer::singleShot(0, [] { ::_exit(0); });
        }
        return false;
    }

private:
    bool m_seen = false;
};

void InstallFirstPaintFilter()
{
    auto* filter = new FirstPaintFilter;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstPaintFilter)
