#include "tools/imageparser/jpeg_scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace imageparser {

namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// Work is counted in bytes read or scanned, plus a flat charge per marker.
constexpr std::uint64_t kMarkerCost = 16;

// The offset of the first FF D8 pair lying whole in [p, p + n), or n. Noise
// holds an FF every 256 bytes, so a byte-wise search for FF would stop
// there over and over: 128 bytes are tested at a time instead.
inline __attribute__((always_inline)) std::size_t FindPairIn(const std::uint8_t* p, std::size_t n)
{
    typedef std::uint8_t Bytes32 __attribute__((vector_size(32)));
    typedef std::int8_t Mask32 __attribute__((vector_size(32)));
    std::size_t i = 0;
    while (i + 129 <= n) {
        Bytes32 a[4], b[4];
        std::memcpy(&a[0], p + i, sizeof a[0]);
        std::memcpy(&b[0], p + i + 1, sizeof b[0]);
        std::memcpy(&a[1], p + i + 32, sizeof a[1]);
        std::memcpy(&b[1], p + i + 33, sizeof b[1]);
        std::memcpy(&a[2], p + i + 64, sizeof a[2]);
        std::memcpy(&b[2], p + i + 65, sizeof b[2]);
        std::memcpy(&a[3], p + i + 96, sizeof a[3]);
        std::memcpy(&b[3], p + i + 97, sizeof b[3]);
        const Mask32 m = ((a[0] == 0xFF) & (b[0] == 0xD8)) | ((a[1] == 0xFF) & (b[1] == 0xD8))
                         | ((a[2] == 0xFF) & (b[2] == 0xD8)) | ((a[3] == 0xFF) & (b[3] == 0xD8));
        std::uint64_t quarters[4];
        std::memcpy(quarters, &m, sizeof quarters);
        if ((quarters[0] | quarters[1] | quarters[2] | quarters[3]) != 0)
            break;
        i += 128;
    }
    for (; i + 1 < n; ++i) {
        if (p[i] == 0xFF && p[i + 1] == 0xD8)
            return i;
    }
    return n;
}

std::size_t FindPairPlain(const std::uint8_t* p, std::size_t n)
{
    return FindPairIn(p, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
// FF D8 pairs starting in the 32 bytes at p, as a byte mask.
__attribute__((target("avx2"))) inline __m256i PairsAvx2(const std::uint8_t* p)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    return _mm256_and_si256(_mm256_cmpeq_epi8(a, _mm256_set1_epi8(char(0xFF))),
                            _mm256_cmpeq_epi8(b, _mm256_set1_epi8(char(0xD8))));
}

__attribute__((target("avx2"))) std::size_t FindPairAvx2(const std::uint8_t* p, std::size_t n)
{
    std::size_t i = 0;
    while (i + 129 <= n) {
        const std::uint8_t* q = p + i;
        const __m256i m = _mm256_or_si256(_mm256_or_si256(PairsAvx2(q), PairsAvx2(q + 32)),
                                          _mm256_or_si256(PairsAvx2(q + 64), PairsAvx2(q + 96)));
        if (!_mm256_testz_si256(m, m))
            break;
        i += 128;
    }
    return i + FindPairIn(p + i, n - i);
}
#endif

// With wider registers where the processor has them. Chosen when first
// needed, not while the program is loaded, where sanitizers cannot run yet.
std::size_t FindPair(const std::uint8_t* p, std::size_t n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const auto find = __builtin_cpu_supports("avx2") ? FindPairAvx2 : FindPairPlain;
    return find(p, n);
#else
    return FindPairPlain(p, n);
#endif
}

// A window over the source for byte-wise access; refills on demand, so the
// input is never held whole in memory. A refill reads little where a walk
// begins and more as it goes on, so that short walks cost little reading.
class Reader {
public:
    Reader(ByteSource& source, std::size_t window, std::uint64_t& work, std::size_t firstFill = 0,
           const Reader* peer = nullptr)
        : m_source(source)
        , m_buf(new std::uint8_t[window])
        , m_window(window)
        , m_work(work)
        , m_firstFill(firstFill ? firstFill : window)
        , m_peer(peer)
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

    // The first 0xFF at or after pos and before limit, or kNone.
    std::uint64_t FindFF(std::uint64_t pos, std::uint64_t limit = kNone)
    {
        for (;;) {
            if (pos >= limit || At(pos) < 0)
                return kNone;
            const std::size_t rel = pos - m_start;
            const std::size_t avail = static_cast<std::size_t>(
                std::min<std::uint64_t>(m_len - rel, limit - pos));
            const auto* from = m_buf.get() + rel;
            const auto* hit = static_cast<const std::uint8_t*>(std::memchr(from, 0xFF, avail));
            if (hit) {
                m_work += static_cast<std::uint64_t>(hit - from);
                return pos + static_cast<std::uint64_t>(hit - from);
            }
            m_work += avail;
            pos += avail;
        }
    }

    // The first start-of-image marker (FF D8) whose first byte lies at or
    // after pos and before limit, or kNone.
    std::uint64_t FindStart(std::uint64_t pos, std::uint64_t limit = kNone)
    {
        for (;;) {
            if (pos >= limit || At(pos) < 0)
                return kNone;
            const std::size_t rel = pos - m_start;
            const std::size_t avail = static_cast<std::size_t>(
                std::min<std::uint64_t>(m_len - rel, limit - pos));
            const std::uint8_t* from = m_buf.get() + rel;
            const std::size_t hit = FindPair(from, avail);
            if (hit < avail) {
                m_work += hit;
                return pos + hit;
            }
            m_work += avail;
            const bool lastIsFF = from[avail - 1] == 0xFF;
            pos += avail;
            if (lastIsFF && At(pos) == 0xD8)
                return pos - 1;
        }
    }

    void Charge(std::uint64_t units) { m_work += units; }

private:
    bool Fill(std::uint64_t pos)
    {
        const bool onward = m_len > 0 && pos == m_start + m_len;
        m_fill = onward ? std::min(m_fill * 2, m_window) : m_firstFill;
        m_start = pos;
        m_len = 0;
        const std::uint64_t size = m_source.Size();
        if (pos >= size)
            return false;
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(m_fill, size - pos));
        if (m_peer && pos >= m_peer->m_start && pos - m_peer->m_start < m_peer->m_len) {
            // Bytes the other window holds already: no read needed.
            const std::size_t rel = static_cast<std::size_t>(pos - m_peer->m_start);
            m_len = std::min(want, m_peer->m_len - rel);
            std::memcpy(m_buf.get(), m_peer->m_buf.get() + rel, m_len);
            m_work += m_len;
            return true;
        }
        m_len = m_source.ReadAt(pos, m_buf.get(), want);
        m_work += want;
        return m_len > 0;
    }

    ByteSource& m_source;
    // Left uninitialised: only what was read is ever looked at.
    std::unique_ptr<std::uint8_t[]> m_buf;
    std::size_t m_window;
    std::uint64_t m_start = 0;
    std::size_t m_len = 0;
    std::uint64_t& m_work;
    std::size_t m_firstFill;
    std::size_t m_fill = 0;
    const Reader* m_peer;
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

bool IsAppOrComment(int code)
{
    return (code >= 0xE0 && code <= 0xEF) || code == 0xFE;
}

// JPG and JPGn: decoders stop with an error on them.
bool IsRefusedMarker(int code)
{
    return code == 0xC8 || (code >= 0xF0 && code <= 0xFD);
}

// Inside coded data, a marker that cannot follow coded data: reserved codes,
// a frame header or a refused marker. It is damage inside the data, such as
// a restart marker with a flipped bit, not the data's end.
bool IsStrayInScan(int code)
{
    return code < 0xC0 || IsFrameMarker(code) || IsRefusedMarker(code);
}

// At least this many FF bytes in a row inside coded data are an erased
// stretch (flash memory reads erased cells as FF), not fill before a marker.
constexpr std::uint64_t kErasedRun = 16;

struct Range {
    std::uint64_t begin;
    std::uint64_t end;
};

// What the walk from one marker position on comes to. Walks are a function of
// the position alone, so a walk that reaches a position another walk passed
// ends as that one did; hostile chains of segments, where every start joins
// the same chain, then cost each start a few steps instead of the whole chain.
struct ChainInfo {
    std::uint64_t end = 0;
    StreamEnd how = StreamEnd::Broken;
    std::uint64_t lastFrame = kNone;  // position of the chain's last frame header
    std::uint64_t lastScan = kNone;   // ... and of its last scan with coded data
    std::uint64_t nextFrame = kNone;  // the first frame header at or after this position
    FrameInfo frame;                  // ... and what it says
};

class ChainMemo {
public:
    // Only some positions are kept, so that memory stays small; a walk that
    // joins a chain meets one of them within a few steps.
    static bool Kept(std::uint64_t pos) { return ((pos * 0x9E3779B97F4A7C15ull) >> 61) == 0; }

    // Walks that ran into the end of the input no longer hold once it shrinks.
    void Sync(std::uint64_t size)
    {
        if (size != m_size) {
            m_map.clear();
            m_size = size;
        }
    }

    const ChainInfo* Find(std::uint64_t pos) const
    {
        const auto it = m_map.find(pos);
        return it == m_map.end() ? nullptr : &it->second;
    }

    static constexpr std::size_t kCapacity = std::size_t(1) << 19;

    // Makes room for the positions of one walk. When the memo is full, only
    // a long walk takes the place of what it holds: starts further on join
    // the chain near them, and a short walk would only push the chain out.
    bool MakeRoom(std::size_t count)
    {
        if (m_map.size() + count <= kCapacity)
            return true;
        if (count < kCapacity / 4)
            return false;
        m_map.clear();
        return true;
    }

    void Insert(std::uint64_t pos, const ChainInfo& info) { m_map.emplace(pos, info); }

private:
    std::unordered_map<std::uint64_t, ChainInfo> m_map;
    std::uint64_t m_size = kNone;
};

// At most this many segments are remembered per stream; a stream with more
// is searched whole for nested starts.
constexpr std::size_t kMaxPayloads = 256;

// The frame header whose length field lies at q, when its length agrees with
// the components it lists and it names a width: frame and scan headers state
// their own size, and one that disagrees is foreign bytes, not a header.
std::optional<FrameInfo> ReadFrame(Reader& r, int code, std::uint64_t q, unsigned length, std::uint64_t at)
{
    const int components = length >= 8 ? r.At(q + 7) : -1;
    const bool hasWidth = length >= 8 && (r.At(q + 5) > 0 || r.At(q + 6) > 0);
    if (components < 1 || length != 8u + 3u * unsigned(components) || !hasWidth)
        return std::nullopt;
    return FrameInfo{code, std::uint32_t(r.At(q + 5) << 8 | r.At(q + 6)),
                     std::uint32_t(r.At(q + 3) << 8 | r.At(q + 4)), at};
}

bool ValidScanHeader(Reader& r, std::uint64_t q, unsigned length)
{
    const int components = length >= 6 ? r.At(q + 2) : -1;
    return components >= 1 && components <= 4 && length == 6u + 2u * unsigned(components);
}

// Where the marker after the one at pos begins its code (fill bytes passed),
// or kNone at the end of the input.
std::uint64_t CodeAt(Reader& r, std::uint64_t pos)
{
    std::uint64_t q = pos + 1;
    while (r.At(q) == 0xFF)
        ++q;
    return r.At(q) < 0 ? kNone : q;
}

// Whether a segment ending at p is followed by a marker, as in any stream
// whose segment lengths are right.
bool EndsAtMarker(Reader& r, std::uint64_t p)
{
    if (p == r.Size())
        return true;  // cut right behind it
    if (r.At(p) != 0xFF)
        return false;
    const std::uint64_t c = CodeAt(r, p);
    if (c == kNone)
        return true;
    const int code = r.At(c);
    return code >= 0xC0 && code != 0xD8 && !IsRestartMarker(code) && !IsRefusedMarker(code);
}

// Whether the segments from the marker at p on are tables and a frame header
// leading to a scan header: the part of a stream that a wrong segment length
// hides.
bool ChainReachesScan(Reader& r, std::uint64_t p)
{
    bool frame = false;
    for (int step = 0; step < 64; ++step) {
        r.Charge(kMarkerCost);
        if (r.At(p) != 0xFF)
            return false;
        const std::uint64_t c = CodeAt(r, p);
        if (c == kNone)
            return false;
        const int code = r.At(c);
        const int hi = r.At(c + 1), lo = r.At(c + 2);
        if (hi < 0 || lo < 0)
            return false;
        const unsigned length = static_cast<unsigned>(hi) << 8 | static_cast<unsigned>(lo);
        if (length < 2)
            return false;
        if (code == 0xDA)
            return frame && ValidScanHeader(r, c + 1, length);
        if (IsFrameMarker(code)) {
            if (frame || !ReadFrame(r, code, c + 1, length, p))
                return false;
            frame = true;
        } else if (code != 0xDB && code != 0xC4 && code != 0xDD && code != 0xCC && !IsAppOrComment(code)) {
            return false;
        }
        p = c + 1 + length;
    }
    return false;
}

ParsedStream Parse(Reader& r, std::uint64_t soi, ChainMemo* memo = nullptr,
                   std::vector<Range>* payloads = nullptr, bool* payloadsComplete = nullptr, bool resync = true);

// Where the stream goes on after an application or comment segment whose
// length field at q is wrong (0 or 1, too short, too long): the first marker
// behind its stated end, as decoders hunt for it, when tables and a frame
// follow from there; else the first such chain within the reach of any length,
// passing over streams nested in the segment (an EXIF thumbnail has tables
// and a frame of its own). kNone when there is none.
std::uint64_t FindHeaderResync(Reader& r, std::uint64_t q, std::uint64_t statedEnd)
{
    constexpr std::uint64_t kReach = 65536 + 16;
    if (statedEnd < r.Size()) {
        const std::uint64_t p = r.FindFF(statedEnd, statedEnd + kReach);
        if (p != kNone && ChainReachesScan(r, p))
            return p;
    }
    const std::uint64_t limit = std::min(q + kReach, r.Size());
    std::uint64_t p = q + 2;
    while ((p = r.FindFF(p, limit)) != kNone) {
        const int code = r.At(p + 1);
        if (code == 0xD8) {
            const ParsedStream nested = Parse(r, p, nullptr, nullptr, nullptr, false);
            p += std::max<std::uint64_t>(nested.stream.length, 2);
            continue;
        }
        const bool tables = code == 0xDB || code == 0xC4 || code == 0xDD || code == 0xCC || IsFrameMarker(code);
        if (tables && ChainReachesScan(r, p))
            return p;
        ++p;
    }
    return kNone;
}

ParsedStream Parse(Reader& r, std::uint64_t soi, ChainMemo* memo, std::vector<Range>* payloads,
                   bool* payloadsComplete, bool resync)
{
    ParsedStream out;
    out.stream.offset = soi;
    std::uint64_t lastFrame = kNone;
    std::uint64_t lastScan = kNone;
    struct Checkpoint {
        std::uint64_t pos;
        std::uint64_t nextFrame = kNone;
        FrameInfo frame;
    };
    std::vector<Checkpoint> checkpoints;
    std::size_t awaitingFrame = 0;
    if (payloads)
        payloads->clear();
    if (payloadsComplete)
        *payloadsComplete = true;

    bool odd = false;  // something a decoder would pass over or stumble on
    // Segments behind the last scan serve no picture, and one a decoder
    // refuses there costs the whole picture: they are left out when mended.
    bool afterLastScan = false;
    auto finish = [&](std::uint64_t end, StreamEnd how) {
        odd = odd || afterLastScan;
        out.stream.length = end - soi;
        out.plain = !odd && out.hasFrame && out.frame.height > 0;
        out.end = how;
        out.stream.appendEoi = how != StreamEnd::EndOfImage;
        if (memo && memo->MakeRoom(checkpoints.size())) {
            for (const Checkpoint& c : checkpoints)
                memo->Insert(c.pos, ChainInfo{end, how, lastFrame, lastScan, c.nextFrame, c.frame});
        }
        return out;
    };

    std::uint64_t pos = soi + 2;
    if (memo)
        memo->Sync(r.Size());
    for (;;) {
        if (memo && ChainMemo::Kept(pos)) {
            if (const ChainInfo* chain = memo->Find(pos)) {
                if (chain->nextFrame != kNone) {
                    if (!out.hasFrame)
                        out.frame = chain->frame;
                    out.hasFrame = true;
                    lastFrame = chain->lastFrame;
                }
                if (chain->lastScan != kNone && chain->lastScan >= pos) {
                    out.hasScanData = true;
                    lastScan = chain->lastScan;
                }
                for (std::size_t i = awaitingFrame; i < checkpoints.size(); ++i) {
                    checkpoints[i].nextFrame = chain->nextFrame;
                    checkpoints[i].frame = chain->frame;
                }
                if (payloadsComplete)
                    *payloadsComplete = false;
                const ChainInfo joined = *chain;  // Insert may rehash
                odd = true;                       // not walked here
                return finish(joined.end, joined.how);
            }
            if (checkpoints.size() < ChainMemo::kCapacity)
                checkpoints.push_back(Checkpoint{pos, kNone, FrameInfo{}});
        }

        r.Charge(kMarkerCost);
        int lead = r.At(pos);
        if (lead < 0)
            return finish(pos, StreamEnd::EndOfInput);
        if (lead != 0xFF) {
            odd = true;
            // Decoders pass over stray bytes before a marker, with a warning.
            const std::uint64_t ff = r.FindFF(pos);
            if (ff == kNone)
                return finish(pos, StreamEnd::EndOfInput);
            pos = ff;
            continue;
        }

        // Any number of fill bytes may precede a marker.
        std::uint64_t q = pos + 1;
        int code;
        while ((code = r.At(q)) == 0xFF)
            ++q;
        r.Charge(q - pos);
        if (code < 0)
            return finish(pos, StreamEnd::EndOfInput);
        ++q;

        if (code == 0x00) {
            odd = true;
            // Stuffing where a marker belongs: stray bytes too.
            pos = q;
            continue;
        }
        if (code == 0xD9)
            return finish(q, StreamEnd::EndOfImage);
        if (IsRestartMarker(code) || code == 0x01) {
            odd = true;
            pos = q;
            continue;
        }
        // A second start-of-image, a reserved code or one decoders refuse:
        // not this stream.
        if (code < 0xC0 || code == 0xD8 || IsRefusedMarker(code))
            return finish(pos, StreamEnd::Broken);

        const int hi = r.At(q);
        const int lo = r.At(q + 1);
        if (hi < 0 || lo < 0)
            return finish(pos, StreamEnd::EndOfInput);
        const unsigned length = static_cast<unsigned>(hi) << 8 | static_cast<unsigned>(lo);
        // Decoders take a length of 0 or 1 in an application or comment
        // segment as the length field alone.
        if (length < 2 && !IsAppOrComment(code))
            return finish(pos, StreamEnd::Broken);
        const std::uint64_t segmentEnd = q + std::max(length, 2u);
        if (resync && IsAppOrComment(code) && !EndsAtMarker(r, segmentEnd)) {
            const std::uint64_t resume = FindHeaderResync(r, q, segmentEnd);
            if (resume != kNone) {
                if (payloads) {
                    if (payloads->size() < kMaxPayloads)
                        payloads->push_back(Range{q, resume});
                    else if (payloadsComplete)
                        *payloadsComplete = false;
                }
                odd = true;
                pos = resume;
                continue;
            }
        }
        odd = odd || length < 2 || code == 0xDC || (IsFrameMarker(code) && out.hasFrame);
        afterLastScan = code != 0xDA && out.hasScanData;
        if (segmentEnd > r.Size())
            return finish(pos, StreamEnd::EndOfInput);

        if (IsFrameMarker(code)) {
            const std::optional<FrameInfo> read = ReadFrame(r, code, q, length, pos);
            if (!read)
                return finish(pos, StreamEnd::Broken);
            const FrameInfo frame = *read;
            if (!out.hasFrame)
                out.frame = frame;
            out.hasFrame = true;
            lastFrame = pos;
            for (std::size_t i = awaitingFrame; i < checkpoints.size(); ++i) {
                checkpoints[i].nextFrame = pos;
                checkpoints[i].frame = frame;
            }
            awaitingFrame = checkpoints.size();
        }
        if (code == 0xDA && !ValidScanHeader(r, q, length))
            return finish(pos, StreamEnd::Broken);
        // A frame that leaves its height to a DNL segment behind the first scan.
        if (code == 0xDC && length == 4 && out.hasFrame && out.frame.height == 0)
            out.frame.height = std::uint32_t(r.At(q + 2) << 8 | r.At(q + 3));
        // Only the bytes of a segment, its length included, can hold a
        // nested start: coded data ends at one.
        if (payloads) {
            if (payloads->size() < kMaxPayloads)
                payloads->push_back(Range{q, segmentEnd});
            else if (payloadsComplete)
                *payloadsComplete = false;
        }
        if (code != 0xDA) {
            pos = segmentEnd;
            continue;
        }

        // Entropy-coded data follows the scan header up to the next marker
        // that is neither stuffing (FF 00), a restart nor damage.
        const std::uint64_t scan = pos;
        std::uint64_t e = segmentEnd;
        for (;;) {
            const std::uint64_t ff = r.FindFF(e);
            if (ff == kNone) {
                const std::uint64_t end = r.Size();
                if (end > segmentEnd) {
                    out.hasScanData = true;
                    lastScan = scan;
                }
                return finish(std::max(end, segmentEnd), StreamEnd::EndOfInput);
            }
            std::uint64_t last = ff;
            int next;
            while ((next = r.At(last + 1)) == 0xFF)
                ++last;
            r.Charge(last - ff);
            if (next < 0) {
                // Cut inside a marker: the dangling bytes pass as fill.
                if (ff > segmentEnd) {
                    out.hasScanData = true;
                    lastScan = scan;
                }
                return finish(last + 1, StreamEnd::EndOfInput);
            }
            // Damage inside the data: decoders pass it and resync.
            const bool erased = last - ff + 1 >= kErasedRun && next != 0xD8 && next != 0xD9;
            if (next == 0x00 || IsRestartMarker(next) || IsStrayInScan(next) || erased) {
                odd = odd || erased || (next != 0x00 && IsStrayInScan(next));
                e = last + 2;
                continue;
            }
            if (ff > segmentEnd) {
                out.hasScanData = true;
                lastScan = scan;
            }
            pos = ff;
            break;
        }
    }
}

// The best `keep` candidates, best first. Of the streams that end at the same
// place, only the first and the last start are kept: they differ only by
// what lies before the later start, the whole image with its tables or the
// image alone behind foreign bytes that a chain of segments happened to pass.
class Shortlist {
public:
    explicit Shortlist(std::size_t keep)
        : m_keep(keep)
        , m_room(keep * 4) {}

    // Starts are offered in increasing order.
    void Offer(const ParsedStream& s)
    {
        if (m_keep == 0)
            return;
        const std::uint64_t end = End(s);
        int sameEnd = 0;
        auto later = m_list.end();
        for (auto it = m_list.begin(); it != m_list.end(); ++it) {
            if (End(*it) == end) {
                ++sameEnd;
                if (later == m_list.end() || it->stream.offset > later->stream.offset)
                    later = it;
            }
        }
        if (sameEnd >= 2)
            m_list.erase(later);
        if (m_list.size() == m_room && !RanksAbove(s, m_list.back()))
            return;
        const auto at = std::find_if(m_list.begin(), m_list.end(),
                                     [&](const ParsedStream& o) { return RanksAbove(s, o); });
        m_list.insert(at, s);
        if (m_list.size() > m_room)
            m_list.pop_back();
    }

    std::vector<ParsedStream> Take()
    {
        if (m_list.size() > m_keep)
            m_list.resize(m_keep);
        return std::move(m_list);
    }

private:
    static std::uint64_t End(const ParsedStream& s) { return s.stream.offset + s.stream.length; }

    std::size_t m_keep;
    std::size_t m_room;  // more than kept, so that a dropped later start leaves no gap
    std::vector<ParsedStream> m_list;
};

}  // namespace

MemorySource::MemorySource(const void* data, std::size_t size)
    : m_data(static_cast<const std::uint8_t*>(data))
    , m_size(size)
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

bool FrameInfo::CommonlyRefused() const
{
    // SOF3, SOF7, SOF11 and SOF15 are lossless; SOF5..7 and SOF13..15 hierarchical.
    switch (marker) {
    case 0xC3:
    case 0xC5:
    case 0xC6:
    case 0xC7:
    case 0xCB:
    case 0xCD:
    case 0xCE:
    case 0xCF:
        return true;
    default:
        return false;
    }
}

bool RanksAbove(const ParsedStream& a, const ParsedStream& b)
{
    if (a.frame.CommonlyRefused() != b.frame.CommonlyRefused())
        return b.frame.CommonlyRefused();
    const bool aWhole = a.end == StreamEnd::EndOfImage, bWhole = b.end == StreamEnd::EndOfImage;
    if (aWhole != bWhole)
        return aWhole;
    if (a.frame.Pixels() != b.frame.Pixels())
        return a.frame.Pixels() > b.frame.Pixels();
    if (a.stream.OutputSize() != b.stream.OutputSize())
        return a.stream.OutputSize() > b.stream.OutputSize();
    return a.stream.offset < b.stream.offset;
}

std::vector<ParsedStream> FindJpegCandidates(ByteSource& source, std::size_t keep)
{
    Shortlist best(keep);
    ScanJpegStreams(source, [&](const ParsedStream& s) { best.Offer(s); });
    return best.Take();
}

void ScanJpegStreams(ByteSource& source, const std::function<void(const ParsedStream&)>& offer)
{
    // Streams are tried at every start-of-image marker, nested ones included:
    // a thumbnail may be the only picture left when the image around it is
    // damaged. Nested starts can only lie in segment payloads, so past a
    // stream only its payloads are searched. Walks that join a chain already
    // walked end at once (ChainMemo); should hostile bytes still spend the
    // budget of work, only starts beyond everything parsed so far are tried.
    const std::uint64_t size = source.Size();
    const std::uint64_t budget = size > (kNone - (std::uint64_t(64) << 20)) / 32
                                     ? kNone
                                     : size * 32 + (std::uint64_t(64) << 20);

    std::uint64_t work = 0;
    Reader scan(source, 512 * 1024, work);
    Reader parse(source, 256 * 1024, work, 1024, &scan);
    ChainMemo memo;

    std::vector<Range> payloads, pending;
    std::size_t nextPending = 0;
    std::uint64_t resume = 0;    // where the search goes on once pending payloads are done
    std::uint64_t furthest = 0;  // the furthest end of any stream parsed
    std::uint64_t pos = 0;
    for (;;) {
        std::uint64_t ff;
        const bool nested = nextPending < pending.size();
        if (nested) {
            const Range& in = pending[nextPending];
            pos = std::max(pos, in.begin);
            ff = scan.FindStart(pos, in.end);
            if (ff == kNone) {
                if (++nextPending == pending.size())
                    pos = std::max(pos, resume);
                continue;
            }
        } else {
            ff = scan.FindStart(pos);
            if (ff == kNone)
                break;
        }

        bool payloadsComplete = false;
        const ParsedStream parsed = Parse(parse, ff, &memo, nested ? nullptr : &payloads, &payloadsComplete);
        const std::uint64_t end = ff + parsed.stream.length;
        furthest = std::max(furthest, end);
        if (parsed.Plausible())
            offer(parsed);
        pos = ff + 1;
        if (!nested && payloadsComplete && end > pos) {
            pending.swap(payloads);
            nextPending = 0;
            resume = end;
            if (pending.empty())
                pos = end;
        }
        if (work > budget) {
            pending.clear();
            nextPending = 0;
            pos = std::max(pos, furthest);
        }
    }
}

std::optional<JpegStream> FindTopRankedJpeg(ByteSource& source)
{
    const std::vector<ParsedStream> found = FindJpegCandidates(source, 1);
    if (found.empty())
        return std::nullopt;
    return found.front().stream;
}

}  // namespace imageparser

namespace imageparser {

std::size_t MendedJpeg::ReadAt(ByteSource& source, std::uint64_t pos, std::uint8_t* buf, std::size_t len) const
{
    std::size_t done = 0;
    auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), pos,
                               [](std::uint64_t p, const Piece& piece) { return p < piece.at; });
    if (it == m_pieces.begin())
        return 0;
    for (--it; it != m_pieces.end() && done < len; ++it) {
        const std::uint64_t into = pos + done - it->at;
        if (into >= it->length)
            continue;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(len - done, it->length - into));
        if (it->own) {
            std::memcpy(buf + done, it->bytes + into, n);
        } else {
            const std::size_t got = source.ReadAt(it->from + into, buf + done, n);
            done += got;
            if (got < n)
                break;
            continue;
        }
        done += n;
    }
    return done;
}

void MendedJpeg::Copy(std::uint64_t from, std::uint64_t length)
{
    if (length == 0)
        return;
    if (!m_pieces.empty() && !m_pieces.back().own && m_pieces.back().from + m_pieces.back().length == from) {
        m_pieces.back().length += length;
    } else {
        Piece p;
        p.at = m_size;
        p.from = from;
        p.length = length;
        m_pieces.push_back(p);
    }
    m_size += length;
}

void MendedJpeg::Own(std::uint8_t a, std::uint8_t b)
{
    Piece p;
    p.at = m_size;
    p.length = 2;
    p.own = true;
    p.bytes[0] = a;
    p.bytes[1] = b;
    m_pieces.push_back(p);
    m_size += 2;
}

void MendedJpeg::SetOwn(std::size_t index, std::uint8_t a, std::uint8_t b)
{
    m_pieces[index].bytes[0] = a;
    m_pieces[index].bytes[1] = b;
}

void MendedJpeg::Insert(std::size_t index, const std::vector<std::uint8_t>& pairs)
{
    std::vector<Piece> own;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        Piece p;
        p.length = 2;
        p.own = true;
        p.bytes[0] = pairs[i];
        p.bytes[1] = pairs[i + 1];
        own.push_back(p);
    }
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(index), own.begin(), own.end());
    Recount(index);
}

void MendedJpeg::Truncate(std::size_t pieces)
{
    if (pieces < m_pieces.size()) {
        m_pieces.resize(pieces);
        m_size = m_pieces.empty() ? 0 : m_pieces.back().at + m_pieces.back().length;
        while (!m_segments.empty() && m_segments.back() >= m_size)
            m_segments.pop_back();
    }
}

void MendedJpeg::TruncateBytes(std::uint64_t size)
{
    auto it = std::lower_bound(m_pieces.begin(), m_pieces.end(), size,
                               [](const Piece& piece, std::uint64_t p) { return piece.at < p; });
    Truncate(static_cast<std::size_t>(it - m_pieces.begin()));
    if (!m_pieces.empty() && m_size > size) {
        m_pieces.back().length = size - m_pieces.back().at;
        m_size = size;
    }
    while (!m_segments.empty() && m_segments.back() >= m_size)
        m_segments.pop_back();
}

void MendedJpeg::Recount(std::size_t from)
{
    std::uint64_t at = from == 0 ? 0 : m_pieces[from - 1].at + m_pieces[from - 1].length;
    for (std::size_t i = from; i < m_pieces.size(); ++i) {
        m_pieces[i].at = at;
        at += m_pieces[i].length;
    }
    m_size = at;
}

void MendedJpeg::CutBefore(std::uint64_t pos)
{
    // Back to the start of the segment that holds pos; coded data belongs to
    // the scan header before it.
    auto seg = std::upper_bound(m_segments.begin(), m_segments.end(), pos);
    const std::uint64_t cut = seg == m_segments.begin() ? std::min<std::uint64_t>(pos, 2) : *(seg - 1);
    m_segments.erase(seg == m_segments.begin() ? seg : seg - 1, m_segments.end());
    auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), cut,
                               [](std::uint64_t p, const Piece& piece) { return p < piece.at; });
    std::size_t keep = static_cast<std::size_t>(it - m_pieces.begin());
    if (keep > 0) {
        Piece& last = m_pieces[keep - 1];
        if (cut < last.at + last.length) {
            if (last.own || cut == last.at)
                --keep;
            else
                last.length = cut - last.at;
        }
    }
    Truncate(keep);
    m_size = m_pieces.empty() ? 0 : m_pieces.back().at + m_pieces.back().length;
    Own(0xFF, 0xD9);
    ownEnd = false;
    dataMended = true;
    if (firstScanEnd > m_size)
        firstScanEnd = 0;
    if (lastWholeScanEnd > m_size)
        lastWholeScanEnd = firstScanEnd;
}

std::optional<std::uint64_t> MendedJpeg::Where(std::uint64_t inputPos) const
{
    for (const Piece& p : m_pieces) {
        if (!p.own && inputPos >= p.from && inputPos - p.from < p.length)
            return p.at + (inputPos - p.from);
    }
    return std::nullopt;
}

bool MendedJpeg::Verbatim() const
{
    if (m_pieces.empty() || m_pieces.front().own || m_pieces.front().from != source.offset
        || m_pieces.front().length != source.length)
        return false;
    return m_pieces.size() == 1 ? !source.appendEoi
                                : m_pieces.size() == 2 && m_pieces[1].own && source.appendEoi;
}

MendedJpeg MendJpeg(ByteSource& source, const ParsedStream& parsed)
{
    if (!parsed.plain)
        return MendJpeg(source, parsed.stream);
    // Nothing to mend: the stream's own bytes.
    MendedJpeg out;
    out.source = parsed.stream;
    out.frame = parsed.frame;
    out.progressive = parsed.frame.marker == 0xC2 || parsed.frame.marker == 0xC6 || parsed.frame.marker == 0xCA
                      || parsed.frame.marker == 0xCE;
    out.Copy(parsed.stream.offset, parsed.stream.length);
    out.ownEnd = !parsed.stream.appendEoi;
    if (parsed.stream.appendEoi)
        out.Own(0xFF, 0xD9);
    out.scanData = parsed.stream.length;
    out.firstScanEnd = out.ownEnd ? out.Size() : 0;
    return out;
}

MendedJpeg MendJpeg(ByteSource& source, const JpegStream& stream)
{
    // At most so many pieces; a stream mended in more places ends there.
    constexpr std::size_t kMaxPieces = std::size_t(1) << 16;

    std::uint64_t work = 0;
    Reader r(source, 256 * 1024, work, 4096);
    MendedJpeg out;
    out.source = stream;
    const std::uint64_t end = stream.offset + stream.length;
    out.Copy(stream.offset, 2);

    bool frame = false;
    std::size_t heightPiece = SIZE_MAX;  // the own piece that holds a frame's height of 0
    unsigned restartInterval = 0;
    std::uint64_t lastScanEnd = kNone;  // where the last scan's data ended
    bool afterLastScan = false;         // segments copied behind it
    // Segments behind the last scan serve no picture; decoders may refuse one.
    auto dropAfterLastScan = [&] {
        if (afterLastScan)
            out.TruncateBytes(lastScanEnd);
    };
    std::uint64_t pos = stream.offset + 2;
    bool cut = false;
    while (!cut) {
        if (pos >= end || out.Pieces().size() > kMaxPieces)
            break;
        if (r.At(pos) != 0xFF) {
            pos = r.FindFF(pos, end);  // junk between segments: left out
            if (pos == kNone)
                break;
            continue;
        }
        const std::uint64_t c = CodeAt(r, pos);
        if (c == kNone || c + 1 > end)
            break;
        const int code = r.At(c);
        const std::uint64_t q = c + 1;
        if (code == 0x00 || code == 0x01 || IsRestartMarker(code)) {
            pos = q;
            continue;
        }
        if (code == 0xD9) {
            dropAfterLastScan();
            out.MarkSegment();
            out.Copy(c - 1, 2);
            out.ownEnd = true;
            return out;
        }
        if (code < 0xC0 || code == 0xD8 || IsRefusedMarker(code) || q + 2 > end)
            break;
        const unsigned length = static_cast<unsigned>(r.At(q)) << 8 | static_cast<unsigned>(r.At(q + 1));
        if (length < 2 && !IsAppOrComment(code))
            break;
        const std::uint64_t segmentEnd = q + std::max(length, 2u);
        if (IsAppOrComment(code) && !EndsAtMarker(r, segmentEnd)) {
            const std::uint64_t resume = FindHeaderResync(r, q, segmentEnd);
            if (resume != kNone && resume < end) {
                pos = resume;
                continue;
            }
            if (length < 2) {
                pos = segmentEnd;
                continue;
            }
        }
        if (segmentEnd > end)
            break;
        if (IsFrameMarker(code)) {
            // A second frame header: decoders stop with an error.
            const std::optional<FrameInfo> read = ReadFrame(r, code, q, length, c - 1);
            if (frame || !read)
                break;
            frame = true;
            out.frame = *read;
            out.progressive = code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
            if (read->height == 0) {
                out.MarkSegment();
                out.Copy(c - 1, 5);
                heightPiece = out.Pieces().size();
                out.Own(0, 0);
                out.Copy(q + 5, segmentEnd - (q + 5));
                pos = segmentEnd;
                continue;
            }
        }
        if (code == 0xDD && length >= 4)
            restartInterval = static_cast<unsigned>(r.At(q + 2)) << 8 | static_cast<unsigned>(r.At(q + 3));
        if (code == 0xDC) {
            if (length == 4 && heightPiece != SIZE_MAX) {
                const int hi = r.At(q + 2), lo = r.At(q + 3);
                out.SetOwn(heightPiece, std::uint8_t(hi), std::uint8_t(lo));
                out.frame.height = std::uint32_t(hi << 8 | lo);
                heightPiece = SIZE_MAX;
            }
            pos = segmentEnd;  // its height is in the frame header now
            continue;
        }
        if (code == 0xDA && (!frame || !ValidScanHeader(r, q, length)))
            break;
        out.MarkSegment();
        out.Copy(c - 1, segmentEnd - (c - 1));
        afterLastScan = code != 0xDA && lastScanEnd != kNone;
        if (code != 0xDA) {
            pos = segmentEnd;
            continue;
        }

        // Coded data. Restart markers count 0 to 7 from each scan's start.
        const std::uint64_t dataStart = out.Size();
        std::uint64_t copyFrom = segmentEnd;
        std::uint64_t e = segmentEnd;
        int expected = 0;
        std::uint64_t intervals = 0;        // restart markers met
        std::size_t strayPiece = SIZE_MAX;  // where damage was dropped, awaiting a restart marker
        std::uint64_t strayAt = 0;
        std::uint64_t meanInterval = 0;  // bytes per interval before the damage
        bool strayPair = false;          // one marker of two bytes, not an erased stretch
        int strayExpected = 0;
        auto dropStray = [&] {
            // No restart marker came to resync at: the data behind it is lost.
            if (strayPiece != SIZE_MAX)
                out.Truncate(strayPiece);
            strayPiece = SIZE_MAX;
        };
        for (;;) {
            const std::uint64_t ff = r.FindFF(e, end);
            if (ff == kNone) {
                out.Copy(copyFrom, end - copyFrom);
                dropStray();
                cut = true;
                break;
            }
            std::uint64_t last = ff;
            while (last + 1 < end && r.At(last + 1) == 0xFF)
                ++last;
            if (last + 1 >= end) {
                out.Copy(copyFrom, ff - copyFrom);
                dropStray();
                cut = true;
                break;
            }
            const int next = r.At(last + 1);
            const bool erased = last - ff + 1 >= kErasedRun && next != 0xD8 && next != 0xD9;
            if (next == 0x00 && !erased) {
                e = last + 2;
                continue;
            }
            if (IsRestartMarker(next) && !erased) {
                const int k = next - 0xD0;
                if (strayPiece != SIZE_MAX) {
                    int missing = (k - strayExpected) & 7;
                    if (strayPair && missing == 1) {
                        // The stray took the place of this scan's next restart marker.
                        out.Insert(strayPiece, {0xFF, std::uint8_t(0xD0 + strayExpected)});
                    } else {
                        // Restart markers lost with the damage, whole turns of
                        // eight judged by the bytes lost; the data between is
                        // left out: the decoder's resync without its garbage.
                        if (meanInterval > 0) {
                            const std::uint64_t guess = (ff - strayAt) / meanInterval;
                            while (std::uint64_t(missing) + 4 <= guess && missing < 60000)
                                missing += 8;
                        }
                        out.Truncate(strayPiece);
                        std::vector<std::uint8_t> markers;
                        for (int i = 0; i < missing; ++i) {
                            markers.push_back(0xFF);
                            markers.push_back(std::uint8_t(0xD0 + ((strayExpected + i) & 7)));
                        }
                        out.Insert(strayPiece, markers);
                        copyFrom = last;
                    }
                    strayPiece = SIZE_MAX;
                }
                expected = (k + 1) & 7;
                ++intervals;
                e = last + 2;
                continue;
            }
            if (IsStrayInScan(next) || erased) {
                out.Copy(copyFrom, ff - copyFrom);
                copyFrom = erased ? last : last + 2;
                e = copyFrom;
                out.dataMended = true;
                if (strayPiece != SIZE_MAX) {
                    strayPair = false;  // more damage before the restart marker
                    continue;
                }
                if (restartInterval == 0) {
                    // Without restart markers nothing after it can be placed.
                    cut = true;
                    break;
                }
                strayPiece = out.Pieces().size();
                strayAt = ff;
                strayPair = !erased && last == ff;
                strayExpected = expected;
                meanInterval = intervals > 0 ? std::max<std::uint64_t>((ff - segmentEnd) / intervals, 1) : 0;
                continue;
            }
            // A marker: the data ends, fill bytes before it left out.
            out.Copy(copyFrom, ff - copyFrom);
            dropStray();
            pos = last;
            break;
        }
        out.scanData += out.Size() - dataStart;
        if (!cut && out.firstScanEnd == 0)
            out.firstScanEnd = out.Size();
        if (!cut)
            out.lastWholeScanEnd = out.Size();
        lastScanEnd = out.Size();
    }
    dropAfterLastScan();
    out.Own(0xFF, 0xD9);
    return out;
}

}  // namespace imageparser
