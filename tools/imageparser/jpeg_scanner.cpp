#include "tools/imageparser/jpeg_scanner.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace imageparser {

namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// Work is counted in bytes read or scanned, plus a flat charge per marker.
constexpr std::uint64_t kMarkerCost = 16;

// A window over the source for byte-wise access; refills on demand, so the
// input is never held whole in memory.
class Reader {
public:
    Reader(ByteSource& source, std::size_t window, std::uint64_t& work)
        : m_source(source), m_buf(window), m_work(work)
    {
    }

    std::uint64_t Size() const { return m_source.Size(); }

    // The byte at pos, or -1 past the readable end.
    int At(std::uint64_t pos)
    {
        if (pos >= m_start && pos - m_start < m_len)
            return m_buf[pos - m_start];
        return Fill(pos) ? m_buf[0] : -1;
    }

    // The first 0xFF at or after pos, or kNone.
    std::uint64_t FindFF(std::uint64_t pos)
    {
        for (;;) {
            if (At(pos) < 0)
                return kNone;
            const std::size_t rel = pos - m_start;
            const std::size_t avail = m_len - rel;
            const auto* from = m_buf.data() + rel;
            const auto* hit = static_cast<const std::uint8_t*>(std::memchr(from, 0xFF, avail));
            if (hit) {
                m_work += static_cast<std::uint64_t>(hit - from);
                return pos + static_cast<std::uint64_t>(hit - from);
            }
            m_work += avail;
            pos += avail;
        }
    }

    void Charge(std::uint64_t units) { m_work += units; }

private:
    bool Fill(std::uint64_t pos)
    {
        m_start = pos;
        m_len = 0;
        const std::uint64_t size = m_source.Size();
        if (pos >= size)
            return false;
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(m_buf.size(), size - pos));
        m_len = m_source.ReadAt(pos, m_buf.data(), want);
        m_work += want;
        return m_len > 0;
    }

    ByteSource& m_source;
    std::vector<std::uint8_t> m_buf;
    std::uint64_t m_start = 0;
    std::size_t m_len = 0;
    std::uint64_t& m_work;
};

bool IsFrameMarker(int code)
{
    // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

bool IsRestartMarker(int code)
{
    return code >= 0xD0 && code <= 0xD7;
}

ParsedStream Parse(Reader& r, std::uint64_t soi)
{
    ParsedStream out;
    out.stream.offset = soi;
    auto finish = [&](std::uint64_t end, StreamEnd how) {
        out.stream.length = end - soi;
        out.end = how;
        out.stream.appendEoi = how != StreamEnd::EndOfImage;
        return out;
    };

    std::uint64_t pos = soi + 2;
    for (;;) {
        r.Charge(kMarkerCost);
        const int lead = r.At(pos);
        if (lead < 0)
            return finish(pos, StreamEnd::EndOfInput);
        if (lead != 0xFF)
            return finish(pos, StreamEnd::Broken);

        // Any number of fill bytes may precede a marker.
        std::uint64_t q = pos + 1;
        int code;
        while ((code = r.At(q)) == 0xFF)
            ++q;
        r.Charge(q - pos);
        if (code < 0)
            return finish(pos, StreamEnd::EndOfInput);
        ++q;

        if (code == 0xD9)
            return finish(q, StreamEnd::EndOfImage);
        if (IsRestartMarker(code) || code == 0x01) {
            pos = q;
            continue;
        }
        // A second start-of-image, stuffing or a reserved code: not this stream.
        if (code < 0xC0 || code == 0xD8)
            return finish(pos, StreamEnd::Broken);

        const int hi = r.At(q);
        const int lo = r.At(q + 1);
        if (hi < 0 || lo < 0)
            return finish(pos, StreamEnd::EndOfInput);
        const unsigned length = static_cast<unsigned>(hi) << 8 | static_cast<unsigned>(lo);
        if (length < 2)
            return finish(pos, StreamEnd::Broken);
        const std::uint64_t segmentEnd = q + length;
        if (segmentEnd > r.Size())
            return finish(pos, StreamEnd::EndOfInput);

        // Frame and scan headers state their own size; one that disagrees
        // with its length is foreign bytes, not a header.
        if (IsFrameMarker(code)) {
            const int components = length >= 8 ? r.At(q + 7) : -1;
            const bool hasWidth = length >= 8 && (r.At(q + 5) > 0 || r.At(q + 6) > 0);
            if (components < 1 || length != 8u + 3u * unsigned(components) || !hasWidth)
                return finish(pos, StreamEnd::Broken);
            out.hasFrame = true;
        }
        if (code == 0xDA) {
            const int components = length >= 6 ? r.At(q + 2) : -1;
            if (components < 1 || components > 4 || length != 6u + 2u * unsigned(components))
                return finish(pos, StreamEnd::Broken);
        }
        if (code != 0xDA) {
            pos = segmentEnd;
            continue;
        }

        // Entropy-coded data follows the scan header up to the next marker
        // that is neither stuffing (FF 00) nor a restart.
        std::uint64_t e = segmentEnd;
        for (;;) {
            const std::uint64_t ff = r.FindFF(e);
            if (ff == kNone) {
                const std::uint64_t end = r.Size();
                if (end > segmentEnd)
                    out.hasScanData = true;
                return finish(std::max(end, segmentEnd), StreamEnd::EndOfInput);
            }
            std::uint64_t last = ff;
            int next;
            while ((next = r.At(last + 1)) == 0xFF)
                ++last;
            r.Charge(last - ff);
            if (next < 0) {
                // Cut inside a marker: the dangling bytes pass as fill.
                if (ff > segmentEnd)
                    out.hasScanData = true;
                return finish(last + 1, StreamEnd::EndOfInput);
            }
            if (next == 0x00 || IsRestartMarker(next)) {
                e = last + 2;
                continue;
            }
            if (ff > segmentEnd)
                out.hasScanData = true;
            pos = ff;
            break;
        }
    }
}

} // namespace

MemorySource::MemorySource(const void* data, std::size_t size)
    : m_data(static_cast<const std::uint8_t*>(data)), m_size(size)
{
}

std::size_t MemorySource::ReadAt(std::uint64_t pos, std::uint8_t* buf, std::size_t len)
{
    if (pos >= m_size)
        return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(len, m_size - pos));
    std::memcpy(buf, m_data + pos, n);
    return n;
}

ParsedStream ParseJpegAt(ByteSource& source, std::uint64_t offset)
{
    std::uint64_t work = 0;
    Reader reader(source, 64 * 1024, work);
    return Parse(reader, offset);
}

std::optional<JpegStream> FindLargestJpeg(ByteSource& source)
{
    // Streams are tried at every start-of-image marker, nested ones included:
    // a preview whose own header is damaged may still hold an intact
    // thumbnail. Hostile bytes (start markers inside segments that chain to
    // the end of the input) would make that quadratic, so past a budget of
    // work only starts beyond everything parsed so far are tried.
    const std::uint64_t size = source.Size();
    const std::uint64_t budget = size > (kNone - (std::uint64_t(64) << 20)) / 8
        ? kNone
        : size * 8 + (std::uint64_t(64) << 20);

    std::uint64_t work = 0;
    Reader scan(source, 1 << 20, work);
    Reader parse(source, 256 * 1024, work);

    std::optional<JpegStream> best;
    std::uint64_t skipBelow = 0; // starts before this lie inside a stream already taken
    std::uint64_t furthest = 0;  // the furthest end of any stream parsed
    std::uint64_t pos = 0;
    for (;;) {
        const std::uint64_t ff = scan.FindFF(pos);
        if (ff == kNone)
            break;
        if (scan.At(ff + 1) != 0xD8 || scan.At(ff + 2) != 0xFF) {
            pos = ff + 1;
            continue;
        }

        const ParsedStream parsed = Parse(parse, ff);
        const std::uint64_t end = ff + parsed.stream.length;
        furthest = std::max(furthest, end);
        if (parsed.Plausible()) {
            if (!best || parsed.stream.OutputSize() > best->OutputSize())
                best = parsed.stream;
            // Whatever starts inside a good stream (its thumbnail) is part of it.
            skipBelow = std::max(skipBelow, end);
        }
        if (work > budget)
            skipBelow = std::max(skipBelow, furthest);
        pos = std::max(ff + 1, skipBelow);
    }
    return best;
}

} // namespace imageparser
