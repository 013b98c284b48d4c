// The framework's wide string: UTF-16 text on QString, shared on copy.
#pragma once

#include "platform/core/wintypes.h"

#include <QString>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

class CString {
public:
    CString() = default;
    CString(const wchar_t* text);
    CString(const wchar_t* text, int length);
    CString(const char16_t* text)
        : m_s(QString::fromUtf16(text)) {}
    CString(wchar_t ch, int repeat = 1);
    CString(const QString& s)
        : m_s(s) {}
    CString(const std::wstring& s);

    // Qt side of the layer.
    const QString& q() const { return m_s; }
    std::string ToUtf8() const { return m_s.toUtf8().toStdString(); }
    std::wstring ToWide() const;
    // Local file-system bytes of a path; bytes that are not UTF-8 are carried
    // as the lone surrogates U+DC80..U+DCFF.
    std::string ToLocal8Bit() const;
    static CString FromLocal8Bit(const std::string& s);

    // A zero-terminated wide copy, kept until the string next changes.
    const wchar_t* GetString() const;

    // Loads entry nID of the program's string table; FALSE when it has none.
    BOOL LoadString(UINT nID);

    int GetLength() const { return int(m_s.size()); }
    bool IsEmpty() const { return m_s.isEmpty(); }
    void Empty()
    {
        m_s.clear();
        Touch();
    }
    wchar_t GetAt(int index) const { return wchar_t(m_s.at(index).unicode()); }
    wchar_t operator[](int index) const { return GetAt(index); }

    CString Left(int count) const { return CString(m_s.left(count < 0 ? 0 : count)); }
    CString Mid(int first) const { return CString(m_s.mid(first < 0 ? 0 : first)); }
    CString Mid(int first, int count) const { return CString(m_s.mid(first < 0 ? 0 : first, count < 0 ? 0 : count)); }

    int Find(wchar_t ch, int start = 0) const;
    int Find(const CString& sub, int start = 0) const;
    int ReverseFind(wchar_t ch) const;

    // White space as the C runtime's iswspace sees it.
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& MakeLower()
    {
        m_s = m_s.toLower();
        Touch();
        return *this;
    }
    int Replace(const CString& from, const CString& to);

    int Compare(const CString& other) const;

    // printf-style formatting with the framework's wide conventions: %s takes a
    // CString or a wide text.
    template <class... Args>
    void Format(const wchar_t* format, const Args&... args)
    {
        FormatImpl(format, Pass(args)...);
    }

    CString& operator+=(const CString& other)
    {
        m_s += other.m_s;
        Touch();
        return *this;
    }
    CString& operator+=(const wchar_t* other) { return *this += CString(other); }
    CString& operator+=(wchar_t ch)
    {
        m_s += QChar(char16_t(ch));
        Touch();
        return *this;
    }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
    friend CString operator+(const CString& a, const wchar_t* b) { return a + CString(b); }
    friend CString operator+(const wchar_t* a, const CString& b) { return CString(a) + b; }
    friend CString operator+(const CString& a, wchar_t b)
    {
        CString r(a);
        r += b;
        return r;
    }
    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a == CString(b); }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
    // Plain comparison of 16-bit code units.
    friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }

private:
    static const wchar_t* Pass(const CString& s) { return s.GetString(); }
    template <class T>
    static T Pass(const T& v) { return v; }
    void FormatImpl(const wchar_t* format, ...);
    void Touch() { m_wide.reset(); }

    QString m_s;
    mutable std::shared_ptr<const std::wstring> m_wide;
};

// Lets unordered containers hold CString. A quick hash of the code units,
// eight bytes a step: paths share long prefixes and come by the hundred
// thousand; none of them is chosen to collide. Not noexcept, so that the
// standard containers keep each hash beside its entry.
template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const;
};

// The program's string table, filled by the program at start-up.
void AfxRegisterString(UINT nID, const wchar_t* text);

// Lets gtest print a CString.
void PrintTo(const CString& s, std::ostream* os);
