/*
 * Draws through a QPainter that stands in for a device context, and makes pictures, icons and
 * bitmaps from image resources registered by id. A registered resource is a file of raw
 * premultiplied 32-bit pixels whose size must equal width times height times 4. LoadPicture reads
 * every resource; an icon made by LoadIconW is built only when something first queries or paints
 * it, from size-named files beside its picture. CPaintDC owns its painter for its lifetime, and
 * every drawing call does nothing while no painter is set.
 */
#include "platform/ui/gdi.h"

#include "platform/ui/wnd.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>
#include <QPalette>
#include <QWidget>

#include <map>
#include <memory>

QColor AfxColorFromRef(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF AfxRefFromColor(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

BOOL CFont::CreateFromQFont(const QFont& font)
{
    // Any font held before is released first; the call always succeeds.
    DeleteObject();
    m_hObject = new HFONT__{font};
    return TRUE;
}

void CDC::FillSolidRect(const CRect& rect, COLORREF color)
{
    // The colour is kept before the painter check, so it is stored even when nothing is drawn.
    m_clrLastFill = color;
    if (m_pPainter)
        m_pPainter->fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), AfxColorFromRef(color));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    FillSolidRect(CRect(x, y, x + cx, y + cy), color);
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    if (!m_pPainter || !hIcon)
        return FALSE;
    // An icon is always drawn at 32 by 32 pixels, whatever its sizes.
    m_pPainter->drawPixmap(x, y, hIcon->icon.pixmap(32, 32));
    return TRUE;
}

void CDC::DrawFocusRect(const CRect& rect)
{
    if (!m_pPainter || rect.IsRectEmpty())
        return;
    QPainter& p = *m_pPainter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    // XOR drawing makes a second call on the same rectangle erase the first; without raster
    // operations the dots are plain black.
    if (p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 0));
    } else {
        p.setPen(QPen(Qt::black, 0));
    }
    // A checker pattern: lines meet at the corners, and no pixel is inverted twice.
    const int l = rect.left, t = rect.top, r = rect.right - 1, b = rect.bottom - 1;
    QPolygon dots;
    for (int x = l; x <= r; ++x) {
        if (((x + t) & 1) == 0)
            dots << QPoint(x, t);
        // The guards keep a one-row or one-column rectangle from listing its pixels twice, which
        // under XOR would cancel them. For (0,0)-(4,3) the dots are (0,0), (2,0), (0,2), (2,2) and
        // (3,1).
        if (b != t && ((x + b) & 1) == 0)
            dots << QPoint(x, b);
    }
    for (int y = t + 1; y < b; ++y) {
        if (((l + y) & 1) == 0)
            dots << QPoint(l, y);
        if (r != l && ((r + y) & 1) == 0)
            dots << QPoint(r, y);
    }
    p.drawPoints(dots);
    p.restore();
}

CPaintDC::CPaintDC(CWnd* pWnd)
    : CDC(nullptr)
    , m_pOwnPainter(nullptr)
{
    // With no window widget, m_pPainter stays null and every drawing call on this DC does nothing.
    if (pWnd && pWnd->m_hWnd) {
        m_pOwnPainter = new QPainter(pWnd->m_hWnd);
        m_pPainter = m_pOwnPainter;
    }
}

CPaintDC::~CPaintDC()
{
    // Deleting the painter ends painting on the widget.
    delete m_pOwnPainter;
}

namespace {

struct ImageResource {
    QString source;
    int width;
    int height;
};

std::map<UINT, ImageResource>& Images()
{
    static std::map<UINT, ImageResource> map;
    return map;
}

HINSTANCE__ g_instance;

}  // namespace

void AfxRegisterImageResource(UINT nID, const QString& source, int width, int height)
{
    Images()[nID] = {source, width, height};
}

namespace {

// A picture as the build rendered it: raw premultiplied 32-bit pixels of the
// registered size. Where the resource lies uncompressed in the program the
// image uses it where it lies, read-only: whatever draws on it gets a copy.
QImage LoadPicture(const QString& source, int width, int height)
{
    QFile file(source);
    // Counted in 64 bits: a 256 by 256 picture must be exactly 262144 bytes, and any other size
    // gives a null image.
    const qint64 bytes = qint64(width) * height * 4;
    if (width <= 0 || height <= 0 || !file.open(QIODevice::ReadOnly) || file.size() != bytes)
        return QImage();
    // Paths starting with ':' are Qt resources; when mapping fails, the bytes are read like those
    // of any other file.
    if (source.startsWith(u':'))
        if (const uchar* pixels = file.map(0, bytes))
            return QImage(pixels, width, height, width * 4, QImage::Format_ARGB32_Premultiplied);
    const QByteArray data = file.readAll();
    if (data.size() != bytes)
        return QImage();
    // The copy gives the image its own pixels, since the bytes it was built on are freed when the
    // function returns.
    return QImage(reinterpret_cast<const uchar*>(data.constData()), width, height, width * 4, QImage::Format_ARGB32_Premultiplied).copy();
}

QImage LoadPicture(UINT nID)
{
    auto it = Images().find(nID);
    // An unknown id gives a null image.
    return it == Images().end() ? QImage() : LoadPicture(it->second.source, it->second.width, it->second.height);
}

class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> load)
        : m_load(std::move(load)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override { return Icon().pixmap(size, mode, state); }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override { return Icon().actualSize(size, mode, state); }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override { return Icon().availableSizes(mode, state); }
    QString iconName() override { return Icon().name(); }
    bool isNull() override { return Icon().isNull(); }
    // A clone made before loading keeps the loader and loads separately.
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }

private:
    const QIcon& Icon()
    {
        // The loader runs only once, at the first query, and is then dropped; every later call
        // returns the stored icon.
        if (m_load) {
            m_icon = m_load();
            m_load = nullptr;
        }
        return m_icon;
    }

    std::function<QIcon()> m_load;
    QIcon m_icon;
};

// An icon in the sizes a window asks for, "<name>-<size>" beside its
// picture: a window is often shown without its icon ever being painted.
QIcon PictureIcon(const ImageResource& picture)
{
    QIcon icon;
    // For "app.rgba" the sizes are read from "app-16.rgba" through "app-256.rgba"; a path without
    // '.' gives "app-16" and so on. Each file must hold size by size pixels.
    const QString stem = picture.source.left(picture.source.lastIndexOf(u'.'));
    const QString suffix = picture.source.mid(stem.size());
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImage image = LoadPicture(stem + QStringLiteral("-%1").arg(size) + suffix, size, size);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    // When no sized file loads, the registered picture alone makes the icon.
    if (icon.isNull())
        icon.addPixmap(QPixmap::fromImage(LoadPicture(picture.source, picture.width, picture.height)));
    return icon;
}

}  // namespace

QIcon AfxDeferredIcon(std::function<QIcon()> load)
{
    return QIcon(new DeferredIconEngine(std::move(load)));
}

QPixmap AfxLoadImageResource(UINT nID)
{
    return QPixmap::fromImage(LoadPicture(nID));
}

HINSTANCE AfxGetResourceHandle()
{
    return &g_instance;
}

HICON LoadIconW(HINSTANCE, UINT nID)
{
    auto it = Images().find(nID);
    // An unknown id gives nullptr and caches nothing.
    if (it == Images().end())
        return nullptr;
    // Icons are shared for the life of the process, as resource icons are.
    static std::map<UINT, std::unique_ptr<HICON__>> icons;
    std::unique_ptr<HICON__>& h = icons[nID];
    if (!h)
        h = std::make_unique<HICON__>(HICON__{AfxDeferredIcon([picture = it->second] { return PictureIcon(picture); })});
    return h.get();
}

HBITMAP CreateMappedBitmap(HINSTANCE, INT_PTR idBitmap, UINT, void*, int)
{
    QImage image = LoadPicture(UINT(idBitmap)).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return nullptr;
    // Without an application object, the default palette supplies the colours.
    const QPalette pal = qApp ? qApp->palette() : QPalette();
    const QRgb map[4][2] = {
        {qRgb(0, 0, 0), pal.color(QPalette::ButtonText).rgb()},
        {qRgb(128, 128, 128), pal.color(QPalette::Dark).rgb()},
        {qRgb(192, 192, 192), pal.color(QPalette::Button).rgb()},
        {qRgb(255, 255, 255), pal.color(QPalette::Light).rgb()},
    };
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Only fully opaque pixels are remapped: black, the two greys and white become the
            // palette's button text, dark, button and light colours.
            if (qAlpha(line[x]) != 255)
                continue;
            const QRgb px = line[x] | 0xFF000000u;
            for (const auto& m : map)
                if (px == m[0]) {
                    line[x] = m[1] | 0xFF000000u;
                    break;
                }
        }
    }
    return new HBITMAP__{QPixmap::fromImage(image)};
}
