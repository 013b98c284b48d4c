/*
 * Draws a horizontal header view through the CBCGPHeaderCtrl attached to it. The current visual
 * manager paints the background and item borders, and this code picks each title's colour. The
 * view passes mouse events to TrackMouse, which records the hovered and pressed sections and asks
 * for a repaint. Its paint event renders OnDraw into an image and copies that image to the
 * viewport, and OnDraw reads the pixel under each title back from the image to choose light or
 * dark text. With no control attached, the view paints as a plain QHeaderView.
 */
#include "platform/toolkit/header.h"

#include "platform/toolkit/visualmanager.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

class ToolkitHeaderView : public QHeaderView {
public:
    explicit ToolkitHeaderView(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        // Tracking on both the view and its viewport delivers MouseMove with no button held, so
        // the hover highlight follows the pointer.
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
    }

protected:
    bool viewportEvent(QEvent* e) override
    {
        // The control sees each event before Qt handles it, and every event still goes on to
        // QHeaderView whether or not a control is attached.
        if (auto* ctrl = dynamic_cast<CBCGPHeaderCtrl*>(CWnd::FromHandlePermanent(this)))
            ctrl->TrackMouse(e);
        return QHeaderView::viewportEvent(e);
    }

    void paintEvent(QPaintEvent* e) override
    {
        auto* ctrl = dynamic_cast<CBCGPHeaderCtrl*>(CWnd::FromHandlePermanent(this));
        if (!ctrl) {
            QHeaderView::paintEvent(e);
            return;
        }
        // Drawn into an image first, so that each title can be given the
        // colour that reads on the face the theme painted under it.
        const qreal dpr = viewport()->devicePixelRatioF();
        // The image is sized in device pixels, so at a ratio of 2 a 300x24 viewport gives a 600x48
        // image; faceAt in OnDraw reads pixels from this device.
        QImage image(viewport()->size() * dpr, QImage::Format_RGB32);
        image.setDevicePixelRatio(dpr);
        image.fill(viewport()->palette().color(viewport()->backgroundRole()));
        {
            // The painter and CDC end with this block, so drawing into the image is finished
            // before the image is copied.
            QPainter painter(&image);
            CDC dc(&painter);
            ctrl->OnDraw(&dc);
        }
        QPainter(viewport()).drawImage(0, 0, image);
    }
};

}  // namespace

QHeaderView* AfxCreateToolkitHeaderView(QWidget* parent)
{
    return new ToolkitHeaderView(parent);
}

void CBCGPHeaderCtrl::OnDraw(CDC* pDC)
{
    QHeaderView* v = GetView();
    if (!v)
        return;
    CBCGPVisualManager* vm = CBCGPVisualManager::GetInstance();
    const CRect client(0, 0, v->viewport()->width(), v->viewport()->height());
    vm->OnFillHeaderCtrlBackground(this, pDC, client);
    // Titles stay readable on whatever face the theme chose: the item's own
    // where it can be read back, else the background.
    const COLORREF bk = pDC->GetLastFillColor();
    // COLORREF(-1) is taken as no recorded fill, and titles are then judged against white.
    const QColor background = bk != COLORREF(-1) ? QColor(GetRValue(bk), GetGValue(bk), GetBValue(bk)) : QColor(Qt::white);
    auto faceAt = [&](const QPoint& at) {
        QPaintDevice* device = pDC->GetPainter()->device();
        if (device && device->devType() == QInternal::Image) {
            const auto* image = static_cast<const QImage*>(device);
            // Logical points are scaled to image pixels, so (50,10) at a ratio of 2 reads pixel
            // (100,20). A point outside the image, or a device that is not an image, falls back to
            // the background colour.
            const QPoint px = (QPointF(at) * image->devicePixelRatio()).toPoint();
            if (image->rect().contains(px))
                return image->pixelColor(px);
        }
        return background;
    };

    int right = 0;
    // Sections are walked in visual order so moved columns draw where they appear, and right ends
    // as the furthest right edge drawn.
    for (int visual = 0; visual < v->count(); ++visual) {
        const int logical = v->logicalIndex(visual);
        if (v->isSectionHidden(logical))
            continue;
        const int x = v->sectionViewportPosition(logical);
        CRect item(x, 0, x + v->sectionSize(logical), client.bottom);
        right = std::max<int>(right, item.right);
        vm->OnDrawHeaderCtrlBorder(this, pDC, item, logical == m_nPressed, logical == m_nHighlighted);
        const QString text = v->model() ? v->model()->headerData(logical, Qt::Horizontal).toString() : QString();
        // An item 8 pixels wide or narrower gets no title. The text rectangle is inset 6 pixels on
        // each side, stops one pixel above the bottom, and is elided on the right when too long.
        if (!text.isEmpty() && item.Width() > 8) {
            QPainter* p = pDC->GetPainter();
            const QRect r(item.left + 6, item.top, item.Width() - 12, item.Height() - 1);
            const QColor face = faceAt(r.center());
            // The brightness uses integer weights, and below 128 counts as dark. VS2012's pressed
            // face (0,122,204) gives (0+71614+23256)/1000 = 94, so its title is near-white; the
            // base theme's grey 240 gives 240 and dark text.
            const bool dark = (face.red() * 299 + face.green() * 587 + face.blue() * 114) / 1000 < 128;
            p->setPen(dark ? QColor(245, 245, 245) : QColor(30, 30, 30));
            p->setFont(v->font());
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, p->fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
        }
    }
    // Space to the right of the last section gets the theme's unpressed, unhighlighted border, so
    // the header's end is framed like an item.
    if (right < client.right) {
        CRect rest(right, 0, client.right, client.bottom);
        vm->OnDrawHeaderCtrlBorder(this, pDC, rest, FALSE, FALSE);
    }
}

void CBCGPHeaderCtrl::TrackMouse(QEvent* event)
{
    QHeaderView* v = GetView();
    if (v) {
        switch (event->type()) {
        case QEvent::MouseMove:
            // logicalIndexAt gives -1 over empty space, which matches no section, so nothing is
            // highlighted there.
            m_nHighlighted = v->logicalIndexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            v->viewport()->update();
            break;
        case QEvent::Leave:
            m_nHighlighted = -1;
            v->viewport()->update();
            break;
        case QEvent::MouseButtonPress:
            m_nPressed = v->logicalIndexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            v->viewport()->update();
            break;
        case QEvent::MouseButtonRelease:
            m_nPressed = -1;
            v->viewport()->update();
            break;
        default:
            break;
        }
    }
}
