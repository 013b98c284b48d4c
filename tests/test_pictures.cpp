// The program's pictures, rendered when it was built, show exactly what its
// SVG sources render to, at the size each declares; the window icon does so
// at every size it comes in.
#include "res/resource.h"

#include "platform/ui/gdi.h"

#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace {

// Builds the path from the source directory fixed at build time, so the expected images come from
// the SVG files themselves, not from anything the build produced.
QString Source(const char* name)
{
    return QStringLiteral(ZELMAR_SOURCE_DIR "/res/images/%1.svg").arg(QLatin1String(name));
}

// Returns a null image when the SVG cannot be parsed, which the first test asserts against. An
// invalid size, the default, means the size the SVG declares. The transparent fill and the
// premultiplied ARGB format match Pixels, so two results compare pixel for pixel.
QImage Render(const QString& svg, QSize size = QSize())
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return QImage();
    QImage image(size.isValid() ? size : renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // Ends painting before the image is returned, so the copy handed back holds the finished
    // drawing.
    painter.end();
    return image;
}

// Converts to the same format as Render, so that QImage equality compares pixels and not storage
// formats.
QImage Pixels(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

struct Picture {
    UINT id;
    const char* source;
};

// Pairs each resource id with the base name of the SVG it must equal.
const Picture kPictures[] = {
    {IDR_MAINFRAME, "icon128"},
    {IDB_PNG_ABOUT, "png130"},
    {IDB_PNG_BUY_ONLINE, "png131"},
    {IDB_PNG_CONTACT_SUPPORT, "png132"},
    {IDB_PNG_HOME_PAGE, "png133"},
    {IDB_PNG_VIDEO_TUTORIAL, "png135"},
    {IDB_PNG_ADD, "png136"},
    {IDB_PNG_REMOVE_SELECTED, "png137"},
    {IDB_PNG_REMOVE_ALL, "png138"},
    {IDB_BMP_BANNER_TEMPLATE, "bmp17312"},
    {IDB_BMP_LOGO_TEMPLATE, "bmp17313"},
    {IDB_BMP_LIST_LOGO_TEMPLATE, "bmp17314"},
    {IDB_BMP_DROP_ZONE, "bmp17315"},
    {IDB_BMP_DROP_ZONE_HOT, "bmp17316"},
    {IDB_BMP_BANNER, "bmp17317"},
    {IDB_BMP_LIST_LOGO, "bmp17318"},
    {IDB_BMP_HEADER_LOGO, "bmp17320"},
};

}  // namespace

TEST(PicturesTest, EachPictureIsWhatItsSourceRendersTo)
{
    for (const Picture& picture : kPictures) {
        const QImage expected = Render(Source(picture.source));
        ASSERT_FALSE(expected.isNull()) << picture.source;
        const QImage shown = Pixels(AfxLoadImageResource(picture.id));
        // The size is checked on its own first, so a mismatch reports both sizes before the pixel
        // comparison fails.
        EXPECT_EQ(shown.size(), expected.size()) << picture.source;
        EXPECT_TRUE(shown == expected) << picture.source;
    }
}

TEST(PicturesTest, TheIconHoldsEverySizeAsItsSourceRendersIt)
{
    HICON icon = LoadIconW(AfxGetResourceHandle(), IDR_MAINFRAME);
    ASSERT_NE(icon, nullptr);
    // A second load must give back the same handle.
    EXPECT_EQ(LoadIconW(AfxGetResourceHandle(), IDR_MAINFRAME), icon);
    QList<QSize> sizes;
    // Sizes are collected in the order tried. availableSizes must equal this list exactly, so the
    // icon may hold neither other sizes nor another order.
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        sizes << QSize(side, side);
        const QImage expected = Render(Source("icon128"), QSize(side, side));
        EXPECT_TRUE(Pixels(icon->icon.pixmap(QSize(side, side))) == expected) << side;
    }
    EXPECT_EQ(icon->icon.availableSizes(), sizes);
    // A size in between is drawn from the next larger one, as before.
    EXPECT_EQ(icon->icon.actualSize(QSize(40, 40)), QSize(40, 40));
}

TEST(PicturesTest, AMissingOrDamagedPictureLoadsAsNothing)
{
    // An unregistered id gives a null pixmap and null handles from all three loaders.
    EXPECT_TRUE(AfxLoadImageResource(4711).isNull());
    EXPECT_EQ(LoadIconW(AfxGetResourceHandle(), 4711), nullptr);
    EXPECT_EQ(CreateMappedBitmap(AfxGetResourceHandle(), 4711, 0, nullptr, 0), nullptr);
    // Pixels that do not fill the registered size are refused, not read
    // past their end.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("short.argb"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 10 x 10 pixels at 4 bytes each need 400 bytes; this writes 399.
    file.write(QByteArray(10 * 10 * 4 - 1, '\x7f'));
    file.close();
    AfxRegisterImageResource(4712, file.fileName(), 10, 10);
    EXPECT_TRUE(AfxLoadImageResource(4712).isNull());
    // A zero size is refused as well, though the file exists.
    AfxRegisterImageResource(4713, file.fileName(), 0, 0);
    EXPECT_TRUE(AfxLoadImageResource(4713).isNull());
}
