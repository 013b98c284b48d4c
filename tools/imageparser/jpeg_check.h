// Asks a standard decoder (libjpeg) whether it can show a stream, and which
// of several candidates to hand back.
#pragma once

#include "tools/imageparser/jpeg_scanner.h"

#include <cstdint>
#include <optional>

namespace imageparser {

struct DecodeVerdict {
    bool decodes = false;  // the decoder made a picture, warnings allowed
    bool clean = false;    // ... and had nothing to warn about
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Reads the headers and decodes at an eighth of the size, the coded data up
// to decodeBudget bytes; a stream longer than that is judged by its start.
// Memory and time stay bounded whatever the headers claim: a picture too
// large to check counts as decodable when its headers were read.
DecodeVerdict CheckDecodes(ByteSource& source, const JpegStream& stream,
                           std::uint64_t decodeBudget = std::uint64_t(1) << 20);

// The stream to hand back: of the best few candidates by their bytes, one
// that decodes over one that does not, a complete one over a cut one, then
// the largest picture in pixels, then one the decoder had no warning about,
// then the one with the fewest bytes before its frame header.
std::optional<JpegStream> PickViewableJpeg(ByteSource& source);

}  // namespace imageparser
