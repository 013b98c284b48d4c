#include "tools/imageparser/jpeg_check.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace imageparser {

namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// Beyond these a stream is refused, as careful decoders refuse it: a few
// hundred scans already take seconds to decode.
constexpr int kMaxScans = 500;
// What the decoder may hold: a progressive picture keeps all its
// coefficients, two bytes each.
constexpr long kMaxDecoderMemory = 120L << 20;

// Less where the environment asks for less: tests make a picture of a few
// megapixels too large to hold.
long DecoderMemory()
{
    const char* asked = std::getenv("ZELMAR_IMAGEPARSER_MEMORY");
    if (!asked || !*asked)
        return kMaxDecoderMemory;
    char* end = nullptr;
    const long long n = std::strtoll(asked, &end, 10);
    return *end == '\0' && n > 0 && n < kMaxDecoderMemory ? long(n) : kMaxDecoderMemory;
}

// Coded data decoded of each stream: beyond it, a stream is judged by its
// bytes, so that a large intact photo costs little more than copying it.
constexpr std::uint64_t kDecodeBudget = 512 * 1024;

// Streams waiting to be decoded; when this many wait, they are judged.
constexpr std::size_t kWaiting = 4096;
// Decoding work for all streams together, in bytes handed to the decoder
// plus a flat charge per stream: linear in the size of the input.
constexpr std::uint64_t kJudgeCost = 16 * 1024;

struct Feed {
    jpeg_source_mgr pub{};
    ByteSource* source = nullptr;
    const MendedJpeg* stream = nullptr;
    std::uint64_t pos = 0;
    std::uint64_t budget = kNone;  // bytes still to hand to the decoder
    std::uint64_t fed = 0;
    bool budgetHit = false;
    std::size_t fill = 4096;        // small at first: most refused streams end in their headers
    std::uint64_t patchAt = kNone;  // two bytes of the stream handed over changed
    JOCTET patch[2] = {0, 0};
    JOCTET buf[64 * 1024];

    std::uint64_t Consumed() const { return pos - pub.bytes_in_buffer; }
};

// All bytes handed over but the end marker, which a stalled decoder leaves.
bool Drained(const Feed& feed)
{
    return (feed.pos >= feed.stream->Size() || feed.budgetHit) && feed.pub.bytes_in_buffer <= 2;
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo)
{
    auto* feed = reinterpret_cast<Feed*>(cinfo->src);
    std::size_t got = 0;
    if (feed->pos < feed->stream->Size() && !feed->budgetHit) {
        if (feed->budget == 0) {
            feed->budgetHit = true;
        } else {
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>({feed->fill, feed->stream->Size() - feed->pos, feed->budget}));
            feed->fill = std::min(feed->fill * 2, sizeof feed->buf);
            got = feed->stream->ReadAt(*feed->source, feed->pos, feed->buf, want);
            for (std::uint64_t k = 0; k < 2; ++k) {
                const std::uint64_t at = feed->patchAt + k;
                if (feed->patchAt != kNone && at >= feed->pos && at - feed->pos < got)
                    feed->buf[at - feed->pos] = feed->patch[k];
            }
            feed->pos += got;
            feed->fed += got;
            feed->budget -= std::min<std::uint64_t>(got, feed->budget);
        }
    }
    if (got == 0) {
        // The stream's end, the budget's or a read error: an end-of-image
        // marker, as a decoder meets it in a stream closed where it was cut.
        feed->buf[0] = 0xFF;
        feed->buf[1] = JPEG_EOI;
        got = 2;
    }
    feed->pub.next_input_byte = feed->buf;
    feed->pub.bytes_in_buffer = got;
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count)
{
    auto* feed = reinterpret_cast<Feed*>(cinfo->src);
    if (count <= 0)
        return;
    const auto n = static_cast<std::size_t>(count);
    if (n <= feed->pub.bytes_in_buffer) {
        feed->pub.next_input_byte += n;
        feed->pub.bytes_in_buffer -= n;
        return;
    }
    const std::uint64_t rest = n - feed->pub.bytes_in_buffer;
    feed->pub.bytes_in_buffer = 0;
    feed->pos = std::min(feed->pos + rest, feed->stream->Size());
}

std::unique_ptr<Feed> MakeFeed(ByteSource& source, const MendedJpeg& stream, std::uint64_t budget)
{
    std::unique_ptr<Feed> feed(new Feed);  // the buffer is left uninitialised
    feed->source = &source;
    feed->stream = &stream;
    feed->budget = budget;
    feed->pub.init_source = InitSource;
    feed->pub.fill_input_buffer = FillInput;
    feed->pub.skip_input_data = SkipInput;
    feed->pub.resync_to_restart = jpeg_resync_to_restart;
    feed->pub.term_source = TermSource;
    return feed;
}

struct Errors {
    jpeg_error_mgr pub{};
    std::jmp_buf jump;
    jpeg_progress_mgr progress{};
    Feed* feed = nullptr;
    bool warned = false;
    bool damaged = false;
    std::uint64_t damageRow = 0;
    int damageScan = 0;
    std::uint64_t checkedRow = 0;  // where the budget ran out
    int checkedScan = 0;
    bool tooManyScans = false;
    bool clipped = false;  // the picture cut short on purpose: data left over is no fault
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1);
}

// Warnings that mean pixels are lost: the coded data is corrupt or ends early.
bool IsDamage(int code)
{
    switch (code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_EXTRANEOUS_DATA:
        return true;
    default:
        return false;
    }
}

// The first full-size row of the row of blocks the decoder reads.
std::uint64_t InputRow(j_decompress_ptr d)
{
    return std::uint64_t(d->input_iMCU_row) * std::uint64_t(std::max(d->max_v_samp_factor, 1)) * DCTSIZE;
}

// Warnings are noted, never printed; those that the budget's end brings are
// not the stream's.
void NoteWarning(j_common_ptr cinfo, int level)
{
    if (level >= 0 || !cinfo->is_decompressor)
        return;
    auto* errors = reinterpret_cast<Errors*>(cinfo->err);
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (errors->clipped && cinfo->err->msg_code == JWRN_EXTRANEOUS_DATA)
        return;
    if (errors->feed->budgetHit) {
        if (errors->checkedScan == 0) {
            errors->checkedRow = InputRow(d);
            errors->checkedScan = std::max(d->input_scan_number, 1);
        }
        return;
    }
    ++cinfo->err->num_warnings;
    errors->warned = true;
    if (!errors->damaged && IsDamage(cinfo->err->msg_code)) {
        errors->damaged = true;
        errors->damageRow = InputRow(d);
        errors->damageScan = d->input_scan_number;
    }
}

void SilentOutput(j_common_ptr) {}

void WatchScans(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        reinterpret_cast<Errors*>(cinfo->err)->tooManyScans = true;
        ErrorExit(cinfo);
    }
}

void SetUp(jpeg_decompress_struct& cinfo, Errors& errors, Feed& feed)
{
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = ErrorExit;
    errors.pub.emit_message = NoteWarning;
    errors.pub.output_message = SilentOutput;
    errors.progress.progress_monitor = WatchScans;
    errors.feed = &feed;
}

enum class Outcome {
    Done,
    Refused,   // no picture: headers unread, a process it does not take
    TooLarge,  // more than the decoder may hold
    FailedAt,  // an error inside the stream, after its headers
};

// A picture too large to hold whole, decoded as one of fewer rows: its frame
// header's height changed on the way to the decoder.
struct Clip {
    std::uint64_t heightAt = 0;  // where the height lies in the mended stream
    std::uint32_t rows = 0;      // rows decoded
    std::uint32_t height = 0;    // the picture's own
};

// The clip that makes the stream's picture fit the decoder's memory, if any.
std::optional<Clip> ClipFor(ByteSource& source, const MendedJpeg& stream)
{
    const std::optional<std::uint64_t> at = stream.Where(stream.frame.at);
    std::uint8_t b[32];
    if (!at || stream.ReadAt(source, *at, b, sizeof b) != sizeof b)
        return std::nullopt;
    std::size_t i = 0;
    while (i < 8 && b[i] == 0xFF)
        ++i;
    // Marker, length, precision, height, width, components and their sampling.
    const std::uint32_t height = std::uint32_t(b[i + 4] << 8 | b[i + 5]);
    const std::uint32_t width = std::uint32_t(b[i + 6] << 8 | b[i + 7]);
    const unsigned components = std::min<unsigned>(b[i + 8], 4);
    if (i == 0 || i == 8 || height == 0 || width == 0 || components == 0)
        return std::nullopt;
    unsigned maxV = 1;
    for (unsigned c = 0; c < components; ++c)
        maxV = std::max<unsigned>(maxV, b[i + 10 + 3 * c] & 0x0F);
    const std::uint32_t mcu = 8 * std::min(maxV, 4u);
    // Two bytes a coefficient, each component at most whole size; a quarter
    // of what the decoder may hold, the rest for its other buffers.
    const std::uint64_t perRow = std::uint64_t(width) * components * 2;
    const std::uint64_t fits = std::uint64_t(DecoderMemory()) / 4 / perRow / mcu * mcu;
    const std::uint32_t rows = std::uint32_t(std::max<std::uint64_t>(fits, mcu));
    if (rows >= height)
        return std::nullopt;
    return Clip{*at + i + 4, rows, height};
}

// Blocks in the whole picture that the stream's first scan codes, when each
// takes a bit at least: the DC coefficients of a first progressive scan.
std::uint64_t FirstScanBlocks(const jpeg_decompress_struct& cinfo, std::uint32_t height)
{
    if (cinfo.Ss != 0 || cinfo.comps_in_scan < 1)
        return 0;
    auto up = [](std::uint64_t n, std::uint64_t d) { return (n + d - 1) / d; };
    const std::uint64_t width = cinfo.image_width;
    const std::uint64_t hMax = std::max(cinfo.max_h_samp_factor, 1), vMax = std::max(cinfo.max_v_samp_factor, 1);
    if (cinfo.comps_in_scan == 1) {
        const jpeg_component_info* c = cinfo.cur_comp_info[0];
        return up(up(width * std::uint64_t(c->h_samp_factor), hMax), DCTSIZE)
               * up(up(std::uint64_t(height) * std::uint64_t(c->v_samp_factor), vMax), DCTSIZE);
    }
    std::uint64_t perMcu = 0;
    for (int k = 0; k < cinfo.comps_in_scan; ++k)
        perMcu += std::uint64_t(cinfo.cur_comp_info[k]->h_samp_factor) * std::uint64_t(cinfo.cur_comp_info[k]->v_samp_factor);
    return up(width, DCTSIZE * hMax) * up(height, DCTSIZE * vMax) * perMcu;
}

// One decoding of the stream; *failedAt receives where an error struck.
Outcome DecodeOnce(ByteSource& source, const MendedJpeg& stream, std::uint64_t budget, Judgement& j,
                   std::uint64_t* failedAt, const Clip* clip = nullptr)
{
    std::unique_ptr<Feed> feed = MakeFeed(source, stream, budget);
    auto errors = std::make_unique<Errors>();
    jpeg_decompress_struct cinfo{};
    SetUp(cinfo, *errors, *feed);
    volatile bool headerRead = false;
    if (clip) {
        feed->patchAt = clip->heightAt;
        feed->patch[0] = JOCTET(clip->rows >> 8);
        feed->patch[1] = JOCTET(clip->rows & 0xFF);
        errors->clipped = true;
    }

    if (setjmp(errors->jump) != 0) {
        const int code = errors->pub.msg_code;
        *failedAt = feed->Consumed();
        jpeg_destroy_decompress(&cinfo);
        if (headerRead && !clip && (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE))
            return Outcome::TooLarge;
        if (!headerRead || errors->tooManyScans || code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)
            return Outcome::Refused;
        return Outcome::FailedAt;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &feed->pub;
    cinfo.progress = &errors->progress;
    cinfo.mem->max_memory_to_use = DecoderMemory();
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return Outcome::Refused;
    }
    headerRead = true;
    j.width = cinfo.image_width;
    j.height = clip ? clip->height : cinfo.image_height;
    const bool progressive = jpeg_has_multiple_scans(&cinfo);
    // Coded data too short for the picture's size: at most the rows it could hold.
    const std::uint64_t firstScanBlocks = clip ? FirstScanBlocks(cinfo, j.height) : 0;

    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * cinfo.output_components, 1);
    // Once the decoder has all the input it will get, nothing can fail any
    // more: the rows left are filled without reading, and a header that
    // claims a huge picture must not make that cost seconds.
    // Once damaged, rows of blocks that take no more input are blank: a
    // header claiming a huge picture must not make their filling cost seconds.
    const JDIMENSION rowsPerBlockRow = JDIMENSION(std::max(cinfo.max_v_samp_factor, 1) * std::max(cinfo.min_DCT_scaled_size, 1));
    std::uint64_t consumed = feed->Consumed();
    JDIMENSION since = 0;
    while (cinfo.output_scanline < cinfo.output_height && !jpeg_input_complete(&cinfo) && !Drained(*feed)) {
        jpeg_read_scanlines(&cinfo, row, 1);
        if (feed->Consumed() != consumed || !errors->damaged) {
            consumed = feed->Consumed();
            since = 0;
        } else if (++since > 2 * rowsPerBlockRow) {
            break;
        }
    }
    // All input handed over with rows left: the next row of blocks tells
    // whether their data came with it or the rows left are blank.
    for (JDIMENSION more = 2 * rowsPerBlockRow + 2; more > 0 && cinfo.output_scanline < cinfo.output_height && !jpeg_input_complete(&cinfo)
                                                    && !errors->damaged && !feed->budgetHit;
         --more)
        jpeg_read_scanlines(&cinfo, row, 1);
    if (cinfo.output_scanline < cinfo.output_height && !jpeg_input_complete(&cinfo) && !errors->damaged
        && !feed->budgetHit) {
        errors->damaged = true;
        errors->damageRow = InputRow(&cinfo);
        errors->damageScan = std::max(cinfo.input_scan_number, 1);
    }
    // Whatever follows the last row up to the end marker must pass too.
    if (cinfo.output_scanline == cinfo.output_height && !feed->budgetHit)
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);

    j.decodes = j.width > 0 && j.height > 0;
    j.warned = errors->warned;
    j.damaged = errors->damaged;
    j.partial = feed->budgetHit || clip;
    if (clip && errors->checkedScan == 0) {
        // Rows past the clip are judged as those past the budget.
        errors->checkedRow = clip->rows;
        errors->checkedScan = 1;
    }
    if (j.damaged) {
        // In a progressive picture, damage after the first scan leaves the
        // whole picture, less sharp.
        j.cleanRows = progressive && errors->damageScan > 1 ? j.height : std::min<std::uint64_t>(errors->damageRow, j.height);
    } else if (!j.partial || (stream.ownEnd && !stream.dataMended)) {
        j.cleanRows = j.height;
    } else if (progressive) {
        j.cleanRows = stream.firstScanEnd > 0 || errors->checkedScan > 1 ? j.height : std::min<std::uint64_t>(errors->checkedRow, j.height);
    } else {
        // Rows in proportion to the coded data left.
        const double share = double(stream.scanData) / double(std::max<std::uint64_t>(feed->fed, 1));
        j.cleanRows = std::min<std::uint64_t>(j.height, std::uint64_t(double(errors->checkedRow) * share));
    }
    if (firstScanBlocks > 0 && stream.scanData < firstScanBlocks / 8)
        j.cleanRows = std::min<std::uint64_t>(j.cleanRows, j.height * (stream.scanData * 8) / firstScanBlocks);
    return Outcome::Done;
}

// The most a stream could score, by its frame header and its size: coded
// data of the Huffman processes takes at least a bit for each block of 64
// pixels.
std::uint64_t Bound(const ParsedStream& s)
{
    const std::uint64_t area = std::uint64_t(s.frame.width) * (s.frame.height ? s.frame.height : 0xFFFF);
    const bool arithmetic = s.frame.marker >= 0xC9 && s.frame.marker != 0xCC;
    if (arithmetic)
        return area;
    const std::uint64_t bytes = s.stream.length > (kNone >> 10) ? kNone : s.stream.length * 512;
    return bytes >= area / 2 ? area : bytes;
}

struct Judged {
    ParsedStream parsed;
    MendedJpeg stream;
    Judgement judgement;
};

bool Better(const Judged& a, const Judged& b)
{
    const Judgement &x = a.judgement, &y = b.judgement;
    if (x.decodes != y.decodes)
        return x.decodes;
    if (x.Score() != y.Score())
        return x.Score() > y.Score();
    if (x.CleanArea() != y.CleanArea())
        return x.CleanArea() > y.CleanArea();
    if (x.damaged != y.damaged)
        return y.damaged;
    if (x.warned != y.warned)
        return y.warned;
    // The first picture of the input: of a burst or a stereo pair, the one
    // the camera meant first.
    if (a.parsed.frame.at != b.parsed.frame.at)
        return a.parsed.frame.at < b.parsed.frame.at;
    // The same picture behind foreign segments: the stream without them.
    const std::uint64_t aLead = a.parsed.frame.at - a.parsed.stream.offset;
    const std::uint64_t bLead = b.parsed.frame.at - b.parsed.stream.offset;
    if (aLead != bLead)
        return aLead < bLead;
    return a.parsed.stream.offset < b.parsed.stream.offset;
}

class Chooser {
public:
    Chooser(ByteSource& source)
        : m_source(source)
    {
        const std::uint64_t size = source.Size();
        m_budget = size > kNone / 8 ? kNone : (std::uint64_t(256) << 20) + size * 4;
    }

    void Offer(const ParsedStream& s)
    {
        if (!m_fallback || RanksAbove(s, *m_fallback))
            m_fallback = s;
        // Of the streams that end at the same place, the first and the last
        // start: they differ only by what lies before the later start.
        const std::uint64_t end = s.stream.offset + s.stream.length;
        auto [it, fresh] = m_byEnd.try_emplace(end, Ends{m_waiting.size(), kNone});
        if (!fresh) {
            if (it->second.last != kNone) {
                m_waiting[it->second.last] = s;
                return;
            }
            it->second.last = m_waiting.size();
        }
        m_waiting.push_back(s);
        if (m_waiting.size() >= kWaiting)
            Judge();
    }

    std::optional<Choice> Take()
    {
        Judge();
        if (m_best && m_best->judgement.decodes)
            return Choice{std::move(m_best->stream), m_best->judgement};
        if (!m_fallback)
            return std::nullopt;
        return Choice{MendJpeg(m_source, m_fallback->stream), Judgement{}};
    }

private:
    struct Ends {
        std::uint64_t first;
        std::uint64_t last;
    };

    // Whether nothing with this bound can beat the best.
    bool Settled(const ParsedStream& s, std::uint64_t bound) const
    {
        if (!m_best || !m_best->judgement.decodes)
            return false;
        const Judgement& b = m_best->judgement;
        if (b.Score() > bound)
            return true;
        return b.Score() == bound && b.CleanArea() == b.Area() && !b.warned && m_best->parsed.frame.at < s.frame.at;
    }

    void Judge()
    {
        std::vector<std::pair<std::uint64_t, std::size_t>> order;
        order.reserve(m_waiting.size());
        for (std::size_t i = 0; i < m_waiting.size(); ++i)
            order.emplace_back(Bound(m_waiting[i]), i);
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [bound, i] : order) {
            const ParsedStream& s = m_waiting[i];
            if (Settled(s, bound))
                break;
            if (m_spent >= m_budget)
                break;
            Judged judged{s, MendJpeg(m_source, s), Judgement{}};
            m_spent += kJudgeCost + (s.plain ? 0 : s.stream.length / 8);
            const std::uint64_t budget = std::min<std::uint64_t>(kDecodeBudget, m_budget - std::min(m_spent, m_budget));
            judged.judgement = JudgeJpeg(m_source, judged.stream, budget);
            if (s.plain && judged.stream.dataMended) {
                // The decoder stopped inside: cut it where the segments are known.
                judged.stream = MendJpeg(m_source, s.stream);
                judged.judgement = JudgeJpeg(m_source, judged.stream, budget);
            }
            m_spent += std::min<std::uint64_t>(judged.stream.Size(), budget);
            // The decoder's bytes bound it as the frame's do.
            const std::uint64_t cap = bound / std::max<std::uint64_t>(judged.judgement.width, 1);
            judged.judgement.cleanRows = std::min(judged.judgement.cleanRows, cap);
            if (!m_best || Better(judged, *m_best))
                m_best = std::move(judged);
        }
        m_waiting.clear();
        m_byEnd.clear();
    }

    ByteSource& m_source;
    std::vector<ParsedStream> m_waiting;
    std::unordered_map<std::uint64_t, Ends> m_byEnd;
    std::optional<Judged> m_best;
    std::optional<ParsedStream> m_fallback;
    std::uint64_t m_budget = 0;
    std::uint64_t m_spent = 0;
};

// Writes the rewritten picture straight to the output file.
struct Sink {
    jpeg_destination_mgr pub{};
    int fd = -1;
    bool failed = false;
    JOCTET buf[64 * 1024];
};

void InitSink(j_compress_ptr cinfo)
{
    auto* sink = reinterpret_cast<Sink*>(cinfo->dest);
    sink->pub.next_output_byte = sink->buf;
    sink->pub.free_in_buffer = sizeof sink->buf;
}

boolean EmptySink(j_compress_ptr cinfo)
{
    auto* sink = reinterpret_cast<Sink*>(cinfo->dest);
    if (!WriteAll(sink->fd, sink->buf, sizeof sink->buf)) {
        sink->failed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
    sink->pub.next_output_byte = sink->buf;
    sink->pub.free_in_buffer = sizeof sink->buf;
    return TRUE;
}

void TermSink(j_compress_ptr cinfo)
{
    auto* sink = reinterpret_cast<Sink*>(cinfo->dest);
    if (!WriteAll(sink->fd, sink->buf, sizeof sink->buf - sink->pub.free_in_buffer)) {
        sink->failed = true;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

}  // namespace

bool WriteAll(int fd, const std::uint8_t* data, std::size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

Judgement JudgeJpeg(ByteSource& source, MendedJpeg& stream, std::uint64_t decodeBudget)
{
    for (int attempt = 0;; ++attempt) {
        Judgement j;
        std::uint64_t failedAt = 0;
        Outcome outcome = DecodeOnce(source, stream, decodeBudget, j, &failedAt);
        if (outcome == Outcome::TooLarge) {
            // Its first rows decoded; the rest judged by its bytes.
            const std::optional<Clip> clip = ClipFor(source, stream);
            j = Judgement{};
            outcome = clip ? DecodeOnce(source, stream, decodeBudget, j, &failedAt, &*clip) : Outcome::Refused;
        }
        if (outcome == Outcome::Done)
            return j;
        if (outcome == Outcome::Refused || outcome == Outcome::TooLarge || attempt == 3)
            return Judgement{};
        // Cut where the decoder gave up and judge what is left.
        stream.CutBefore(failedAt > 0 ? failedAt - 1 : 0);
    }
}

std::optional<Choice> ChooseMainPicture(ByteSource& source)
{
    Chooser chooser(source);
    ScanJpegStreams(source, [&](const ParsedStream& s) { chooser.Offer(s); });
    return chooser.Take();
}

bool RewriteJpeg(ByteSource& source, const MendedJpeg& stream, int fd)
{
    std::unique_ptr<Feed> feed = MakeFeed(source, stream, kNone);
    auto errors = std::make_unique<Errors>();
    auto sink = std::make_unique<Sink>();
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    SetUp(in, *errors, *feed);
    out.err = &errors->pub;  // one jump for both
    volatile bool outCreated = false;

    if (setjmp(errors->jump) != 0) {
        if (outCreated)
            jpeg_destroy_compress(&out);
        jpeg_destroy_decompress(&in);
        return false;
    }
    jpeg_create_decompress(&in);
    in.src = &feed->pub;
    in.progress = &errors->progress;
    in.mem->max_memory_to_use = DecoderMemory();
    // The photo's own metadata and colour profile go along.
    jpeg_save_markers(&in, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&in, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&in, TRUE) != JPEG_HEADER_OK)
        ErrorExit(reinterpret_cast<j_common_ptr>(&in));
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);

    jpeg_create_compress(&out);
    outCreated = true;
    out.mem->max_memory_to_use = DecoderMemory();
    sink->fd = fd;
    sink->pub.init_destination = InitSink;
    sink->pub.empty_output_buffer = EmptySink;
    sink->pub.term_destination = TermSink;
    out.dest = &sink->pub;
    jpeg_copy_critical_parameters(&in, &out);
    out.optimize_coding = TRUE;
    jpeg_write_coefficients(&out, coefficients);
    for (jpeg_saved_marker_ptr m = in.marker_list; m; m = m->next)
        jpeg_write_marker(&out, m->marker, m->data, m->data_length);
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    return true;
}

}  // namespace imageparser
