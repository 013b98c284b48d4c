// The image parser beside a plain read of the same file, timed in turns in
// one run: a damaged raw file of mostly noise holding one JPEG, and a large
// clean JPEG. Usage: bench_image_parser [noise MB] [JPEG MB] [rounds]
//
// The plain read reads the input through and writes the bytes the parser
// recovers to a new file of their own, synced: the least any recovery does.
#include "tools/imageparser/image_recovery.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Encodes into an in-memory buffer; quality is the JPEG writer's 0–100 setting.
QByteArray Encode(const QImage& image, int quality)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return jpeg;
}

// A photo-sized JPEG of at least `bytes`: grain keeps the coded data large.
QByteArray LargeJpeg(qint64 bytes)
{
    // Starts at 4000×3000 and grows until the encoding reaches bytes; random pixels from a fixed
    // seed give the same grain on every try.
    int width = 4000, height = 3000;
    for (;;) {
        QImage image(width, height, QImage::Format_RGB32);
        QRandomGenerator rng(7);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = 0xFF000000u | (rng.generate() & 0x00FFFFFFu);
        }
        const QByteArray jpeg = Encode(image, 95);
        if (jpeg.size() >= bytes)
            return jpeg;
        // Size follows area, so both sides grow by the square root of the shortfall plus 2%. A 30
        // MB result for a 50 MB target gives √(50/30)×1.02 ≈ 1.317, turning 4000×3000 into
        // 5267×3950.
        const double grow = std::sqrt(double(bytes) / double(jpeg.size())) * 1.02;
        width = int(width * grow);
        height = int(height * grow);
    }
}

bool WriteNoiseWithJpeg(const QString& path, long long megabytes, const QByteArray& jpeg)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    std::vector<quint32> noise(1 << 20);  // 4 MB
    QRandomGenerator rng(42);
    // Noise is written in 4 MB chunks, at least one. 200 MB gives 50 chunks with the JPEG right
    // after chunk 25, mid-file; 3 MB still gives one chunk with the JPEG after it.
    const long long chunks = std::max(1LL, megabytes / 4);
    for (long long i = 0; i < chunks; ++i) {
        rng.fillRange(noise.data(), noise.size());
        f.write(reinterpret_cast<const char*>(noise.data()), qint64(noise.size() * 4));
        if (i == chunks / 2)
            f.write(jpeg);
    }
    return true;
}

// Reads the input through and writes `recovered` bytes of it, synced.
double PlainRead(const QString& input, const QString& output, qint64 recovered)
{
    const auto start = Clock::now();
    const int in = ::open(QFile::encodeName(input).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(output).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buf(1 << 20);
    // Only the first `recovered` bytes of the input are written, matching the parser's output
    // size. With 40,000 recovered, the first 1 MiB read keeps 40,000 bytes and later reads keep
    // none.
    qint64 left = recovered;
    ssize_t n;
    while ((n = ::read(in, buf.data(), buf.size())) > 0) {
        const qint64 keep = std::min<qint64>(left, n);
        if (keep > 0 && ::write(out, buf.data(), size_t(keep)) != keep)
            std::fputs("plain read: short write\n", stderr);
        left -= keep;
    }
    ::fsync(out);
    ::close(out);
    ::close(in);
    return Seconds(start);
}

struct Result {
    double parser = 0;
    double plain = 0;
    bool exact = false;
};

Result Measure(const QString& input, const QString& output, const QByteArray& expected, int rounds)
{
    const qint64 size = QFile(input).size();
    std::vector<double> parser, plain;
    bool exact = true;
    PlainRead(input, output + ".plain", expected.size());  // warms the cache for both
    for (int i = 0; i < rounds; ++i) {
        // Both write a new file each time.
        QFile::remove(output + ".plain");
        plain.push_back(PlainRead(input, output + ".plain", expected.size()));
        QFile::remove(output + ".jpg");
        QFile::remove(output);
        const auto start = Clock::now();
        // The parser gets both paths as encoded file names, and its picture is read back from the
        // file PictureName gives for the output path.
        const auto status = imageparser::RecoverMainPicture(QFile::encodeName(input).toStdString(),
                                                            QFile::encodeName(output).toStdString());
        parser.push_back(Seconds(start));
        QFile out(QString::fromStdString(imageparser::PictureName(QFile::encodeName(output).toStdString())));
        // exact stays true only if every round reports Written and the picture's bytes equal the
        // expected JPEG exactly.
        exact = exact && status == imageparser::RecoverStatus::Written && out.open(QIODevice::ReadOnly)
                && out.readAll() == expected;
    }
    std::sort(parser.begin(), parser.end());
    std::sort(plain.begin(), plain.end());
    // Medians take the upper middle of each sorted list.
    Result r{parser[parser.size() / 2], plain[plain.size() / 2], exact};
    // MB/s counts the whole input, not only the recovered bytes.
    const double mb = double(size) / (1 << 20);
    std::printf("  parser      %.3f s  %7.0f MB/s  %s\n", r.parser, mb / r.parser,
                r.exact ? "recovered exactly" : "NOT recovered");
    std::printf("  plain read  %.3f s  %7.0f MB/s\n", r.plain, mb / r.plain);
    std::printf("  parser / plain read: %.2f\n", r.parser / r.plain);
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Sizes are not range-checked; any noise size under 8 writes a single 4 MB chunk.
    const long long noiseMegabytes = argc > 1 ? std::atoll(argv[1]) : 200;
    const long long jpegMegabytes = argc > 2 ? std::atoll(argv[2]) : 50;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;

    QTemporaryDir dir;
    QImage small(640, 480, QImage::Format_RGB32);
    // A 640×480 gradient pattern, encoded at quality 90, is the JPEG hidden in the noise.
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            small.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    const QByteArray preview = Encode(small, 90);
    const QString noise = dir.filePath("noise.raw");
    if (!WriteNoiseWithJpeg(noise, noiseMegabytes, preview))
        return 1;
    std::printf("%lld MB of noise with one %lld-byte JPEG (median of %d, in turns):\n", noiseMegabytes,
                static_cast<long long>(preview.size()), rounds);
    const Result a = Measure(noise, dir.filePath("__noise.raw"), preview, rounds);
    // The noise file is deleted before the large JPEG is written, so the two never occupy the disk
    // at once.
    QFile::remove(noise);

    // jpegMegabytes << 20 turns megabytes into bytes: 50 gives 52,428,800.
    const QByteArray large = LargeJpeg(jpegMegabytes << 20);
    const QString photo = dir.filePath("photo.jpg");
    {
        QFile f(photo);
        if (!f.open(QIODevice::WriteOnly) || f.write(large) != large.size())
            return 1;
    }
    std::printf("a clean %.1f MB JPEG (median of %d, in turns):\n", double(large.size()) / (1 << 20), rounds);
    const Result b = Measure(photo, dir.filePath("__photo.jpg"), large, rounds);

    // Reports the worse of the two parser-to-plain ratios.
    std::printf("ratio %.2f\n", std::max(a.parser / a.plain, b.parser / b.plain));
    // Exit code 1 unless both cases recovered their JPEG exactly in every round.
    return a.exact && b.exact ? 0 : 1;
}
