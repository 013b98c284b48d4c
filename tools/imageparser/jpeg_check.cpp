#include "tools/imageparser/jpeg_check.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace imageparser {

namespace {

// Beyond these a stream is refused, as careful decoders refuse it: a few
// hundred scans already take seconds to decode.
constexpr int kMaxScans = 500;
constexpr long kMaxDecoderMemory = 256L << 20;
// Larger pictures are judged by their headers: even at an eighth of the size
// their decoding would take seconds.
constexpr std::uint64_t kMaxCheckedPixels = std::uint64_t(1) << 28;

// How many of the best candidates by their bytes get decoded.
constexpr std::size_t kCandidatesChecked = 8;

struct Feed {
    jpeg_source_mgr pub{};
    ByteSource* source = nullptr;
    std::uint64_t pos = 0;
    std::uint64_t end = 0;
    std::uint64_t budget = 0;  // bytes still to hand to the decoder
    JOCTET buf[64 * 1024];
};

// All bytes handed over but the end marker, which a stalled decoder leaves.
bool Drained(const Feed& feed)
{
    return (feed.pos >= feed.end || feed.budget == 0) && feed.pub.bytes_in_buffer <= 2;
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo)
{
    auto* feed = reinterpret_cast<Feed*>(cinfo->src);
    std::size_t got = 0;
    if (feed->pos < feed->end && feed->budget > 0) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>({sizeof feed->buf, feed->end - feed->pos, feed->budget}));
        got = feed->source->ReadAt(feed->pos, feed->buf, want);
        feed->pos += got;
        feed->budget -= got;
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
    feed->pos = feed->pos + rest > feed->end ? feed->end : feed->pos + rest;
}

struct Errors {
    jpeg_error_mgr pub{};
    std::jmp_buf jump;
    jpeg_progress_mgr progress{};
    bool headerRead = false;
    bool tooManyScans = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1);
}

// Warnings are counted, never printed.
void CountWarning(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ++cinfo->err->num_warnings;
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

bool TooLargeToCheck(int code)
{
    return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
}

struct Judged {
    ParsedStream parsed;
    DecodeVerdict verdict;
};

bool Better(const Judged& a, const Judged& b)
{
    if (a.verdict.decodes != b.verdict.decodes)
        return a.verdict.decodes;
    // Then a process that decoders refuse and a cut stream go behind, and
    // the decoder's own reading of the size settles the pixels.
    const bool aWhole = a.parsed.end == StreamEnd::EndOfImage, bWhole = b.parsed.end == StreamEnd::EndOfImage;
    if (a.parsed.frame.CommonlyRefused() != b.parsed.frame.CommonlyRefused())
        return b.parsed.frame.CommonlyRefused();
    if (aWhole != bWhole)
        return aWhole;
    const std::uint64_t aPixels = std::uint64_t(a.verdict.width) * a.verdict.height;
    const std::uint64_t bPixels = std::uint64_t(b.verdict.width) * b.verdict.height;
    if (aPixels != bPixels)
        return aPixels > bPixels;
    // The same picture behind stray bytes or foreign segments: the stream
    // without them.
    if (a.verdict.clean != b.verdict.clean)
        return a.verdict.clean;
    const std::uint64_t aLead = a.parsed.frame.at - a.parsed.stream.offset;
    const std::uint64_t bLead = b.parsed.frame.at - b.parsed.stream.offset;
    if (aLead != bLead)
        return aLead < bLead;
    return RanksAbove(a.parsed, b.parsed);
}

}  // namespace

DecodeVerdict CheckDecodes(ByteSource& source, const JpegStream& stream, std::uint64_t decodeBudget)
{
    std::unique_ptr<Feed> feed(new Feed);  // the buffer is left uninitialised
    feed->source = &source;
    feed->pos = stream.offset;
    feed->end = stream.offset + stream.length;
    feed->budget = decodeBudget;
    feed->pub.init_source = InitSource;
    feed->pub.fill_input_buffer = FillInput;
    feed->pub.skip_input_data = SkipInput;
    feed->pub.resync_to_restart = jpeg_resync_to_restart;
    feed->pub.term_source = TermSource;

    auto errors = std::make_unique<Errors>();
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = ErrorExit;
    errors->pub.emit_message = CountWarning;
    errors->pub.output_message = SilentOutput;
    errors->progress.progress_monitor = WatchScans;

    DecodeVerdict verdict;
    if (setjmp(errors->jump) != 0) {
        const int code = errors->pub.msg_code;
        verdict.decodes = errors->headerRead && !errors->tooManyScans && TooLargeToCheck(code);
        verdict.width = errors->width;
        verdict.height = errors->height;
        jpeg_destroy_decompress(&cinfo);
        return verdict;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &feed->pub;
    cinfo.progress = &errors->progress;
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return verdict;
    }
    errors->headerRead = true;
    errors->width = cinfo.image_width;
    errors->height = cinfo.image_height;
    if (std::uint64_t(cinfo.image_width) * cinfo.image_height > kMaxCheckedPixels) {
        jpeg_destroy_decompress(&cinfo);
        verdict.decodes = true;
        verdict.width = errors->width;
        verdict.height = errors->height;
        return verdict;
    }

    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                cinfo.output_width * cinfo.output_components, 1);
    // Once the decoder has all the input it will get and waits at the end
    // marker, nothing can fail any more: the rows left are filled without
    // reading, and a header that claims a huge picture must not make that
    // cost seconds.
    while (cinfo.output_scanline < cinfo.output_height && !jpeg_input_complete(&cinfo) && !Drained(*feed))
        jpeg_read_scanlines(&cinfo, row, 1);
    jpeg_destroy_decompress(&cinfo);

    verdict.decodes = true;
    verdict.clean = errors->pub.num_warnings == 0;
    verdict.width = errors->width;
    verdict.height = errors->height;
    return verdict;
}

std::optional<JpegStream> PickViewableJpeg(ByteSource& source)
{
    const std::vector<ParsedStream> candidates = FindJpegCandidates(source, kCandidatesChecked);
    std::optional<Judged> best;
    for (const ParsedStream& c : candidates) {
        Judged judged{c, CheckDecodes(source, c.stream)};
        if (!judged.verdict.decodes && judged.verdict.width == 0) {
            // Unread headers: the scanner's reading of the frame stands.
            judged.verdict.width = c.frame.width;
            judged.verdict.height = c.frame.height;
        }
        if (!best || Better(judged, *best))
            best = judged;
    }
    if (!best)
        return std::nullopt;
    return best->parsed.stream;
}

}  // namespace imageparser
