// Recovers the picture of a damaged file, as a JPEG file of its own: of the
// JPEG streams embedded in it, the one most of whose picture is there,
// mended where decoders would stumble.
#pragma once

#include "tools/imageparser/jpeg_scanner.h"

#include <string>
#include <sys/types.h>

namespace imageparser {

enum class RecoverStatus {
    Written,          // the output holds the recovered stream
    NothingFound,     // no plausible stream: nothing written
    InputUnreadable,  // missing, not a plain file, cannot be opened, or reads kept failing
    OutputIsInput,    // the output path names the input itself: refused
    OutputFailed,     // the output could not be written: nothing left behind
};

// Reads like pread(2). The input is read through one of these, so that tests
// can stand in a medium that fails from some offset on.
using ReadFunction = ssize_t (*)(int fd, void* buf, size_t count, off_t offset);

// The name the picture is written under: the given one when it ends in .jpg
// or .jpeg (in any case), else the given one with .jpg added, so that the
// picture opens from a file manager.
std::string PictureName(const std::string& outputPath);

// Reads the input read-only and, when a stream is found, writes the picture
// ChooseMainPicture chooses (anew where it is damaged) to a temporary file
// beside the output that is renamed onto PictureName(outputPath) once
// complete. A read error ends the input where it occurs. Paths are taken as
// they are. detail receives a short reason on failure.
RecoverStatus RecoverMainPicture(const std::string& inputPath, const std::string& outputPath,
                                 std::string* detail = nullptr, ReadFunction read = nullptr);

}  // namespace imageparser
