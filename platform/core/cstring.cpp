#include "platform/core/cstring.h"

#include <QFile>
#include <cstdarg>
#include <cwctype>
#include <map>
#include <ostream>
#include <vector>

CString::CString(const wchar_t* text)
{
    if (text)
        m_s = QString::fromWCharArray(text);
}

CString::CString(const wchar_t* text, int length)
{
    if (text && length > 0)
        m_s = QString::fromWCharArray(text, length);
}

CString::CString(wchar_t ch, int repeat)
{
    for (int i = 0; i < repeat; ++i)
        m_s += QString::fromWCharArray(&ch, 1);
}

CString::CString(const std::wstring& s) : m_s(QString::fromStdWString(s)) {}

std::string CString::ToLocal8Bit() const
{
    return QFile::encodeName(m_s).toStdString();
}

CString CString::FromLocal8Bit(const std::string& s)
{
    return CString(QFile::decodeName(QByteArray(s.data(), qsizetype(s.size()))));
}

const wchar_t* CString::GetString() const
{
    auto wide = m_wide;
    if (!wide) {
        wide = std::make_shared<const std::wstring>(m_s.toStdWString());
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
        va_start(args, format);
        int n = std::vswprintf(buffer.data(), buffer.size(), fmt.c_str(), args);
        va_end(args);
        if (n >= 0 && size_t(n) < buffer.size()) {
            m_s = QString::fromWCharArray(buffer.data(), n);
            Touch();
            return;
        }
        buffer.resize(buffer.size() * 4);
        if (buffer.size() > (1u << 26)) {
            Empty();
            return;
        }
    }
}

void PrintTo(const CString& s, std::ostream* os)
{
    *os << '"' << s.ToUtf8() << '"';
}

namespace {
std::map<UINT, CString>& StringTable()
{
    static std::map<UINT, CString> table;
    return table;
}
}  // namespace

void AfxRegisterString(UINT nID, const wchar_t* text)
{
    StringTable()[nID] = CString(text);
}

BOOL CString::LoadString(UINT nID)
{
    auto it = StringTable().find(nID);
    if (it == StringTable().end()) {
        Empty();
        return FALSE;
    }
    *this = it->second;
    return TRUE;
}
