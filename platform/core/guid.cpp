/*
 * Makes random version-4 GUIDs from the system's random source and writes them as braced,
 * upper-case hexadecimal wide strings: 38 characters plus terminator.
 */
#include "platform/core/guid.h"

#include <QRandomGenerator>

#include <cstdio>
#include <cwchar>

HRESULT CoCreateGuid(GUID* pguid)
{
    if (!pguid)
        return HRESULT(0x80004003u);  // invalid pointer
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words, 4);
    pguid->Data1 = words[0];
    pguid->Data2 = WORD(words[1] & 0xFFFF);
    // Version 4 in the top bits of Data3, the RFC 4122 variant in Data4[0].
    pguid->Data3 = WORD(((words[1] >> 16) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 4; ++i) {
        pguid->Data4[i] = BYTE(words[2] >> (8 * i));
        pguid->Data4[4 + i] = BYTE(words[3] >> (8 * i));
    }
    // Keeps the low six bits and sets the top two to binary 10, so 0xFF becomes 0xBF.
    pguid->Data4[0] = BYTE((pguid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax)
{
    constexpr int kLength = 38;
    // The smallest cchMax accepted is 39; anything less writes nothing.
    if (!lpsz || cchMax < kLength + 1)
        return 0;
    char text[kLength + 1];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(rguid.Data1),
                  unsigned(rguid.Data2), unsigned(rguid.Data3), rguid.Data4[0], rguid.Data4[1], rguid.Data4[2],
                  rguid.Data4[3], rguid.Data4[4], rguid.Data4[5], rguid.Data4[6], rguid.Data4[7]);
    // The loop reaches kLength, so it also copies the terminator. The text is ASCII, so each char
    // widens unchanged.
    for (int i = 0; i <= kLength; ++i)
        lpsz[i] = wchar_t(text[i]);
    return kLength + 1;
}
