// Build-time tool: renders the program's SVG pictures once, at the size each
// SVG declares, so that the program neither parses SVG nor loads an SVG
// library when it starts. Each picture is kept as its raw premultiplied
// 32-bit pixels ("<name>.argb", rows top to bottom, no padding): the program
// shows exactly what the renderer drew and decodes nothing. An icon is also
// rendered at every size a window icon is asked for, as "<name>-<size>.argb".
// Usage: render_images <output folder> <picture.svg>... [--icon <icon.svg>...]
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

bool Render(const QString& svg, const QSize& size, const QString& out)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return false;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (int y = 0; y < image.height(); ++y)
        if (file.write(reinterpret_cast<const char*>(image.constScanLine(y)), qint64(image.width()) * 4) != qint64(image.width()) * 4)
            return false;
    return file.flush();
}

}  // namespace

int main(int argc, char** argv)
{
    // Text in the pictures needs the font database, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: render_images <output folder> <picture.svg>... [--icon <icon.svg>...]\n");
        return 2;
    }
    const QString folder = args[1];
    bool icons = false;
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--icon")) {
            icons = true;
            continue;
        }
        const QString stem = folder + u'/' + QFileInfo(args[i]).completeBaseName();
        const QSize size = QSvgRenderer(args[i]).defaultSize();
        bool ok = !size.isEmpty() && Render(args[i], size, stem + ".argb");
        if (icons)
            for (int side : {16, 24, 32, 48, 64, 128, 256})
                ok = ok && Render(args[i], QSize(side, side), stem + QString("-%1.argb").arg(side));
        if (!ok) {
            std::fprintf(stderr, "render_images: cannot render %s\n", qPrintable(args[i]));
            return 1;
        }
    }
    return 0;
}
