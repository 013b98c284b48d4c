// Time to recover one JPEG from a large file of mostly noise, as the repair
// meets it in a damaged raw file. Usage: bench_image_parser [size in MB]
#include "tools/imageparser/image_recovery.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long long megabytes = argc > 1 ? std::atoll(argv[1]) : 200;

    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);

    QTemporaryDir dir;
    const QString input = dir.filePath("noise.raw");
    const QString output = dir.filePath("__noise.raw");
    {
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        std::vector<quint32> noise(1 << 20); // 4 MB
        QRandomGenerator rng(42);
        const long long chunks = megabytes / 4;
        for (long long i = 0; i < chunks; ++i) {
            rng.fillRange(noise.data(), noise.size());
            f.write(reinterpret_cast<const char*>(noise.data()), qint64(noise.size() * 4));
            if (i == chunks / 2)
                f.write(jpeg);
        }
    }

    const auto start = std::chrono::steady_clock::now();
    const auto status = imageparser::RecoverLargestJpeg(QFile::encodeName(input).toStdString(),
                                                        QFile::encodeName(output).toStdString());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    QFile out(output);
    const bool exact = out.open(QIODevice::ReadOnly) && out.readAll() == jpeg;
    std::printf("%lld MB of noise with one %lld-byte JPEG: %.3f s (%.0f MB/s), %s\n", megabytes,
                static_cast<long long>(jpeg.size()), seconds, double(megabytes) / seconds,
                status == imageparser::RecoverStatus::Written && exact ? "recovered exactly" : "NOT recovered");
    return exact ? 0 : 1;
}
