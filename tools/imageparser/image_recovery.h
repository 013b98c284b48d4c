// Recovers the largest embedded JPEG stream of a damaged file into a file of
// its own.
#pragma once

#include "tools/imageparser/jpeg_scanner.h"

#include <string>

namespace imageparser {

enum class RecoverStatus {
    Written,          // the output holds the recovered stream
    NothingFound,     // no plausible stream: nothing written
    InputUnreadable,  // missing, not a plain file, or cannot be opened
    OutputIsInput,    // the output path names the input itself: refused
    OutputFailed,     // the output could not be written: nothing left behind
};

// Reads the input read-only and, when a stream is found, writes it to a
// temporary file beside the output that is renamed onto the output once
// complete. Paths are taken as they are. detail receives a short reason on
// failure.
RecoverStatus RecoverLargestJpeg(const std::string& inputPath, const std::string& outputPath,
                                 std::string* detail = nullptr);

} // namespace imageparser
