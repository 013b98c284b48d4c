// Asks a standard decoder (libjpeg) how much of each stream's picture is
// really there, chooses the picture to hand back, and writes a damaged one
// anew so that decoders show it without complaint.
#pragma once

#include "tools/imageparser/jpeg_scanner.h"

#include <cstdint>
#include <optional>

namespace imageparser {

// What decoding a mended stream shows.
struct Judgement {
    bool decodes = false;  // the decoder made a picture of it
    bool warned = false;   // ... and had something to warn about
    bool damaged = false;  // ... corrupt data among it
    bool partial = false;  // only its start was decoded, for time; the rest is judged by its bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t cleanRows = 0;  // rows from the top free of corruption

    std::uint64_t Area() const { return std::uint64_t(width) * height; }
    std::uint64_t CleanArea() const { return std::uint64_t(width) * cleanRows; }
    // How much of the picture is there: all of it once most of its rows
    // are, so that a main picture with most of its rows beats any smaller
    // one; else the area free of corruption, so that a clean picture beats a
    // larger one that decodes into damage.
    std::uint64_t Score() const { return cleanRows * 2 >= height && decodes ? Area() : CleanArea(); }
};

// Decodes the stream at an eighth of its size, to its end, the coded data up
// to decodeBudget bytes; past that the bytes tell how much is there. Where
// the decoder stops with an error, the stream is cut before that segment
// and judged again. Memory stays bounded whatever the headers claim: a
// picture too large to decode does not count as decoding.
Judgement JudgeJpeg(ByteSource& source, MendedJpeg& stream, std::uint64_t decodeBudget = std::uint64_t(1) << 20);

struct Choice {
    MendedJpeg stream;
    Judgement judgement;
};

// The picture to hand back: of all the streams, the one with the highest
// Score, then the larger clean area, then one the decoder had no warning
// about, then the first picture of the input, then the stream with the
// fewest bytes before its frame header. Streams are decoded in the order of
// the most they could score, until none left could beat the best; work stays
// linear in the size of the source. When no stream decodes, the best by its
// bytes alone (RanksAbove) as it is.
std::optional<Choice> ChooseMainPicture(ByteSource& source);

// Writes the picture anew from the decoder's coefficients to fd, damaged
// parts left blank: a stream that decoders show without a warning. False
// when the decoder gives up or the picture is too large for the memory set
// aside; nothing is then to be trusted of what fd received.
bool RewriteJpeg(ByteSource& source, const MendedJpeg& stream, int fd);

// Writes all of data to fd, through interrupted calls; false on a failed or
// short write (a full disk).
bool WriteAll(int fd, const std::uint8_t* data, std::size_t len);

}  // namespace imageparser
