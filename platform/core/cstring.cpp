/*
 * CString is built on a QString, m_s. This file converts it to and from wide text and to and from
 * the 8-bit file-name form, and also provides search, trim, replace, comparison, printf-style
 * formatting, a registered string table and a hash. In the 8-bit form, each byte that is not valid
 * UTF-8 is carried as a lone surrogate in U+DC80..U+DCFF. FromWide and ToWide keep lone surrogates
 * intact, so such a byte survives every conversion. GetString builds the wide form on demand and
 * keeps it in m_wide, and the in-place editors here call Touch after changing m_s.
 */
#include "platform/core/cstring.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <ostream>
#include <vector>

namespace {

// Wide text to UTF-16 in one pass: a code unit per character below U+10000
// (lone surrogates, the carried bytes of a name, included) and a pair above.
// Anything past U+10FFFF goes the general way.
QString FromWide(const wchar_t* text, size_t length)
{
    // The first pass counts code units so that the second can write into a string allocated once.
    // For example, L"a" followed by U+1F600 has length 2 and needs 3 units.
    size_t units = length;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<std::make_unsigned_t<wchar_t>>(text[i]);
        if (c > 0x10FFFF)
            return QString::fromWCharArray(text, qsizetype(length));
        units += c > 0xFFFF;
    }
    QString out(qsizetype(units), Qt::Uninitialized);
    auto* o = reinterpret_cast<char16_t*>(out.data());
    for (size_t i = 0; i < length; ++i) {
        const auto c = char32_t(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
        if (c > 0xFFFF) {
            *o++ = QChar::highSurrogate(c);
            *o++ = QChar::lowSurrogate(c);
        } else {
            *o++ = char16_t(c);
        }
    }
    return out;
}

}  // namespace

CString::CString(const wchar_t* text)
{
    if (text)
        m_s = FromWide(text, std::wcslen(text));
}

CString::CString(const wchar_t* text, int length)
{
    if (text && length > 0)
        m_s = FromWide(text, size_t(length));
}

// A repeat of zero or less leaves the string empty.
CString::CString(wchar_t ch, int repeat)
{
    for (int i = 0; i < repeat; ++i)
        m_s += QString::fromWCharArray(&ch, 1);
}

CString::CString(const std::wstring& s)
    : m_s(QString::fromStdWString(s)) {}

// File names are bytes. Bytes that are not UTF-8 travel as the lone
// surrogates U+DC80..U+DCFF and are given back on the way out, so a name
// holding U+FFFD stays apart from one holding an invalid byte.
std::string CString::ToLocal8Bit() const
{
    // Room for the worst case, three bytes a code unit, then cut to size:
    // one allocation, no growth.
    const qsizetype n = m_s.size();
    const auto* s = reinterpret_cast<const char16_t*>(m_s.constData());
    std::string out(size_t(n) * 3, '\0');
    char* o = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i];
        // ASCII passes through as one byte.
        if (c < 0x80) {
            *o++ = char(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), s[i + 1]);
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            *o++ = char(c - 0xDC00);
            continue;
        } else if (QChar::isSurrogate(c)) {
            // Even this replacement needs only EF BF BD, three bytes, which stays within the three
            // bytes reserved per unit.
            c = 0xFFFD;  // no byte stands behind it
        }
        if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else {
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        }
    }
    // An example: U+00E9 gives C3 A9, so the string "é" gives 2 of the 3 reserved bytes.
    out.resize(size_t(o - out.data()));
    return out;
}

CString CString::FromLocal8Bit(const std::string& s)
{
    QString out;
    out.reserve(qsizetype(s.size()));
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        // Bytes below 0x80 are handled here, so only bytes 0x80..0xFF are ever carried, and they
        // map onto exactly U+DC80..U+DCFF.
        const unsigned char lead = b[i];
        if (lead < 0x80) {
            out += QChar(char16_t(lead));
            ++i;
            continue;
        }
        // Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
        size_t len = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            len = 2;
            c = lead & 0x1F;
            min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            len = 3;
            c = lead & 0x0F;
            min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            len = 4;
            c = lead & 0x07;
            min = 0x10000;
        }
        // Lead bytes 0x80..0xC1 and 0xF5..0xFF leave len at 0 and are carried at once.
        bool valid = len > 0 && i + len <= n;
        for (size_t k = 1; valid && k < len; ++k) {
            if ((b[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (b[i + k] & 0x3F);
        }
        // Three byte sequences are rejected here. E0 80 80 decodes to 0, which is below 0x800. ED
        // A0 80 decodes to a surrogate, D800. F4 90 80 80 decodes to 0x110000, which is past
        // U+10FFFF.
        if (valid && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        if (!valid) {
            // Only the lead byte is carried, and decoding resumes at the next byte. E9 followed by
            // 41 gives U+DCE9 and then 'A'.
            out += QChar(char16_t(0xDC00 + lead));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
        i += len;
    }
    return CString(out);
}

std::wstring CString::ToWide() const
{
    // QString's own conversion turns a lone surrogate into U+FFFD; a carried
    // byte must survive the trip through wide text.
    std::wstring wide;
    wide.reserve(size_t(m_s.size()));
    const qsizetype n = m_s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = m_s.at(i).unicode();
        // A valid pair becomes one wide character. A lone surrogate keeps its own value, so
        // FromWide gives it back unchanged.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(m_s.at(i + 1).unicode())) {
            wide += wchar_t(QChar::surrogateToUcs4(c, m_s.at(i + 1).unicode()));
            ++i;
        } else {
            wide += wchar_t(c);
        }
    }
    return wide;
}

const wchar_t* CString::GetString() const
{
    // The local copy keeps the shared string alive while it is built and stored. The returned
    // pointer lives as long as the string that m_wide holds.
    auto wide = m_wide;
    if (!wide) {
        wide = std::make_shared<const std::wstring>(ToWide());
        m_wide = wide;
    }
    return wide->c_str();
}

int CString::Find(wchar_t ch, int start) const
{
    return Find(CString(ch), start);
}

int CString::Find(const CString& sub, int start) const
{
    // start may equal the length. A start outside 0..length returns -1 without searching.
    if (start < 0 || start > GetLength())
        return -1;
    return int(m_s.indexOf(sub.m_s, start, Qt::CaseSensitive));
}

int CString::ReverseFind(wchar_t ch) const
{
    return int(m_s.lastIndexOf(QString::fromWCharArray(&ch, 1)));
}

static bool IsSpace(QChar c)
{
    // Whitespace follows the C library's classification under the current locale, one UTF-16 unit
    // at a time.
    return std::iswspace(wint_t(c.unicode())) != 0;
}

CString& CString::TrimLeft()
{
    qsizetype i = 0;
    while (i < m_s.size() && IsSpace(m_s.at(i)))
        ++i;
    if (i > 0) {
        m_s.remove(0, i);
        Touch();
    }
    return *this;
}

CString& CString::TrimRight()
{
    qsizetype n = m_s.size();
    while (n > 0 && IsSpace(m_s.at(n - 1)))
        --n;
    if (n < m_s.size()) {
        m_s.truncate(n);
        Touch();
    }
    return *this;
}

CString& CString::Trim()
{
    TrimRight();
    return TrimLeft();
}

int CString::Replace(const CString& from, const CString& to)
{
    // An empty `from` changes nothing and returns 0.
    if (from.IsEmpty())
        return 0;
    int count = int(m_s.count(from.m_s, Qt::CaseSensitive));
    if (count) {
        m_s.replace(from.m_s, to.m_s, Qt::CaseSensitive);
        Touch();
    }
    return count;
}

int CString::Compare(const CString& other) const
{
    // QString compares UTF-16 code units.
    int r = m_s.compare(other.m_s, Qt::CaseSensitive);
    // Ordering by code unit places characters above U+FFFF before U+E000..U+FFFF. U+1F600 starts
    // with D83D, so it sorts before U+FF01.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void CString::FormatImpl(const wchar_t* format, ...)
{
    // The framework's %s in a wide format is a wide text; glibc wants %ls.
    std::wstring fmt;
    for (const wchar_t* p = format; *p; ++p) {
        fmt += *p;
        if (*p != L'%')
            continue;
        ++p;
        if (!*p)
            break;
        if (*p == L'%') {
            fmt += *p;
            continue;
        }
        // Flags, width and precision are copied as they are. Then 'l' is inserted before s or c,
        // so L"%-5s" becomes L"%-5ls". A format that already says %ls stops at 'l', which is
        // copied, and its 's' is then copied as plain text.
        while (*p && std::wcschr(L"-+ #0123456789.", *p))
            fmt += *p++;
        if (*p == L's' || *p == L'c')
            fmt += L'l';
        if (*p)
            fmt += *p;
        else
            break;
    }
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list args;
        // va_start is repeated on each try, because a va_list is used up by vswprintf.
        va_start(args, format);
        int n = std::vswprintf(buffer.data(), buffer.size(), fmt.c_str(), args);
        va_end(args);
        // vswprintf returns a negative value when the buffer is too small, not the length it
        // needs. A bad format also returns a negative value, so it drives the growth too.
        if (n >= 0 && size_t(n) < buffer.size()) {
            m_s = QString::fromWCharArray(buffer.data(), n);
            Touch();
            return;
        }
        // The buffer grows 256, 1024 and so on up to 2^26 wide characters. The next size, 2^28,
        // passes the cap, and the string is then emptied.
        buffer.resize(buffer.size() * 4);
        if (buffer.size() > (1u << 26)) {
            Empty();
            return;
        }
    }
}

// This is googletest's printing hook: test output shows a CString in quotes.
void PrintTo(const CString& s, std::ostream* os)
{
    *os << '"' << s.ToUtf8() << '"';
}

namespace {
std::map<UINT, CString>& StringTable()
{
    // A function-local static is built on first use, so AfxRegisterString works even when it is
    // called from other static initialisers.
    static std::map<UINT, CString> table;
    return table;
}
}  // namespace

void AfxRegisterString(UINT nID, const wchar_t* text)
{
    // Registering an ID again replaces the earlier text.
    StringTable()[nID] = CString(text);
}

BOOL CString::LoadString(UINT nID)
{
    auto it = StringTable().find(nID);
    if (it == StringTable().end()) {
        // An unknown ID empties the string as well as returning FALSE.
        Empty();
        return FALSE;
    }
    *this = it->second;
    return TRUE;
}

size_t std::hash<CString>::operator()(const CString& s) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.q().constData());
    // The hash covers the raw UTF-16 bytes, and their count is mixed in at the start. "abc" is 6
    // bytes: no full word, then one tail word.
    size_t n = size_t(s.q().size()) * sizeof(char16_t);
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    auto mix = [&h](uint64_t w) {
        h ^= w;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        mix(w);
    }
    if (n) {
        uint64_t w = 0;
        for (size_t i = 0; i < n; ++i)
            w |= uint64_t(p[i]) << (8 * i);
        mix(w);
    }
    // The bucket is the hash modulo a prime: every bit has to count.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return size_t(h);
}
