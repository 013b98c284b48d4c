// Basic Windows types and macros that the system's code is written against.
#pragma once

#include <cstdint>
#include <cwchar>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using COLORREF = DWORD;
using LPCTSTR = const wchar_t*;
using LPVOID = void*;
using LPBYTE = BYTE*;
using HRESULT = LONG;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Red goes in the low byte, green in the next, blue in the third. Each argument is first cut to
// its low 8 bits, so RGB(256, 1, 2) gives 0x020100.
constexpr COLORREF RGB(int r, int g, int b)
{
    return COLORREF(BYTE(r)) | (COLORREF(BYTE(g)) << 8) | (COLORREF(BYTE(b)) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

constexpr WORD LOWORD(DWORD_PTR v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD_PTR v) { return WORD((v >> 16) & 0xFFFF); }
// Only the low 16 bits of each part survive, so MAKELPARAM(-1, 2) is 0x0002FFFF. LOWORD and HIWORD
// take the two halves back out.
constexpr LPARAM MAKELPARAM(int lo, int hi) { return LPARAM(DWORD(WORD(lo)) | (DWORD(WORD(hi)) << 16)); }
constexpr WPARAM MAKEWPARAM(int lo, int hi) { return WPARAM(DWORD(WORD(lo)) | (DWORD(WORD(hi)) << 16)); }

constexpr HRESULT S_OK = 0;
constexpr DWORD INFINITE = 0xFFFFFFFF;

struct CPoint {
    LONG x = 0;
    LONG y = 0;
    CPoint() = default;
    CPoint(int px, int py)
        : x(px)
        , y(py) {}
    bool operator==(const CPoint&) const = default;
};

struct CSize {
    LONG cx = 0;
    LONG cy = 0;
    CSize() = default;
    CSize(int w, int h)
        : cx(w)
        , cy(h) {}
    bool operator==(const CSize&) const = default;
};

struct CRect {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    CRect() = default;
    CRect(int l, int t, int r, int b)
        : left(l)
        , top(t)
        , right(r)
        , bottom(b) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    // A rectangle whose width or height is zero or negative counts as empty, so an inverted
    // rectangle is empty too.
    bool IsRectEmpty() const { return Width() <= 0 || Height() <= 0; }
    // Left and top edges are inside, right and bottom outside: CRect(0, 0, 10, 10) holds (9, 9)
    // but not (10, 0).
    bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    // All four edges move together, so width and height stay the same.
    void OffsetRect(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    bool operator==(const CRect&) const = default;
};
