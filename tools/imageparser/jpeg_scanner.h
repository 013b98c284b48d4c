// Finds JPEG streams embedded in arbitrary bytes: camera raw files carry their
// previews this way, and a damaged photo often still holds an intact stream
// behind or inside foreign bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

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
    EndOfImage, // its own end-of-image marker
    EndOfInput, // the input (or a segment's stated length) ran out
    Broken,     // something that is no marker where a marker belongs
};

struct ParsedStream {
    JpegStream stream;
    StreamEnd end = StreamEnd::Broken;
    bool hasFrame = false;    // a start-of-frame segment
    bool hasScanData = false; // a start-of-scan followed by coded data

    // Worth writing out: a decoder can make a picture of it.
    bool Plausible() const { return hasFrame && hasScanData; }
};

// Walks the segments of the stream whose start-of-image marker lies at offset.
ParsedStream ParseJpegAt(ByteSource& source, std::uint64_t offset);

// The largest plausible stream of the source, or nothing. Runs in time linear
// in the size of the source, whatever the bytes.
std::optional<JpegStream> FindLargestJpeg(ByteSource& source);

} // namespace imageparser
