// Finds JPEG streams embedded in arbitrary bytes: camera raw files carry their
// previews this way, and a damaged photo often still holds an intact stream
// behind or inside foreign bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace imageparser {

// Random-access bytes to scan. Size() may shrink when a read fails part-way:
// whatever cannot be read counts as the end of the input.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads up to len bytes at pos; fewer only at the end or on a read error.
    virtual std::size_t ReadAt(std::uint64_t pos, std::uint8_t* buf, std::size_t len) = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, std::size_t size);
    std::uint64_t Size() const override { return m_size; }
    std::size_t ReadAt(std::uint64_t pos, std::uint8_t* buf, std::size_t len) override;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// One stream as it is to be written out: the bytes [offset, offset+length) of
// the input, followed by an end-of-image marker when the stream lacked its own.
struct JpegStream {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool appendEoi = false;

    std::uint64_t OutputSize() const { return length + (appendEoi ? 2 : 0); }
    bool operator==(const JpegStream&) const = default;
};

enum class StreamEnd {
    EndOfImage,  // its own end-of-image marker
    EndOfInput,  // the input (or a segment's stated length) ran out
    Broken,      // something that is no marker where a marker belongs
};

// The first frame header of a stream: its marker and the picture's size.
struct FrameInfo {
    int marker = 0;  // 0xC0..0xCF; 0 when the stream has none
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t at = 0;  // where its marker lies in the input

    std::uint64_t Pixels() const { return std::uint64_t(width) * height; }
    // Lossless and hierarchical processes, which common decoders refuse.
    bool CommonlyRefused() const;
    bool operator==(const FrameInfo&) const = default;
};

struct ParsedStream {
    JpegStream stream;
    StreamEnd end = StreamEnd::Broken;
    bool hasFrame = false;     // a start-of-frame segment
    bool hasScanData = false;  // a start-of-scan followed by coded data
    bool plain = false;        // walked through with nothing to mend
    FrameInfo frame;

    // Worth writing out: a decoder can make a picture of it.
    bool Plausible() const { return hasFrame && hasScanData; }
};

// A stream as it is written out, mended: pieces of the input and a few bytes
// of our own (restart markers, a frame height, the end marker).
class MendedJpeg {
public:
    struct Piece {
        std::uint64_t at = 0;    // where it lies in the mended stream
        std::uint64_t from = 0;  // where it comes from in the input, unless own
        std::uint64_t length = 0;
        bool own = false;
        std::uint8_t bytes[2] = {0, 0};  // an own piece's bytes
    };

    std::uint64_t Size() const { return m_size; }
    const std::vector<Piece>& Pieces() const { return m_pieces; }
    // Reads like ByteSource::ReadAt, from the mended stream.
    std::size_t ReadAt(ByteSource& source, std::uint64_t pos, std::uint8_t* buf, std::size_t len) const;
    // Ends the stream before the segment that holds pos, with an end marker.
    void CutBefore(std::uint64_t pos);
    // The stream is the input's own bytes, [offset, offset + length) plus an
    // end marker when it lacked its own.
    bool Verbatim() const;
    // Where the input's byte at inputPos lies in the mended stream, if it is there.
    std::optional<std::uint64_t> Where(std::uint64_t inputPos) const;

    void Copy(std::uint64_t from, std::uint64_t length);
    void Own(std::uint8_t a, std::uint8_t b);
    void Insert(std::size_t index, const std::vector<std::uint8_t>& pairs);  // own pieces
    void Truncate(std::size_t pieces);
    void TruncateBytes(std::uint64_t size);
    void MarkSegment() { m_segments.push_back(m_size); }
    void SetOwn(std::size_t index, std::uint8_t a, std::uint8_t b);

    JpegStream source;                   // what the scanner found
    FrameInfo frame;                     // the frame the mended stream carries
    bool ownEnd = false;                 // it reached its own end marker
    bool dataMended = false;             // coded data was dropped or restart markers put in
    bool progressive = false;            // a process that needs more than one scan
    std::uint64_t scanData = 0;          // bytes of coded data
    std::uint64_t firstScanEnd = 0;      // where the first scan's data ended, or 0 when cut inside it
    std::uint64_t lastWholeScanEnd = 0;  // ... and the last scan's whose data ended at a marker

private:
    void Recount(std::size_t from);
    std::vector<Piece> m_pieces;
    std::vector<std::uint64_t> m_segments;  // where marker segments begin
    std::uint64_t m_size = 0;
};

// Rewrites the stream as decoders best take it: junk between segments and an
// application or comment segment of a wrong length left out; inside coded
// data, a stray marker or an erased stretch dropped and the restart markers
// it took put back, or the stream ended there when it has no restart
// markers; the height of a DNL segment written into its frame header; the
// stream ended before a marker decoders refuse.
MendedJpeg MendJpeg(ByteSource& source, const JpegStream& stream);
// The same, without a second walk for a stream the scanner found plain.
MendedJpeg MendJpeg(ByteSource& source, const ParsedStream& parsed);

// Walks the segments of the stream whose start-of-image marker lies at offset.
ParsedStream ParseJpegAt(ByteSource& source, std::uint64_t offset);

// Orders candidates by what their bytes alone tell: a process that decoders
// take, then a stream with its own end, then the larger picture, then the
// longer stream, then the earlier one.
bool RanksAbove(const ParsedStream& a, const ParsedStream& b);

// Offers every plausible stream of the source in the order of their starts.
// Time stays linear in the size of the source, whatever the bytes.
void ScanJpegStreams(ByteSource& source, const std::function<void(const ParsedStream&)>& offer);

// The plausible streams of the source, best first by RanksAbove, at most
// `keep` of them; of those that end at the same place, only the first and
// the last start.
std::vector<ParsedStream> FindJpegCandidates(ByteSource& source, std::size_t keep);

// The best of FindJpegCandidates by their bytes alone, or nothing.
std::optional<JpegStream> FindTopRankedJpeg(ByteSource& source);

}  // namespace imageparser
