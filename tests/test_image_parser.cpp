// The image parser: the scanner on bytes in memory, and the program as the
// repair runs it, on files made here.
#include "tools/imageparser/image_recovery.h"
#include "tools/imageparser/jpeg_scanner.h"

#include "support/sample_jpeg.h"

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using imageparser::FindTopRankedJpeg;
using imageparser::JpegStream;
using imageparser::MemorySource;

namespace {

// Encodes a width by height picture with Qt's JPEG writer at quality 90. A failed write fails the
// test through EXPECT_TRUE but still returns, so the caller gets whatever bytes were written,
// possibly none.
QByteArray MakeJpeg(int width, int height, bool progressive = false)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The seed depends only on the size, so two calls with the same size give the same bytes,
    // which lets tests compare an output to a picture built again. For 64 x 48 the seed is 64 *
    // 7919 + 48 = 506864.
    QRandomGenerator rng(quint32(width * 7919 + height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A gradient with some grain, so the scan data is not trivial.
            const int grain = int(rng.bounded(24));
            // Each channel is masked with 0xFF because the grain, up to 23, can push a value past
            // 255; such values wrap back to the low end instead of being clamped.
            image.setPixel(x, y, qRgb((x * 255 / width + grain) & 0xFF, (y * 255 / height) & 0xFF, ((x + y) * 4 + grain) & 0xFF));
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// Each int is narrowed to one char, so byte values 0 to 255 and character literals such as 'J' can
// be mixed in one list.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Low byte first, as the "II" byte order of the TIFF blocks built below requires.
void PutLe16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

// Four bytes, least significant first, shifting by 0, 8, 16 and 24 bits.
void PutLe32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// A 12-byte TIFF directory entry: tag, type, a count fixed at 1, then the value itself in the four
// value bytes. Every entry built here therefore holds one value inline and never points elsewhere.
void PutIfdEntry(QByteArray& b, quint16 tag, quint16 type, quint32 value)
{
    PutLe16(b, tag);
    PutLe16(b, type);
    PutLe32(b, 1);
    PutLe32(b, value);
}

// Random bytes sprinkled with the markers that fool a naive search: stray
// start and end markers and starts of streams that go nowhere.
QByteArray Foreign(int size, quint32 seed)
{
    // The same size and seed always give the same bytes, so tests can rebuild an input to check
    // that it came through untouched.
    QRandomGenerator rng(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char(rng.bounded(256));
    const QByteArray strays[] = {
        Bytes({0xFF, 0xD8}),
        Bytes({0xFF, 0xD9}),
        Bytes({0xFF, 0xD8, 0xFF, 0xD9}),
        Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}),
        Bytes({0xFF, 0xD8, 0xFF, 0xDB, 0xFF, 0xFF}),
        Bytes({0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x08, 0xFF, 0xDA, 0x00, 0x02, 0x11}),
    };
    // Strays are placed 40 to 239 bytes apart. The loop stops 16 bytes before the end so that the
    // longest stray, 12 bytes, always fits. Because replace swaps exactly s.size() bytes, the size
    // of the block never changes.
    for (int i = 0; i + 16 < size; i += 40 + int(rng.bounded(200))) {
        const QByteArray& s = strays[rng.bounded(int(std::size(strays)))];
        out.replace(i, s.size(), s);
    }
    return out;
}

// An EXIF block (APP1) holding thumb, put right after the start of jpeg.
QByteArray WithExifThumbnail(const QByteArray& jpeg, const QByteArray& thumb)
{
    // TIFF header with its first directory at offset 8. IFD0 has no entries and its next-directory
    // pointer is 14, so IFD1 starts right after it: 8 + 2 + 4 = 14.
    QByteArray tiff("II*\0", 4);
    PutLe32(tiff, 8);
    PutLe16(tiff, 0);  // IFD0, empty
    PutLe32(tiff, 14);
    PutLe16(tiff, 2);  // IFD1: the thumbnail
    // The thumbnail offset counts from the TIFF header. IFD1 at 14 takes 2 count bytes, two
    // 12-byte entries and a 4-byte next pointer, so the thumbnail starts at 14 + 2 + 24 + 4 = 44,
    // which is where the append below puts it.
    PutIfdEntry(tiff, 0x0201, 4, 14 + 2 + 2 * 12 + 4);
    PutIfdEntry(tiff, 0x0202, 4, quint32(thumb.size()));
    PutLe32(tiff, 0);
    tiff += thumb;

    // The EXIF identifier with its two zero bytes comes before the TIFF data inside the APP1
    // segment.
    QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1 = Bytes({0xFF, 0xE1});
    // A segment length counts its own two length bytes but not the marker, hence payload plus 2.
    // It is written big-endian, unlike the TIFF inside, so a payload over 65533 bytes would not
    // fit.
    const int length = payload.size() + 2;
    app1.append(char(length >> 8));
    app1.append(char(length & 0xFF));
    app1 += payload;
    // The APP1 goes right after the start marker, as the first segment, so the thumbnail is a
    // complete stream nested inside the outer one's header.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// A little-endian TIFF in the way of camera raw files: an IFD that points at
// a preview and a thumbnail, both JPEG, among sensor data.
QByteArray RawStyleFile(const QByteArray& preview, const QByteArray& thumb, bool previewFirst)
{
    // Eight directory entries make the directory 2 + 8 * 12 + 4 = 102 bytes. The file is laid out
    // as the 8-byte header, the directory, then sensor1, the first picture, sensor2, the second
    // picture and sensor3. The sensor blocks are Foreign bytes, so stray markers lie on every side
    // of both pictures.
    const int entries = 8;
    const int ifdSize = 2 + entries * 12 + 4;
    const QByteArray sensor1 = Foreign(30000, 11), sensor2 = Foreign(5000, 12), sensor3 = Foreign(7000, 13);
    const QByteArray& first = previewFirst ? preview : thumb;
    const QByteArray& second = previewFirst ? thumb : preview;
    // The first picture follows the header, the directory and sensor1: 8 + 102 + 30000 = 30110.
    const quint32 firstAt = quint32(8 + ifdSize + sensor1.size());
    // The second picture follows the first picture and the 5000 bytes of sensor2.
    const quint32 secondAt = firstAt + quint32(first.size() + sensor2.size());
    // The preview and the thumbnail swap places by previewFirst, but each directory entry keeps
    // pointing at the right one.
    const quint32 previewAt = previewFirst ? firstAt : secondAt;
    const quint32 thumbAt = previewFirst ? secondAt : firstAt;

    QByteArray out("II*\0", 4);
    PutLe32(out, 8);
    PutLe16(out, entries);
    PutIfdEntry(out, 0x00FE, 4, 1);
    PutIfdEntry(out, 0x0100, 3, 64);
    PutIfdEntry(out, 0x0101, 3, 48);
    PutIfdEntry(out, 0x0103, 3, 6);
    // The strip tags (0x0111 and 0x0117) point at the preview, and the 0x0201 and 0x0202 pair
    // points at the thumbnail.
    PutIfdEntry(out, 0x0111, 4, previewAt);
    PutIfdEntry(out, 0x0117, 4, quint32(preview.size()));
    PutIfdEntry(out, 0x0201, 4, thumbAt);
    PutIfdEntry(out, 0x0202, 4, quint32(thumb.size()));
    PutLe32(out, 0);
    out += sensor1 + first + sensor2 + second + sensor3;
    return out;
}

// A lossless (SOF3) stream of the kind that carries a raw file's sensor
// data: headers a decoder recognises, coded data it never gets to.
QByteArray LosslessJpeg(int width, int height, int dataSize)
{
    // Start marker, then a lossless frame header whose length field, 11, covers the bytes that
    // follow it. Its dimensions come from the arguments on the next line, split big-endian.
    QByteArray out = Bytes({0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x0B, 0x0C});
    out += Bytes({height >> 8, height & 0xFF, width >> 8, width & 0xFF, 0x01, 0x01, 0x11, 0x00});
    // The sixteen counts add up to 1 + 5 + 6 = 12, which matches the twelve values on the next
    // line. A Huffman table must agree in this way for a decoder to accept it.
    const QByteArray counts = Bytes({0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
    const QByteArray values = Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // The table segment's length is 2 length bytes + 1 class and id byte + 16 counts + 12 values =
    // 31.
    const int dhtLength = 2 + 1 + counts.size() + values.size();
    out += Bytes({0xFF, 0xC4, dhtLength >> 8, dhtLength & 0xFF, 0x00}) + counts + values;
    out += Bytes({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00});
    // Random coded data follows until the stream reaches dataSize bytes. It is seeded by dataSize,
    // so equal sizes give equal streams.
    QRandomGenerator rng{quint32(dataSize)};
    while (out.size() < dataSize) {
        const char c = char(rng.bounded(256));
        out.append(c);
        // Every 0xFF is followed by a stuffed zero, so the data holds no marker before the end
        // marker. Because of this the stream can end one byte past dataSize.
        if (c == char(0xFF))
            out.append('\0');
    }
    return out + Bytes({0xFF, 0xD9});
}

// jpeg with a stray byte put in front of the first marker with this code.
QByteArray WithStrayByteBefore(const QByteArray& jpeg, int code, int count = 1)
{
    // Only the first match is changed. EXPECT_GT fails the test when the marker is missing,
    // because indexOf then gives -1, and also when it is found at offset 0.
    const int at = jpeg.indexOf(Bytes({0xFF, code}));
    EXPECT_GT(at, 0);
    return jpeg.left(at) + QByteArray(count, '\0') + jpeg.mid(at);
}

// Decodes with Qt's lenient loader, which accepts what libjpeg only warns about. When size is
// given it receives the loaded image's size even on failure.
bool Decodes(const QByteArray& bytes, QSize* size = nullptr)
{
    QImage image;
    const bool ok = image.loadFromData(bytes, "JPEG");
    if (size)
        *size = image.size();
    return ok;
}

// ---- A strict decoder and an encoder of our own settings ---------------------

struct StrictErrors {
    // pub must stay the first member: libjpeg keeps only a pointer to it, and StrictFail casts
    // that pointer back to the whole struct to reach jump.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void StrictFail(j_common_ptr cinfo)
{
    // libjpeg's error_exit must not return, so control jumps back to the setjmp in the decoder
    // that installed this handler.
    std::longjmp(reinterpret_cast<StrictErrors*>(cinfo->err)->jump, 1);
}

// Any warning fails too: corrupt data, a premature end, stray bytes.
void StrictWarning(j_common_ptr cinfo, int level)
{
    // libjpeg passes -1 for warnings and 0 or more for trace messages. Only warnings are turned
    // into failures.
    if (level < 0)
        StrictFail(cinfo);
}

// Decodes bytes as libjpeg does, to the end of the stream, failing on the
// least complaint; the pixels as RGB rows, or nothing.
std::optional<QImage> StrictDecode(const QByteArray& bytes)
{
    jpeg_decompress_struct cinfo{};
    StrictErrors errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = StrictFail;
    errors.pub.emit_message = StrictWarning;
    // Stays empty on every failing path. It is only filled once the header has been read and
    // decompression has started.
    std::optional<QImage> image;
    // Nonzero when StrictFail has jumped back here. The decompressor is destroyed and no picture
    // is returned, even if rows had been read.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return std::nullopt;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Asking for RGB makes every row three bytes per pixel, matching Format_RGB888; grayscale
    // input is expanded by libjpeg.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    image.emplace(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB888);
    while (cinfo.output_scanline < cinfo.output_height) {
        // libjpeg writes straight into the QImage's row. QImage pads rows to 32 bits, so the
        // padding never meets the decoded bytes.
        JSAMPROW row = image->scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // Finishing reads on to the end marker, so damage after the last row also raises a warning and
    // fails the decode.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

// The size of the picture a strict decoder shows, or an invalid size.
QSize StrictSize(const QByteArray& bytes)
{
    const std::optional<QImage> image = StrictDecode(bytes);
    return image ? image->size() : QSize();
}

// The share of rows two pictures have alike.
double SameRows(const QImage& a, const QImage& b)
{
    // Pictures of different sizes, and pictures with no rows, share nothing. Comparing width * 3
    // bytes assumes the RGB888 rows StrictDecode gives. For example, 120 matching rows out of 240
    // give 0.5.
    if (a.size() != b.size() || a.height() == 0)
        return 0;
    int same = 0;
    for (int y = 0; y < a.height(); ++y)
        same += std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width() * 3)) == 0;
    return double(same) / a.height();
}

// Settings for EncodeJpeg. A restartRows of 0 means no restart markers. The seed also shifts every
// sample by seed * 40, so equal sizes with different seeds give different pictures.
struct Encoding {
    int restartRows = 0;  // a restart marker after every so many rows of blocks
    bool progressive = false;
    bool gray = false;
    quint32 seed = 1;
    int quality = 90;
    int grain = 16;
};

// A picture with gradients and grain, encoded by libjpeg as asked.
QByteArray EncodeJpeg(int width, int height, const Encoding& how = Encoding())
{
    // Uses libjpeg's standard error handler, which ends the process on an error, so the inputs
    // must always be valid for the encoder.
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets out and size when compression finishes. The
    // buffer is copied and then released with std::free below.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = how.gray ? 1 : 3;
    cinfo.in_color_space = how.gray ? JCS_GRAYSCALE : JCS_RGB;
    // Defaults come first because jpeg_set_defaults resets quality, restart interval and scan
    // script. The settings after it would be lost if the order were swapped.
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&cinfo, how.quality, TRUE);
    cinfo.restart_in_rows = how.restartRows;
    if (how.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    QRandomGenerator rng(how.seed);
    std::vector<unsigned char> row(size_t(width) * size_t(cinfo.input_components));
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            const int grain = int(rng.bounded(how.grain));
            for (int c = 0; c < cinfo.input_components; ++c)
                row[size_t(x * cinfo.input_components + c)] = (unsigned char)((x * (c + 1) * 255 / width + y * 255 / height + grain + int(how.seed) * 40) & 0xFF);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Copied into Qt's buffer before libjpeg's buffer is freed.
    QByteArray bytes(reinterpret_cast<const char*>(out), int(size));
    std::free(out);
    return bytes;
}

// Where the coded data of the first scan begins.
int ScanData(const QByteArray& jpeg)
{
    const int sos = jpeg.indexOf(Bytes({0xFF, 0xDA}));
    // Skips the two marker bytes and the big-endian header length, which counts its own two bytes.
    // A scan header of length 8 at sos therefore gives sos + 10. Returns -1 when there is no scan
    // marker. Only the first scan marker in the bytes is used, wherever it lies.
    return sos < 0 ? -1 : sos + 2 + (quint8(jpeg[sos + 2]) << 8 | quint8(jpeg[sos + 3]));
}

std::optional<JpegStream> Scan(const QByteArray& bytes)
{
    // The source reads straight from bytes, so bytes must outlive the scan.
    MemorySource source(bytes.constData(), size_t(bytes.size()));
    return FindTopRankedJpeg(source);
}

// ---- The scanner on crafted streams ----------------------------------------

const QByteArray kSoi = Bytes({0xFF, 0xD8});
const QByteArray kEoi = Bytes({0xFF, 0xD9});
// Each segment's length field counts exactly the bytes that follow its marker, length bytes
// included: 6 for this APP0, 11 for the frame header, 4 for the table and 8 for the scan header.
// The wrong-size cases below break exactly this.
const QByteArray kApp0 = Bytes({0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F'});
const QByteArray kSof = Bytes({0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x11, 0x00});
const QByteArray kDht = Bytes({0xFF, 0xC4, 0x00, 0x04, 0x00, 0x00});
const QByteArray kSos = Bytes({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
// Coded data with stuffing, a restart and a byte that only looks like a marker.
const QByteArray kData = Bytes({0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56, 0xFF, 0x00, 0xD9, 0x78});

// An empty expected means the scanner must report no stream at all.
struct ScanCase {
    const char* name;
    QByteArray input;
    std::optional<JpegStream> expected;
};

TEST(JpegScannerTest, WalksSegmentsAndClosesWhatBreaks)
{
    // head stops inside the coded data without an end marker; whole is head plus the end marker.
    const QByteArray head = kSoi + kApp0 + kSof + kDht + kSos + kData;
    const QByteArray whole = head + kEoi;
    const quint64 headSize = quint64(head.size());
    const QByteArray junk = Bytes({0x00, 0x11, 0x22});
    const QByteArray thumb = kSoi + kSof + kSos + kData + kEoi;
    // An EXIF-like block with a stream of its own, whose outer stream then
    // breaks before its frame: only the inner one is an image.
    QByteArray app1 = Bytes({0xFF, 0xE1, 0x00, char(thumb.size() + 2 + 4)}) + "abcd" + thumb;
    // After the APP1, FF 00 stands where a marker should be, so the outer stream breaks. The
    // thumbnail starts after the outer start marker (2), the APP1 marker and length (4), and
    // "abcd" (4), which gives the offset 2 + 8 expected below.
    const QByteArray brokenOuter = kSoi + app1 + Bytes({0xFF, 0x00}) + junk;

    // Each case gives offset, length and appendEoi. Cut streams expect appendEoi true and run to
    // the end of the input or to the last good segment. For example, "fill bytes before markers"
    // gives the frame, scan and data plus 8 more bytes: the start marker, two FF FF pairs and the
    // end marker. "the larger of two wins" starts after whole and the three junk bytes, and its
    // length is the head plus the table plus the two-byte end marker.
    const std::vector<ScanCase> cases = {
        {"complete", whole, JpegStream{0, quint64(whole.size()), false}},
        {"behind foreign bytes", junk + whole + junk, JpegStream{3, quint64(whole.size()), false}},
        {"fill bytes before markers",
         kSoi + Bytes({0xFF, 0xFF}) + kSof + kSos + kData + Bytes({0xFF, 0xFF}) + kEoi,
         JpegStream{0, quint64(kSof.size() + kSos.size() + kData.size() + 8), false}},
        {"progressive: tables between scans",
         head + kDht + kSos + kData + kEoi,
         JpegStream{0, quint64(whole.size() + kDht.size() + kSos.size() + kData.size()), false}},
        {"cut in the coded data", head, JpegStream{0, headSize, true}},
        {"cut inside a marker", head + Bytes({0xFF}), JpegStream{0, headSize + 1, true}},
        {"table running past the end", head + Bytes({0xFF, 0xC4, 0x40, 0x00, 0x01}),
         JpegStream{0, headSize, true}},
        // Inside coded data a reserved marker is damage that decoders pass.
        {"reserved marker inside the data", head + Bytes({0xFF, 0x05}) + junk,
         JpegStream{0, headSize + 2 + quint64(junk.size()), true}},
        {"marker decoders refuse inside the data", head + Bytes({0xFF, 0xF3, 0x00, 0x04, 0x00, 0x00}) + kEoi,
         JpegStream{0, headSize + 8, false}},
        {"marker decoders refuse after a table", head + kDht + Bytes({0xFF, 0xF3, 0x00, 0x04, 0x00, 0x00}) + kEoi,
         JpegStream{0, headSize + quint64(kDht.size()), true}},
        // A complete stream ranks above a cut one.
        {"second start after the scan", head + thumb, JpegStream{headSize, quint64(thumb.size()), false}},
        {"the larger of two wins", whole + junk + head + kDht + kEoi,
         JpegStream{quint64(whole.size() + 3), headSize + quint64(kDht.size() + 2), false}},
        {"the first of two equal ones", whole + whole, JpegStream{0, quint64(whole.size()), false}},
        {"inner stream of a broken outer one", brokenOuter,
         JpegStream{quint64(2 + 8), quint64(thumb.size()), false}},
        {"header only", kSoi + kApp0 + kEoi, std::nullopt},
        {"tables without a frame", kSoi + kDht + kSos + kData + kEoi, std::nullopt},
        {"frame without a scan", kSoi + kSof + kEoi, std::nullopt},
        {"scan without data", kSoi + kSof + kSos + kEoi, std::nullopt},
        {"frame header of the wrong size",
         kSoi + Bytes({0xFF, 0xC0, 0x00, 0x03, 0x08}) + kSos + kData + kEoi, std::nullopt},
        {"scan header of the wrong size",
         kSoi + kSof + Bytes({0xFF, 0xDA, 0x00, 0x02}) + kData + kEoi, std::nullopt},
        {"zero segment length", kSoi + kSof + Bytes({0xFF, 0xDA, 0x00, 0x00}) + kData + kEoi, std::nullopt},
        // Decoders pass over stray bytes before a marker.
        {"stray bytes before markers", kSoi + junk + kSof + Bytes({0x00}) + kSos + kData + kEoi,
         JpegStream{0, quint64(2 + junk.size() + kSof.size() + 1 + kSos.size() + kData.size() + 2), false}},
        {"stray stuffing before a marker", kSoi + Bytes({0xFF, 0x00}) + kSof + kSos + kData + kEoi,
         JpegStream{0, quint64(4 + kSof.size() + kSos.size() + kData.size() + 2), false}},
        {"start marker alone", kSoi, std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    // ASSERT_EQ on presence stops at the first mismatch, so the field checks below never read an
    // empty expected value.
    for (const ScanCase& c : cases) {
        const std::optional<JpegStream> got = Scan(c.input);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(got->offset, c.expected->offset) << c.name;
            EXPECT_EQ(got->length, c.expected->length) << c.name;
            EXPECT_EQ(got->appendEoi, c.expected->appendEoi) << c.name;
        }
    }
}

TEST(JpegScannerTest, HostileChainsOfStartsStillEndAndFindTheImage)
{
    // Every six bytes a start of a stream whose segments chain to the end of
    // the input: trying each start in full would take quadratic time.
    QByteArray chain;
    // The APP1 length 4 covers its own two length bytes and the next link's FF D8. The walk
    // therefore lands on that link's FF E1 and goes on in the same way through every later link to
    // the end.
    const QByteArray link = Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x04});
    // 6 MiB is exactly 1048576 links of 6 bytes.
    chain.reserve(6 << 20);
    while (chain.size() < (6 << 20))
        chain += link;
    // No link ever reaches a frame header, so nothing counts as a stream.
    EXPECT_FALSE(Scan(chain).has_value());

    const QByteArray jpeg = MakeJpeg(64, 48);
    // The last link's segment swallows two gap bytes and then meets zeros instead of a marker.
    // Without the gap it would swallow the picture's start marker.
    const QByteArray gap(4, '\0');
    const std::optional<JpegStream> got = Scan(chain + gap + jpeg);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->offset, quint64(chain.size() + gap.size()));
    EXPECT_EQ(got->length, quint64(jpeg.size()));
    EXPECT_FALSE(got->appendEoi);
}

TEST(JpegScannerTest, FindsWhatWalkingFromEveryStartFinds)
{
    // The scanner shortens its work (walks that join a chain already walked,
    // nested starts searched only inside segments); it must find exactly
    // what walking from every start marker in full finds.
    const QByteArray jpeg = MakeJpeg(40, 30);
    const QByteArray progressive = MakeJpeg(24, 16, true);
    const QByteArray tile = Bytes({0xFF, 0xFE, 0x00, 0x08, 0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x02});
    const QByteArray link = Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x04});
    // At most six candidates are compared, the same count asked of FindJpegCandidates below.
    const std::size_t keep = 6;
    // 120 fixed seeds make each input repeatable, and a failure names its seed.
    for (quint32 seed = 1; seed <= 120; ++seed) {
        QRandomGenerator rng(seed);
        QByteArray input;
        // Two to seven chunks, each picked from seven kinds: noise, whole pictures, cut
        // progressive pictures, chaining tiles, chaining links, pictures with a nested thumbnail,
        // and cut pictures with a stray byte.
        for (int chunk = 0, chunks = 2 + int(rng.bounded(6)); chunk < chunks; ++chunk) {
            switch (rng.bounded(7)) {
            case 0: input += Foreign(int(rng.bounded(3000)), seed * 31 + quint32(chunk)); break;
            case 1: input += jpeg; break;
            case 2: input += progressive.left(int(rng.bounded(progressive.size()))); break;
            case 3:
                for (int i = int(rng.bounded(400)); i > 0; --i)
                    input += tile;
                break;
            case 4:
                for (int i = int(rng.bounded(400)); i > 0; --i)
                    input += link;
                break;
            case 5: input += WithExifThumbnail(jpeg, progressive); break;
            case 6: input += WithStrayByteBefore(jpeg, 0xC4).left(int(rng.bounded(jpeg.size()))); break;
            }
        }
        // Up to three random bytes are overwritten so the streams also break at unplanned places.
        for (int flips = int(rng.bounded(4)); flips > 0 && !input.isEmpty(); --flips)
            input[int(rng.bounded(input.size()))] = char(rng.bounded(256));

        // Of the streams that end at the same place, the first and the last.
        MemorySource source(input.constData(), std::size_t(input.size()));
        // Keyed by the end offset, in ascending order, which also fixes the order in which
        // candidates enter the sort below.
        std::map<quint64, std::vector<imageparser::ParsedStream>> byEnd;
        // The reference walks in full from every start marker, however much the walks overlap.
        for (int i = 0; i + 1 < input.size(); ++i) {
            if (quint8(input[i]) == 0xFF && quint8(input[i + 1]) == 0xD8) {
                const imageparser::ParsedStream parsed = imageparser::ParseJpegAt(source, quint64(i));
                if (parsed.Plausible())
                    byEnd[parsed.stream.offset + parsed.stream.length].push_back(parsed);
            }
        }
        std::vector<imageparser::ParsedStream> expected;
        // Only the first and the last start of each end are kept, since starts that run into the
        // same chain end together.
        for (const auto& [end, starts] : byEnd) {
            expected.push_back(starts.front());
            if (starts.size() > 1)
                expected.push_back(starts.back());
        }
        // A stable sort keeps equally ranked streams in the order of their end and then their
        // start. RanksAbove must therefore be a strict ordering for this comparison to be
        // meaningful.
        std::stable_sort(expected.begin(), expected.end(), imageparser::RanksAbove);
        // Trimmed to the same count that FindJpegCandidates is asked to keep.
        if (expected.size() > keep)
            expected.resize(keep);

        const std::vector<imageparser::ParsedStream> got = imageparser::FindJpegCandidates(source, keep);
        ASSERT_EQ(got.size(), expected.size()) << "seed " << seed;
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", candidate " << i);
            EXPECT_EQ(got[i].stream, expected[i].stream);
            EXPECT_EQ(got[i].end, expected[i].end);
            EXPECT_EQ(got[i].frame, expected[i].frame);
        }
    }
}

// ---- The program -------------------------------------------------------------

struct RunResult {
    // finished stays false when the process failed to start or ran past the time limit. exitCode
    // stays -1 unless the process exited normally.
    bool finished = false;
    int exitCode = -1;
};

class ImageParserProgramTest : public ::testing::Test {
protected:
    // Every test writes into m_dir, so it must have been created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Writes bytes under name in the test directory and returns the full path.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = Path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // Backdate, so that any write by the parser would show in the time too.
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        // QFile sets file times only on an open file, hence the second open. The time is set three
        // days back, so any write by the parser would show as a new modification time.
        f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime);
        f.close();
        return path;
    }

    // An unreadable or missing file reads as empty, the same as an empty file.
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Runs the built program with args, optionally in workingDir. It waits 10 seconds for a start
    // and 2 minutes for an end. After a timeout the process is killed and waited for, so none
    // outlives the test.
    static RunResult Run(const QStringList& args, const QString& workingDir = QString())
    {
        QProcess process;
        if (!workingDir.isEmpty())
            process.setWorkingDirectory(workingDir);
        process.start(QStringLiteral(ZELMAR_OUTPUT_DIR "/ZelmarImageParser"), args);
        RunResult result;
        if (!process.waitForStarted(10000))
            return result;
        result.finished = process.waitForFinished(120000);
        if (!result.finished) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        // A crash counts as -1, never as a real exit code.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return result;
    }

    // Runs the parser on input and checks that the input came through untouched.
    RunResult RunOn(const QString& input, const QString& output)
    {
        const QByteArray before = Read(input);
        const QDateTime mtime = QFileInfo(input).lastModified();
        const RunResult result = Run({input, output});
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(Read(input), before);
        EXPECT_EQ(QFileInfo(input).lastModified(), mtime);
        return result;
    }

    // Hidden files are listed too, sorted by name, so a temporary file left behind by the program
    // would show up.
    QStringList Entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(ImageParserProgramTest, RecoversThePreviewOfARawStyleFile)
{
    const QByteArray preview = MakeJpeg(64, 48);
    const QByteArray thumb = MakeJpeg(16, 12);
    // The larger picture is the one expected to be written; this checks that the setup really
    // makes the preview larger.
    ASSERT_GT(preview.size(), thumb.size());

    for (bool previewFirst : {true, false}) {
        SCOPED_TRACE(previewFirst ? "preview first" : "thumbnail first");
        const QString input = Write("IMG_0001.cr2", RawStyleFile(preview, thumb, previewFirst));
        const QString output = Path("__IMG_0001.cr2.jpg");
        // Removes the previous iteration's output, so a stale file cannot pass the checks.
        QFile::remove(output);

        // The output name ends in .cr2, which is no JPEG name, so the file is written with .jpg
        // appended.
        const RunResult result = RunOn(input, Path("__IMG_0001.cr2"));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(Read(output), preview);
        QImage image;
        ASSERT_TRUE(image.load(output, "JPEG"));
        EXPECT_EQ(image.size(), QSize(64, 48));
        // Only the input and the one output remain: no temporary or partial files.
        EXPECT_EQ(Entries(), QStringList({"IMG_0001.cr2", "__IMG_0001.cr2.jpg"}));
    }
}

TEST_F(ImageParserProgramTest, RecoversAJpegAmongForeignBytesExactly)
{
    const struct {
        const char* name;
        QByteArray jpeg;
    } cases[] = {
        {"baseline", MakeJpeg(64, 48)},
        {"progressive", MakeJpeg(80, 60, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 20000 foreign bytes before the picture and 30000 after. The output must be the picture's
        // bytes alone.
        const QString input = Write("damaged.jpg", Foreign(20000, 1) + c.jpeg + Foreign(30000, 2));
        const QString output = Path("__damaged.jpg");
        EXPECT_EQ(RunOn(input, output).exitCode, 0);
        EXPECT_EQ(Read(output), c.jpeg);
    }
}

TEST_F(ImageParserProgramTest, KeepsTheWholeImageAroundItsExifThumbnail)
{
    const QByteArray thumb = MakeJpeg(16, 12);
    const QByteArray jpeg = WithExifThumbnail(MakeJpeg(64, 48), thumb);
    QImage outer;
    // Checks that the outer picture opens, so the test is about choosing the outer stream over its
    // nested thumbnail.
    ASSERT_TRUE(outer.loadFromData(jpeg, "JPEG"));

    const QString input = Write("photo.jpg", jpeg);
    const QString output = Path("__photo.jpg");
    EXPECT_EQ(RunOn(input, output).exitCode, 0);
    // The whole outer stream, APP1 included, must come out, not the 16 x 12 stream inside it.
    EXPECT_EQ(Read(output), jpeg);
    QImage image;
    ASSERT_TRUE(image.load(output, "JPEG"));
    EXPECT_EQ(image.size(), QSize(64, 48));
}

TEST_F(ImageParserProgramTest, WritesAJpegCutInItsScanDataAnewWhole)
{
    const QByteArray jpeg = MakeJpeg(320, 240);
    const int sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(sos, 0);
    // Keeps the headers and half of what follows the first scan marker.
    const QByteArray cut = jpeg.left(sos + (jpeg.size() - sos) / 2);

    const QString input = Write("cut.jpg", cut);
    const QString output = Path("__cut.jpg");
    EXPECT_EQ(RunOn(input, output).exitCode, 0);
    // A strict decoder must show all 320 x 240 rows, so the written stream has to be ended
    // properly even though the coded data stops halfway.
    EXPECT_EQ(StrictSize(Read(output)), QSize(320, 240));
}

TEST_F(ImageParserProgramTest, LeavesOutStrayBytesBeforeMarkers)
{
    const QByteArray jpeg = MakeJpeg(64, 48);
    const struct {
        const char* name;
        QByteArray damaged;
    } cases[] = {
        {"a zero before the frame header", WithStrayByteBefore(jpeg, 0xC0)},
        {"zeros before the scan header", WithStrayByteBefore(jpeg, 0xDA, 3)},
        {"a zero before a table", WithStrayByteBefore(jpeg, 0xC4)},
        {"a zero right after the start", jpeg.left(2) + QByteArray(1, '\0') + jpeg.mid(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checks that Qt's decoder accepts each damaged stream, so the cases are damage that
        // decoders pass over.
        ASSERT_TRUE(Decodes(c.damaged)) << "the decoder opens it";
        const QString input = Write("stray.jpg", Foreign(3000, 21) + c.damaged + Foreign(2000, 22));
        const QString output = Path("__stray.jpg");
        EXPECT_EQ(RunOn(input, output).exitCode, 0);
        // Left out, which gives back the stream as it was.
        EXPECT_EQ(Read(output), jpeg);
        QSize size;
        EXPECT_TRUE(Decodes(Read(output), &size));
        EXPECT_EQ(size, QSize(64, 48));
    }
}

TEST_F(ImageParserProgramTest, PrefersTheBaselinePreviewToALargerLosslessStream)
{
    const QByteArray preview = MakeJpeg(64, 48);
    // The lossless stream is made three times the preview's size, so size alone would favour it.
    const QByteArray sensor = LosslessJpeg(640, 480, preview.size() * 3);
    ASSERT_FALSE(Decodes(sensor)) << "the decoder refuses lossless streams";

    // The preview wins whether the lossless stream lies before it or after it in the file.
    for (bool sensorFirst : {true, false}) {
        SCOPED_TRACE(sensorFirst ? "sensor data first" : "preview first");
        const QString input = Write("IMG_0002.dng", RawStyleFile(sensor, preview, sensorFirst));
        const QString output = Path("__IMG_0002.dng.jpg");
        EXPECT_EQ(RunOn(input, output).exitCode, 0);
        EXPECT_EQ(Read(output), preview);
    }

    // With nothing else at hand the lossless stream is still handed back.
    const QString input = Write("sensor.raw", Foreign(1000, 23) + sensor);
    EXPECT_EQ(RunOn(input, Path("__sensor.raw")).exitCode, 0);
    EXPECT_EQ(Read(Path("__sensor.raw.jpg")), sensor);
}

TEST_F(ImageParserProgramTest, PrefersASmallIntactStreamToALargerBrokenOne)
{
    const QByteArray intact = MakeJpeg(16, 12);
    const QByteArray large = MakeJpeg(64, 48);
    const int sof = large.indexOf(Bytes({0xFF, 0xC0}));
    const int sos = large.indexOf(Bytes({0xFF, 0xDA}));
    ASSERT_GT(sof, 0);
    ASSERT_GT(sos, 0);
    QByteArray noHuffmanTable = large, noQuantTable = large, noSampling = large;
    // Counting from the marker's FF, sos + 6 is the first component's table selector byte in a
    // scan header with one component first.
    noHuffmanTable[sos + 6] = char(0x33);  // the first component's tables: never defined
    // Counting from the marker's FF, sof + 11 is the first component's sampling byte and sof + 12
    // its quantisation table selector.
    noQuantTable[sof + 12] = char(0x03);
    noSampling[sof + 11] = char(0x00);
    const struct {
        const char* name;
        QByteArray broken;
    } cases[] = {
        {"undefined Huffman table", noHuffmanTable},
        {"undefined quantisation table", noQuantTable},
        {"zero sampling factors", noSampling},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(Decodes(c.broken));
        // The broken stream must be the larger one, or the test would not show that soundness
        // outranks size.
        ASSERT_GT(c.broken.size(), intact.size());
        for (bool intactFirst : {true, false}) {
            // The intact stream comes either first with nothing before it, or after the broken one
            // with foreign bytes in front.
            const QByteArray file = intactFirst ? intact + c.broken : Foreign(500, 24) + c.broken + intact;
            const QString input = Write("broken.jpg", file);
            const QString output = Path("__broken.jpg");
            EXPECT_EQ(RunOn(input, output).exitCode, 0);
            EXPECT_EQ(Read(output), intact) << (intactFirst ? "intact first" : "broken first");
        }
    }
}

TEST_F(ImageParserProgramTest, FindsAnIntactJpegAfterHostileMarkerTiles)
{
    // Each tile starts a stream whose comment segments chain over the next
    // tiles' starts, to the end of the tiles and, cut at the right place,
    // into the image behind them.
    const QByteArray tile = Bytes({0xFF, 0xFE, 0x00, 0x08, 0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x02});
    QByteArray tiles;
    // 100 KiB of ten-byte tiles.
    while (tiles.size() < 100 * 1024)
        tiles += tile;
    const QByteArray jpeg = MakeJpeg(64, 48);
    // Every partial tile length from 0 to 9 bytes is tried, so the chains run into the picture at
    // every offset within a tile.
    for (int cut = 0; cut < tile.size(); ++cut) {
        SCOPED_TRACE(cut);
        const QString input = Write("hostile.jpg", tiles + tile.left(cut) + jpeg);
        const QString output = Path("__hostile.jpg");
        EXPECT_EQ(RunOn(input, output).exitCode, 0);
        EXPECT_EQ(Read(output), jpeg);
    }
}

TEST_F(ImageParserProgramTest, WritesNothingWhenThereIsNoImage)
{
    QByteArray headerOnly = MakeJpeg(64, 48);
    // Keeps everything before the first scan marker: tables and frame header, but no scan.
    headerOnly.truncate(headerOnly.indexOf(QByteArray("\xFF\xDA", 2)));

    enum Other {
        Plain,
        Folder,
        Fifo
    };
    const struct {
        const char* name;
        // An empty optional means no regular file is written; other then decides what, if
        // anything, is created at the path.
        std::optional<QByteArray> content;  // none: no plain file
        Other other;
    } cases[] = {
        {"foreign bytes", Foreign(50000, 3), Plain},
        {"headers without a scan", Foreign(100, 4) + headerOnly + Foreign(100, 5), Plain},
        {"empty file", QByteArray(), Plain},
        {"missing file", std::nullopt, Plain},
        {"folder", std::nullopt, Folder},
        // Nobody ever writes to it: reading it would wait for ever.
        {"fifo", std::nullopt, Fifo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, so the listing before and after covers that case
        // alone.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString input = dir.filePath("input");
        if (c.content) {
            QFile f(input);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.content);
        }
        if (c.other == Folder) {
            ASSERT_TRUE(QDir().mkpath(input));
        }
        if (c.other == Fifo) {
            // Mode 0600. Nobody opens the write end, so the program must refuse the fifo without
            // blocking on it.
            ASSERT_EQ(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
        }
        // Taken after the input has been set up, so any file the program creates shows as a
        // difference.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        const RunResult result = Run({input, dir.filePath("__input")});
        EXPECT_TRUE(result.finished);
        // Any nonzero exit passes; the exact code is not checked here.
        EXPECT_NE(result.exitCode, 0);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        // Only cases with content have a file whose bytes can be compared.
        if (c.content) {
            QFile f(input);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), *c.content);
        }
    }
}

TEST_F(ImageParserProgramTest, TakesEveryArgumentAsAPlainPath)
{
    const QByteArray jpeg = MakeJpeg(64, 48);
    const struct {
        const char* input;
        const char* output;
    } cases[] = {
        {"with blanks .jpg", "out dir/__with blanks .jpg"},
        {"-leading dash.jpg", "--output.jpg"},
        {"-", "-o.jpg"},
        {"quote\"d 'name'.jpg", "__quote\"d 'name'.jpg"},
        {"new\nline.jpg", "__new\nline.jpg"},
        {"semi;colon $(false) *.jpg", "__semi;colon $(false) *.jpg"},
    };
    // The first case writes into "out dir", which must already exist.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("out dir"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Write(c.input, Foreign(1000, 6) + jpeg);
        // Relative paths, so that a leading dash reaches the program as such.
        const RunResult result = Run({c.input, c.output}, m_dir.path());
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(Read(Path(c.output)), jpeg);
        // Foreign is repeatable, so rebuilding the bytes gives what Write stored.
        EXPECT_EQ(Read(Path(c.input)), Foreign(1000, 6) + jpeg);
    }
}

TEST_F(ImageParserProgramTest, RefusesToWriteOverItsInput)
{
    const QByteArray content = Foreign(500, 7) + MakeJpeg(64, 48);
    const QString input = Write("photo.jpg", content);
    // A hard link and a symbolic link give two more names for the same file.
    ASSERT_EQ(::link(QFile::encodeName(input).constData(), QFile::encodeName(Path("hard.jpg")).constData()), 0);
    ASSERT_TRUE(QFile::link(input, Path("soft.jpg")));

    // The input's own path, the same path with "/./" in it, the hard link and the symbolic link
    // all lead to the input. The program must refuse each one.
    for (const QString& output : {input, m_dir.path() + "/./photo.jpg", Path("hard.jpg"), Path("soft.jpg")}) {
        SCOPED_TRACE(output.toStdString());
        const RunResult result = RunOn(input, output);
        EXPECT_NE(result.exitCode, 0);
        // Nothing was added, and none of the three names was replaced or removed.
        EXPECT_EQ(Entries(), QStringList({"hard.jpg", "photo.jpg", "soft.jpg"}));
    }
}

TEST_F(ImageParserProgramTest, ReplacesAnEarlierOutputOnlyWithACompleteOne)
{
    const QByteArray jpeg = MakeJpeg(64, 48);
    // An output file already exists, holding the text "earlier".
    const QString output = Write("__photo.jpg", "earlier");

    const QString empty = Write("empty.jpg", Foreign(2000, 8));
    // A run that finds no picture fails and leaves the earlier output as it was.
    EXPECT_NE(RunOn(empty, output).exitCode, 0);
    EXPECT_EQ(Read(output), QByteArray("earlier"));

    const QString photo = Write("photo.jpg", jpeg);
    // A successful run replaces the earlier output completely.
    EXPECT_EQ(RunOn(photo, output).exitCode, 0);
    EXPECT_EQ(Read(output), jpeg);
    // Only the three files remain, so no temporary file outlives the replacement.
    EXPECT_EQ(Entries(), QStringList({"__photo.jpg", "empty.jpg", "photo.jpg"}));
}

TEST_F(ImageParserProgramTest, FailsWithoutOutputWhenTheOutputCannotBeMade)
{
    const QString input = Write("photo.jpg", MakeJpeg(64, 48));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("folder.jpg"));
    // A path in a folder that does not exist, a path with a trailing slash, and the name of an
    // existing folder.
    for (const QString& output : {Path("no such folder/__photo.jpg"), Path("sub/"), Path("folder.jpg")}) {
        SCOPED_TRACE(output.toStdString());
        const RunResult result = RunOn(input, output);
        EXPECT_NE(result.exitCode, 0);
    }
    // The run created no file and left the folder in place.
    EXPECT_EQ(Entries(), QStringList({"folder.jpg", "photo.jpg"}));
}

TEST_F(ImageParserProgramTest, RejectsAnyOtherNumberOfArguments)
{
    const QString input = Write("photo.jpg", MakeJpeg(64, 48));
    // No arguments, one argument, and three arguments.
    const QStringList argLists[] = {
        {},
        {input},
        {input, Path("a.jpg"), Path("b.jpg")},
    };
    for (const QStringList& args : argLists) {
        const RunResult result = Run(args);
        EXPECT_TRUE(result.finished);
        // Each wrong count of arguments exits with 2.
        EXPECT_EQ(result.exitCode, 2);
    }
    EXPECT_EQ(Entries(), QStringList({"photo.jpg"}));
}

// ---- Which picture, mended how -------------------------------------------------

class ImageParserChoiceTest : public ImageParserProgramTest {
protected:
    // The parser's output for input, or nothing when it wrote none.
    std::optional<QByteArray> Recover(const QByteArray& input)
    {
        // Calls the library in this process, not the program. The previous output is removed
        // first, so a stale file is never mistaken for new output.
        const QString in = Write("input.bin", input);
        QFile::remove(Path("__out.jpg"));
        std::string detail;
        const auto status = imageparser::RecoverMainPicture(QFile::encodeName(in).toStdString(),
                                                            QFile::encodeName(Path("__out.jpg")).toStdString(), &detail);
        // Any status but Written counts as no output; the detail text is not checked here.
        if (status != imageparser::RecoverStatus::Written)
            return std::nullopt;
        return Read(Path("__out.jpg"));
    }

    // Recovers each case and checks the picture by a strict decoder: its size,
    // and its rows against the hidden picture's as far as they survived.
    struct Case {
        // One input for Check, with the picture it is expected to give back.
        const char* name;
        QByteArray input;
        QByteArray hidden;        // the picture the input holds
        double sameRows = 1.0;    // at least this share of rows as the hidden picture's
        bool exactBytes = false;  // the hidden picture's own bytes
    };
    // The hidden picture must decode strictly, or the case itself is wrong. The output must then
    // exist, decode strictly, have the same size, and match at least sameRows of the rows. When
    // exactBytes is set it must also match byte for byte.
    void Check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::optional<QImage> hidden = StrictDecode(c.hidden);
            ASSERT_TRUE(hidden.has_value());
            const std::optional<QByteArray> out = Recover(c.input);
            ASSERT_TRUE(out.has_value());
            const std::optional<QImage> got = StrictDecode(*out);
            ASSERT_TRUE(got.has_value()) << "a strict decoder refuses the output";
            EXPECT_EQ(got->size(), hidden->size());
            EXPECT_GE(SameRows(*got, *hidden), c.sameRows);
            if (c.exactBytes) {
                EXPECT_EQ(*out, c.hidden);
            }
        }
    }
};

// The bytes of jpeg cut after `share` of its coded data.
QByteArray CutAt(const QByteArray& jpeg, double share)
{
    // Counts from the first scan's coded data found in the bytes, and leaves out the last two
    // bytes, the end marker. For example, data at 600 in 10602 bytes with share 0.5 keeps 600 +
    // 5000 = 5600 bytes.
    const int data = ScanData(jpeg);
    return jpeg.left(data + int((jpeg.size() - 2 - data) * share));
}

TEST_F(ImageParserChoiceTest, AMainPictureWithMostOfItsRowsBeatsItsThumbnailAndSmallerPictures)
{
    // A thumbnail and a main picture with different seeds, and a separate 600 x 450 preview
    // smaller than the main picture.
    const QByteArray thumb = EncodeJpeg(160, 120, {.seed = 2});
    const QByteArray main = EncodeJpeg(640, 480, {.seed = 3});
    const QByteArray camera = WithExifThumbnail(main, thumb);
    const QByteArray preview = EncodeJpeg(600, 450, {.seed = 4});
    // Each cut must still give the main picture at full size, with at least the given share of
    // rows intact. The exception is a fifth of the data beside a smaller complete preview, where
    // the complete preview wins.
    Check({
        // Rows as far as the coded data reaches, the last of them blank.
        {"99.5 % of the data", CutAt(camera, 0.995), main, 0.95},
        {"90 % of the data", CutAt(camera, 0.9), main, 0.85},
        {"60 % of the data", CutAt(camera, 0.6), main, 0.5},
        {"a fifth of the data beside its thumbnail", CutAt(camera, 0.2), main, 0.08},
        {"60 % beside a smaller complete preview", CutAt(camera, 0.6) + Foreign(3000, 31) + preview, main, 0.5},
        {"a fifth beside a smaller complete preview", CutAt(camera, 0.2) + Foreign(3000, 32) + preview, preview, 1.0, true},
        {"whole, with its thumbnail", camera, main, 1.0},
    });
}

// Where the n-th restart marker of jpeg's coded data lies, or -1.
int RestartMarkerAt(const QByteArray& jpeg, int n)
{
    // seen starts at -1, so the first restart marker found is number 0; n = 4 gives the fifth. A
    // marker byte is 0xD0 to 0xD7, which the mask 0xF8 tests. A stuffed FF 00 fails the test and
    // is skipped.
    int at = ScanData(jpeg);
    for (int seen = -1; seen < n;) {
        at = jpeg.indexOf(char(0xFF), at + 1);
        if (at < 0)
            return -1;
        if ((quint8(jpeg[at + 1]) & 0xF8) == 0xD0)
            ++seen;
    }
    return at;
}

// jpeg with the n-th restart marker of its coded data replaced.
QByteArray WithRestartReplaced(const QByteArray& jpeg, int n, const QByteArray& by)
{
    // Replaces by.size() bytes at the marker, so the stream keeps its size. When the marker is not
    // found, the test fails and jpeg comes back unchanged.
    const int at = RestartMarkerAt(jpeg, n);
    EXPECT_GE(at, 0);
    if (at < 0)
        return jpeg;
    QByteArray out = jpeg;
    out.replace(at, by.size(), by);
    return out;
}

TEST_F(ImageParserChoiceTest, AStrayMarkerInTheCodedDataIsMendedNotTheEnd)
{
    const QByteArray thumb = EncodeJpeg(160, 120, {.seed = 6});
    // A restart marker after every row of blocks gives many markers to replace.
    const QByteArray main = EncodeJpeg(320, 240, {.restartRows = 1, .seed = 5});
    const QByteArray camera = WithExifThumbnail(main, thumb);
    // The fifth restart marker is FF D4.
    const QByteArray erased = [&] {
        QByteArray out = camera;
        // Locates the first pair of zero bytes after the first coded data in a copy where the
        // ninth restart marker is zeroed. The 600 bytes centred there are then filled with FF in
        // the unmodified copy.
        const int at = WithRestartReplaced(camera, 8, Bytes({0x00, 0x00})).indexOf(Bytes({0x00, 0x00}), ScanData(camera));
        out.replace(at - 300, 600, QByteArray(600, char(0xFF)));
        return out;
    }();
    // Past the coded data decoded of each stream, the 55th of 62 restart markers.
    const QByteArray large = EncodeJpeg(1200, 1000, {.restartRows = 1, .seed = 41, .quality = 98, .grain = 200});
    // Checks that the 55th marker really lies more than 512 KiB into the coded data, as the case
    // below needs.
    EXPECT_GT(RestartMarkerAt(large, 54), ScanData(large) + 512 * 1024);
    const QByteArray noRestarts = EncodeJpeg(320, 240, {.seed = 7});
    QByteArray strayWithoutRestarts = noRestarts;
    // Two bytes three quarters of the way into the coded data become FF 3F, in a picture that has
    // no restart markers to resume at.
    strayWithoutRestarts.replace(ScanData(noRestarts) + (noRestarts.size() - ScanData(noRestarts)) * 3 / 4, 2, Bytes({0xFF, 0x3F}));
    // Where a restart marker was replaced, every row must survive. An erased stretch must keep
    // three quarters of the rows, and a stray marker without restarts must keep 70 percent.
    Check({
        {"FF 3F", WithRestartReplaced(camera, 4, Bytes({0xFF, 0x3F})), main},
        {"FF 37", WithRestartReplaced(camera, 4, Bytes({0xFF, 0x37})), main},
        {"FF 4A", WithRestartReplaced(camera, 4, Bytes({0xFF, 0x4A})), main},
        {"a flipped bit: FF 54", WithRestartReplaced(camera, 4, Bytes({0xFF, 0x54})), main},
        {"a flipped bit: FF 94", WithRestartReplaced(camera, 4, Bytes({0xFF, 0x94})), main},
        {"two of them", WithRestartReplaced(WithRestartReplaced(camera, 2, Bytes({0xFF, 0x3F})), 9, Bytes({0xFF, 0x53})), main},
        {"an erased stretch of FF", erased, main, 0.75},
        {"without restart markers: the rows before it", strayWithoutRestarts, noRestarts, 0.7},
        {"among foreign bytes", Foreign(5000, 33) + WithRestartReplaced(camera, 4, Bytes({0xFF, 0x3F})) + Foreign(5000, 34), main},
        {"past the data decoded of a large picture", Foreign(3000, 42) + WithRestartReplaced(large, 54, Bytes({0xFF, 0x3F})), large},
    });
}

// A stream of noise behind the headers of a real one, claiming a size.
QByteArray Junk(int width, int height, int bytes, quint32 seed, bool progressive = false)
{
    // Takes real headers from a 64 x 48 encode, cut where the coded data begins.
    QByteArray head = EncodeJpeg(64, 48, {.progressive = progressive, .seed = seed});
    head.truncate(ScanData(head));
    // Looks for the baseline or the progressive frame header, whichever the encode wrote.
    const int sof = head.indexOf(Bytes({0xFF, progressive ? 0xC2 : 0xC0}));
    // Counting from the marker's FF, sof + 5 and sof + 6 are the height and sof + 7 and sof + 8
    // the width, both big-endian. The claimed size then has nothing to do with the data behind it.
    head[sof + 5] = char(height >> 8);
    head[sof + 6] = char(height & 0xFF);
    head[sof + 7] = char(width >> 8);
    head[sof + 8] = char(width & 0xFF);
    QRandomGenerator rng(seed);
    // The noise is not stuffed, so it can hold FF followed by any byte.
    QByteArray noise(bytes, Qt::Uninitialized);
    for (char& c : noise)
        c = char(rng.bounded(256));
    return head + noise + Bytes({0xFF, 0xD9});
}

QByteArray ProgressiveJunk(int width, int height, int bytes, quint32 seed)
{
    return Junk(width, height, bytes, seed, true);
}

TEST_F(ImageParserChoiceTest, JunkThatClaimsAHugeSizeLosesToARealPicture)
{
    const QByteArray real = EncodeJpeg(200, 150, {.seed = 8});
    // A larger picture whose coded data is replaced by noise after its first tenth, up to but not
    // including the end marker.
    QByteArray damagedLarger = EncodeJpeg(400, 300, {.seed = 9});
    {
        QRandomGenerator rng(9);
        const int data = ScanData(damagedLarger);
        for (int i = data + (damagedLarger.size() - data) / 10; i < damagedLarger.size() - 2; ++i)
            damagedLarger[i] = char(rng.bounded(256));
    }
    // In every case only the real picture's exact bytes pass.
    Check({
        {"60000 x 60000 before", Junk(60000, 60000, 20000, 1) + real, real, 1.0, true},
        {"60000 x 60000 after", real + Junk(60000, 60000, 20000, 2), real, 1.0, true},
        {"4000 x 3000 before", Junk(4000, 3000, 20000, 3) + real, real, 1.0, true},
        {"several", Junk(4000, 3000, 20000, 4) + Junk(30000, 20000, 30000, 5) + real + Junk(65535, 65535, 20000, 6), real, 1.0, true},
        {"progressive, 60000 x 60000", ProgressiveJunk(60000, 60000, 20000, 7) + real, real, 1.0, true},
        {"hundreds of small ones", [] {
             QByteArray out;
             for (int i = 0; i < 300; ++i) {
                 // Widths are 12000 when i is a multiple of 3 and 60000 otherwise. Heights are
                 // 60000 when i is a multiple of 5 and 9000 otherwise. The noise is 50 to 3049
                 // bytes. For example, i = 0 gives a baseline 12000 x 60000 with 50 bytes, and i =
                 // 1 a progressive 60000 x 9000 with 1047 bytes.
                 const int width = i % 3 ? 60000 : 12000, height = i % 5 ? 9000 : 60000, bytes = 50 + (i * 997) % 3000;
                 out += i % 2 ? ProgressiveJunk(width, height, bytes, quint32(i)) : Junk(width, height, bytes, quint32(i));
             }
             return out;
         }() + real,
         real, 1.0, true},
        {"progressive, 12000 x 9000", real + ProgressiveJunk(12000, 9000, 300000, 8), real, 1.0, true},
        {"a larger picture that decodes into damage", damagedLarger + real, real, 1.0, true},
    });
}

// The decoder may hold less than this picture's coefficients while set.
class DecoderMemory {
public:
    // Sets the parser's memory setting for this process while the object lives. The destructor
    // unsets it, so later tests run with the default.
    explicit DecoderMemory(const char* bytes) { qputenv("ZELMAR_IMAGEPARSER_MEMORY", bytes); }
    ~DecoderMemory() { qunsetenv("ZELMAR_IMAGEPARSER_MEMORY"); }
};

TEST_F(ImageParserChoiceTest, APictureTooLargeToHoldIsJudgedByItsFirstRowsAndItsBytes)
{
    // 2000 x 1500 progressive keeps 9 MB of coefficients: it stands in for
    // 12000 x 9000 against the decoder's usual limit.
    const DecoderMemory limit("4000000");
    const QByteArray thumb = EncodeJpeg(160, 120, {.seed = 45});
    const QByteArray main = EncodeJpeg(2000, 1500, {.progressive = true, .seed = 46, .grain = 4});
    const QByteArray camera = WithExifThumbnail(main, thumb);
    const QByteArray real = EncodeJpeg(800, 600, {.seed = 47});
    // Cut in its last scan: the scans before it.
    const QByteArray cut = camera.left(camera.lastIndexOf(Bytes({0xFF, 0xDA})) + 400);
    // A cut in the last scan only needs to keep the full size; its share of rows is not checked.
    Check({
        {"whole, with its thumbnail", camera, main},
        {"beside a smaller complete picture", Foreign(3000, 48) + real + Foreign(2000, 49) + main, main, 1.0, true},
        {"cut in its last scan, with its thumbnail", cut, main, 0.0},
        {"noise claiming 60000 x 60000", ProgressiveJunk(60000, 60000, 20000, 50) + real, real, 1.0, true},
        {"noise claiming 12000 x 9000", real + ProgressiveJunk(12000, 9000, 200000, 51), real, 1.0, true},
        {"noise claiming 2000 x 1500", ProgressiveJunk(2000, 1500, 100000, 52) + real, real, 1.0, true},
    });
}

TEST_F(ImageParserChoiceTest, OfEqualPicturesTheFirstOfTheFile)
{
    const QByteArray a = EncodeJpeg(320, 240, {.seed = 10});
    const QByteArray b = EncodeJpeg(320, 240, {.seed = 11});
    const QByteArray c = EncodeJpeg(320, 240, {.seed = 12});
    // Beyond what is decoded of one stream: judged by their bytes past that.
    const QByteArray bigA = EncodeJpeg(1200, 1000, {.seed = 13, .quality = 98, .grain = 200});
    const QByteArray bigB = EncodeJpeg(1200, 1000, {.seed = 14, .quality = 98, .grain = 200});
    // Over 1 MiB, so the comparison has to go past the part of each stream that is decoded.
    ASSERT_GT(bigA.size(), 1 << 20);
    // Equal pictures go to the first in the file. A cut first picture loses to a whole later one.
    Check({
        {"a burst", a + b + c, a, 1.0, true},
        {"a stereo pair among foreign bytes", Foreign(2000, 35) + a + Foreign(700, 36) + b, a, 1.0, true},
        {"large frames", bigA + bigB, bigA, 1.0, true},
        {"the first cut short: the whole one", CutAt(a, 0.98) + b, b, 1.0, true},
    });
}

TEST_F(ImageParserChoiceTest, WhatFollowsTheLastScanIsCheckedToTheEnd)
{
    const QByteArray jpeg = EncodeJpeg(320, 240, {.seed = 15});
    const QByteArray eoi = Bytes({0xFF, 0xD9});
    // A table segment of length 0x13 = 19 holds 2 length bytes, the class and id byte and 16
    // counts. Each count is 64, which claims 1024 values that never follow.
    QByteArray badTable = Bytes({0xFF, 0xC4, 0x00, 0x13, 0x00});
    badTable += QByteArray(16, char(0x40));
    const struct {
        const char* name;
        QByteArray tail;
    } tails[] = {
        {"JPG marker", Bytes({0xFF, 0xC8, 0x00, 0x04, 0x00, 0x00})},
        {"JPGn marker", Bytes({0xFF, 0xF3, 0x00, 0x04, 0x00, 0x00})},
        {"a Huffman table that cannot be", badTable},
        {"a second frame header", Bytes({0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00})},
        {"a quantisation table out of range", Bytes({0xFF, 0xDB, 0x00, 0x43, 0x07}) + QByteArray(64, char(1))},
    };
    // Past the coded data decoded of each stream: the tail is found by the bytes.
    const QByteArray large = EncodeJpeg(1200, 1000, {.seed = 43, .quality = 98, .grain = 200});
    ASSERT_GT(large.size(), 1 << 20);
    const QByteArray progressive = EncodeJpeg(1200, 1000, {.progressive = true, .seed = 44, .quality = 98, .grain = 200});
    const struct {
        const char* name;
        QByteArray bytes;
    } pictures[] = {{"", jpeg}, {", large", large}, {", large progressive", progressive}};
    std::vector<std::string> names;
    // Reserved up front so that push_back never reallocates; the name pointers stored in cases
    // must stay valid.
    names.reserve(std::size(pictures) * std::size(tails));
    std::vector<Case> cases;
    for (const auto& p : pictures) {
        for (const auto& t : tails) {
            // The tail goes between the coded data and the end marker, in place of the original
            // end.
            const QByteArray damaged = p.bytes.left(p.bytes.size() - 2) + t.tail + eoi;
            names.push_back(std::string(t.name) + p.name);
            // Checks that each damaged stream really fails the strict decoder, so the output has
            // to be mended.
            EXPECT_FALSE(StrictDecode(damaged).has_value()) << names.back();
            // The picture is expected back in full, past 1000 foreign bytes.
            cases.push_back({names.back().c_str(), Foreign(1000, 37) + damaged, p.bytes});
        }
    }
    Check(cases);
}

TEST_F(ImageParserChoiceTest, ApplicationAndCommentLengthsOfZeroAndOneAreTakenAsDecodersDo)
{
    const QByteArray jpeg = EncodeJpeg(160, 120, {.seed = 16});
    // Byte 3 must be the APP0 marker code, so that bytes 4 and 5 are its length.
    ASSERT_EQ(quint8(jpeg[3]), 0xE0);
    // Lengths of 0 and 1 are shorter than the two length bytes themselves.
    auto app0Length = [&](int length) {
        QByteArray out = jpeg;
        out[4] = char(0);
        out[5] = char(length);
        return out;
    };
    // A comment segment of length 0, followed by text, right after the start marker.
    const QByteArray comment0 = jpeg.left(2) + Bytes({0xFF, 0xFE, 0x00, 0x00}) + "a note" + jpeg.mid(2);
    // An APP1 of length 1 with no payload, right after the start marker.
    const QByteArray app1Of1 = jpeg.left(2) + Bytes({0xFF, 0xE1, 0x00, 0x01}) + jpeg.mid(2);
    Check({
        {"APP0 of 0", app0Length(0), jpeg},
        {"APP0 of 1", app0Length(1), jpeg},
        {"COM of 0 before some text", comment0, jpeg},
        {"APP1 of 1", app1Of1, jpeg},
    });
}

// A stream claiming 1000 x 1000 that the decoder refuses: its scan names a
// Huffman table that is never defined.
QByteArray Refused(quint32 seed)
{
    QByteArray out = Junk(1000, 1000, 4000, seed);
    const int sos = out.indexOf(Bytes({0xFF, 0xDA}));
    // Counting from the marker's FF, sos + 6 holds the first component's table selectors; 0x33
    // names tables that are never defined.
    out[sos + 6] = char(0x33);
    return out;
}

TEST_F(ImageParserChoiceTest, RefusedStreamsDoNotCrowdOutTheRealPicture)
{
    const QByteArray real = EncodeJpeg(160, 120, {.seed = 17});
    // Alternates lossless streams, on even i, with refused streams, on odd i. Each has a different
    // length or seed.
    auto many = [](int n, quint32 seed) {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out += i % 2 ? Refused(seed + quint32(i)) : LosslessJpeg(1000, 1000, 4000 + i);
        return out;
    };
    // Up to 5000 refused and lossless streams, none of which may push the real picture out.
    Check({
        {"eight before", many(8, 100) + real, real, 1.0, true},
        {"twenty around", many(10, 200) + real + many(10, 300), real, 1.0, true},
        {"five thousand before", many(5000, 400) + real, real, 1.0, true},
    });
}

TEST_F(ImageParserChoiceTest, HeaderDamageIsMendedByRewritingTheHeaders)
{
    const QByteArray thumb = EncodeJpeg(160, 120, {.seed = 18});
    const QByteArray main = EncodeJpeg(320, 240, {.seed = 19});
    const QByteArray camera = WithExifThumbnail(main, thumb);
    // Byte 3 must be the APP1 marker code, so that bytes 4 and 5 hold its big-endian length, read
    // into app1 next.
    ASSERT_EQ(quint8(camera[3]), 0xE1);
    const int app1 = quint8(camera[4]) << 8 | quint8(camera[5]);
    auto app1Length = [&](int length) {
        QByteArray out = camera;
        out[4] = char(length >> 8);
        out[5] = char(length & 0xFF);
        return out;
    };
    // The APP1 marker sits at offset 2, so a length L ends the segment at 4 + L. This length makes
    // it end 100 bytes past the first coded data found in camera.
    const int intoScan = ScanData(camera) - 4 + 100;
    const QByteArray comment = Bytes({0xFF, 0xFE, 0x02, 0x00}) + "a note";  // says 512 bytes
    QByteArray dnl = main;
    {
        const int sof = dnl.indexOf(Bytes({0xFF, 0xC0}));
        // The frame header's height, sof + 5 and sof + 6, becomes 0.
        dnl[sof + 5] = 0;
        dnl[sof + 6] = 0;
        // A DNL segment before the end marker carries the height, 0x00F0 = 240, the picture's real
        // row count.
        dnl.insert(dnl.size() - 2, Bytes({0xFF, 0xDC, 0x00, 0x04, 0x00, 0xF0}));
        ASSERT_FALSE(StrictDecode(dnl).has_value()) << "libjpeg refuses a height of 0";
    }
    // In each case the main picture must come out whole, read by a strict decoder.
    Check({
        {"APP1 too short", app1Length(app1 - 50), main},
        {"APP1 too long, over the tables and frame", app1Length(app1 + 400), main},
        {"APP1 too long, into the coded data", app1Length(intoScan), main},
        {"COM too long", main.left(2) + comment + main.mid(2), main},
        {"height in a DNL segment", dnl, main},
        {"height in a DNL segment, among foreign bytes", Foreign(3000, 38) + dnl + Foreign(3000, 39), main},
    });
}

TEST_F(ImageParserChoiceTest, AnOutputNameThatIsNoJpegNameGetsJpg)
{
    const QByteArray jpeg = EncodeJpeg(64, 48, {.seed = 20});
    const struct {
        const char* given;
        const char* written;
    } cases[] = {
        {"__photo.cr2", "__photo.cr2.jpg"},
        {"__clip.mp4", "__clip.mp4.jpg"},
        {"__wrapped.dat", "__wrapped.dat.jpg"},
        {"__plain", "__plain.jpg"},
        {"__trailing blank.jpg ", "__trailing blank.jpg .jpg"},
        {"__IMG.JPG", "__IMG.JPG"},
        {"__b.jpeg", "__b.jpeg"},
        {"__c.JpEg", "__c.JpEg"},
        {"__d.jpgx", "__d.jpgx.jpg"},
    };
    // The name keeps its extension only when it ends in .jpg or .jpeg in any letter case.
    // Otherwise ".jpg" is appended, including after a trailing blank and after ".jpgx".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // A fresh directory per case, so the listing holds only this case's files.
        QTemporaryDir dir;
        const QString input = dir.filePath("input");
        {
            QFile f(input);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(Foreign(500, 40) + jpeg);
        }
        // PictureName is checked directly, and the program below must use the same name.
        EXPECT_EQ(imageparser::PictureName(c.given), std::string(c.written));
        const RunResult result = Run({input, dir.filePath(c.given)});
        EXPECT_EQ(result.exitCode, 0);
        // Only the given name's written form and the input exist afterwards.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  QStringList({QString::fromUtf8(c.written), "input"}));
        EXPECT_EQ(StrictSize(Read(dir.filePath(QString::fromUtf8(c.written)))), QSize(64, 48));
    }
}

// Lenient: libjpeg's own handling, warnings allowed, errors not.
bool DecodesWithoutError(const QByteArray& bytes)
{
    jpeg_decompress_struct cinfo{};
    StrictErrors errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = StrictFail;
    errors.pub.output_message = [](j_common_ptr) {};
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // One row buffer, reused for every scanline; the pixels are discarded. The width comes from
    // the default output colour space's component count.
    std::vector<unsigned char> row(size_t(cinfo.output_width) * size_t(cinfo.output_components));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

TEST_F(ImageParserChoiceTest, AnyDamageGivesADecodableOutputOrNone)
{
    // Cut anywhere, bytes changed anywhere, or noise: the parser ends, and
    // what it writes decoders open.
    const QByteArray base = WithExifThumbnail(EncodeJpeg(240, 160, {.restartRows = 2, .seed = 21}), EncodeJpeg(80, 60, {.seed = 22}))
                            + EncodeJpeg(120, 90, {.progressive = true, .seed = 23});
    QRandomGenerator rng(24);
    std::vector<QByteArray> inputs;
    // Inputs 0 to 39 are base cut after 1/41 to 40/41 of its bytes.
    for (int i = 1; i <= 40; ++i)
        inputs.push_back(base.left(base.size() * i / 41));
    // Inputs 40 to 99 are base with 1 to 8 random bytes overwritten.
    for (int i = 0; i < 60; ++i) {
        QByteArray flipped = base;
        for (int n = 1 + int(rng.bounded(8)); n > 0; --n)
            flipped[int(rng.bounded(flipped.size()))] = char(rng.bounded(256));
        inputs.push_back(flipped);
    }
    // Inputs 100 to 119 are noise of up to 20000 bytes.
    for (int i = 0; i < 20; ++i)
        inputs.push_back(Foreign(int(rng.bounded(20000)), quint32(50 + i)));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        const std::optional<QByteArray> out = Recover(inputs[i]);
        // Only outputs of the cut and altered inputs must decode without error; noise inputs are
        // only required to end.
        if (out && i < 100) {
            EXPECT_TRUE(DecodesWithoutError(*out));
        }
        // Cuts from 11/41 to 40/41 of the bytes must always give an output.
        if (i >= 10 && i < 40) {
            EXPECT_TRUE(out.has_value());  // past the thumbnail
        }
    }
}

// ---- Read errors -------------------------------------------------------------

// A medium with a bad spot from badFrom on, as a failing sector: a read that
// reaches it fails whole. It turns bad once healthyBytes have been read, so
// that the error can meet the parser at any step of its work.
struct FailingMedium {
    // The state is static so that Read can be passed as a plain function. Each test sets all three
    // fields before each run.
    static inline off_t badFrom = 0;
    static inline qint64 healthyBytes = 0;
    static inline int failedReads = 0;

    // Has pread's signature and is handed to RecoverMainPicture in place of the usual read.
    static ssize_t Read(int fd, void* buf, size_t count, off_t offset)
    {
        // Fails only once the healthy budget is used up and the requested range reaches past
        // badFrom. The whole read then fails, even the part before the bad spot. For example, with
        // badFrom 1000, a 4096-byte read at 0 fails.
        if (healthyBytes <= 0 && offset + off_t(count) > badFrom) {
            ++failedReads;
            errno = EIO;
            return -1;
        }
        const ssize_t n = ::pread(fd, buf, count, offset);
        // Healthy reads use up the budget by the bytes returned, so the budget can go below zero
        // in one read.
        if (n > 0)
            healthyBytes -= n;
        return n;
    }
};

TEST_F(ImageParserProgramTest, AReadErrorEndsTheInputWhereItOccurs)
{
    const QByteArray jpeg = SampleJpeg();
    ASSERT_FALSE(jpeg.isEmpty());
    const int sos = jpeg.indexOf(Bytes({0xFF, 0xDA}));
    ASSERT_GT(sos, 0);
    // Halfway through what follows the first scan marker, inside the coded data.
    const int midScan = sos + (jpeg.size() - sos) / 2;
    // Readable windows are large: the bad spot lies well inside the first.
    const QByteArray file = jpeg + Foreign(300000, 25);

    const QString input = Write("bad sector.jpg", file);
    const std::string in = QFile::encodeName(input).toStdString();
    const std::string out = QFile::encodeName(Path("__bad sector.jpg")).toStdString();

    // The picture as it was, the part before the bad spot written anew, or either.
    enum Outcome {
        Whole,
        Part,
        Either
    };
    struct Case {
        off_t badFrom;
        qint64 healthyBytes;
        Outcome outcome;
    };
    // A bad spot after the picture must leave the picture whole. A bad spot in its scan from the
    // start must give the part before it, written anew.
    std::vector<Case> cases = {
        {off_t(jpeg.size() + 1000), 0, Whole},
        {off_t(midScan), 0, Part},
    };
    // Turning bad part-way: the copy either finished before, or the parser
    // chooses again within what is left.
    for (qint64 healthy = 1000; healthy < 8 * file.size(); healthy += file.size() / 3)
        cases.push_back({off_t(midScan), healthy, Either});

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bad from " << c.badFrom << " after " << c.healthyBytes << " bytes");
        // Each run starts from the case's settings with the failure count reset and no output left
        // from the previous run.
        FailingMedium::badFrom = c.badFrom;
        FailingMedium::healthyBytes = c.healthyBytes;
        FailingMedium::failedReads = 0;
        QFile::remove(Path("__bad sector.jpg"));
        std::string detail;
        const auto status = imageparser::RecoverMainPicture(in, out, &detail, FailingMedium::Read);
        // Every case must still write a picture; detail explains the failure otherwise.
        EXPECT_EQ(status, imageparser::RecoverStatus::Written) << detail;
        const QByteArray recovered = Read(Path("__bad sector.jpg"));
        if (c.outcome != Either) {
            // Whole means the output equals the original bytes, and Part means it must differ.
            EXPECT_EQ(recovered == jpeg, c.outcome == Whole) << recovered.size() << " bytes";
        }
        // Whole or part, a strict decoder shows all 320 x 240 rows.
        EXPECT_EQ(StrictSize(recovered), QSize(320, 240));
        EXPECT_EQ(Entries(), QStringList({"__bad sector.jpg", "bad sector.jpg"}));
        // Each read of a bad spot can take long on a failing disk.
        EXPECT_LE(FailingMedium::failedReads, 4);
    }
    // The reads never changed the input file.
    EXPECT_EQ(Read(input), file);
}

TEST_F(ImageParserProgramTest, AReadErrorBeforeAnyImageIsNotBlamedOnTheOutput)
{
    const QByteArray jpeg = SampleJpeg();
    const QString input = Write("bad.jpg", jpeg + Foreign(5000, 26));
    const std::string out = QFile::encodeName(Path("__bad.jpg")).toStdString();
    // With no healthy budget, any read reaching past byte 100 fails from the first one.
    FailingMedium::badFrom = 100;  // inside the headers
    FailingMedium::healthyBytes = 0;
    std::string detail;
    const auto status = imageparser::RecoverMainPicture(QFile::encodeName(input).toStdString(), out, &detail,
                                                        FailingMedium::Read);
    EXPECT_EQ(status, imageparser::RecoverStatus::NothingFound);
    // The detail names the read error's own text.
    EXPECT_NE(detail.find(std::strerror(EIO)), std::string::npos) << detail;
    // The detail does not mention writing, so the failure is not put on the output.
    EXPECT_EQ(detail.find("write"), std::string::npos) << detail;
    // No output file was made.
    EXPECT_EQ(Entries(), QStringList({"bad.jpg"}));
}

}  // namespace
