// ZelmarImageParser <damaged-file> <output-file>
//
// Writes the picture of the damaged file, the embedded JPEG stream most of
// whose picture is there, mended, to the output file; ".jpg" is added to an
// output name that does not end in .jpg or .jpeg. Both arguments are paths,
// taken as they are: none is ever read as an option, whatever it starts with.
#include "tools/imageparser/image_recovery.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: ZelmarImageParser <damaged-file> <output-file>\n", stderr);
        return 2;
    }

    std::string detail;
    switch (imageparser::RecoverMainPicture(argv[1], argv[2], &detail)) {
    case imageparser::RecoverStatus::Written:
        return 0;
    case imageparser::RecoverStatus::NothingFound:
        std::fprintf(stderr, "ZelmarImageParser: %s\n", detail.c_str());
        return 1;
    case imageparser::RecoverStatus::InputUnreadable:
        std::fprintf(stderr, "ZelmarImageParser: %s\n", detail.c_str());
        return 3;
    case imageparser::RecoverStatus::OutputIsInput:
        std::fprintf(stderr, "ZelmarImageParser: %s\n", detail.c_str());
        return 4;
    case imageparser::RecoverStatus::OutputFailed:
        std::fprintf(stderr, "ZelmarImageParser: %s\n", detail.c_str());
        return 5;
    }
    return 5;
}
