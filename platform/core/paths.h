// Path separator of the file system. The system's code splits and joins
// paths with this constant only; a backslash is an ordinary name character.
#pragma once

inline constexpr wchar_t PATH_SEP = L'/';
