// The COM variant as far as the system's code uses it: empty, or a string
// (VT_BSTR). The string is a CString, so copies share their text.
#pragma once

#include "platform/core/cstring.h"

using VARTYPE = unsigned short;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_BSTR = 8;

class _variant_t {
public:
    _variant_t() = default;
    _variant_t(const CString& s)
        : vt(VT_BSTR)
        , m_str(s) {}
    _variant_t(const wchar_t* s)
        : vt(VT_BSTR)
        , m_str(s ? CString(s) : CString()) {}

    // The string of a VT_BSTR variant; empty for an empty one.
    operator CString() const { return vt == VT_BSTR ? m_str : CString(); }

    void Clear()
    {
        vt = VT_EMPTY;
        m_str.Empty();
    }

    VARTYPE vt = VT_EMPTY;

private:
    CString m_str;
};
