/*
 * Unit tests pin down the CString and CList behaviour the program leans on: trimming, printf-style
 * formatting, exact code-unit comparison and search, ordered list traversal, and a lossless round
 * trip of file-name bytes through wide text. Each test builds its values from literals, so no
 * state is shared between tests.
 */
#include "platform/core/clist.h"
#include "platform/core/cstring.h"

#include <gtest/gtest.h>

TEST(CStringTest, TrimUsesWideWhiteSpace)
{
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    // U+3000, U+2003 and the control whitespace characters are trimmed, but U+00A0 is kept; an
    // all-blank or empty input trims to empty.
    const Case cases[] = {
        {L"  a b  ", L"a b"},
        {L"\t\r\n/x/y.jpg \v\f", L"/x/y.jpg"},
        {L"\u3000/x\u2003", L"/x"},
        {L"   ", L""},
        {L"", L""},
        {L"\u00A0x", L"\u00A0x"},
    };
    for (const Case& c : cases) {
        CString s(c.in);
        s.Trim();
        EXPECT_EQ(s, CString(c.out)) << CString(c.in).ToUtf8();
    }
}

TEST(CStringTest, FormatTakesCStringForPercentS)
{
    CString name(L"b.jpg");
    CString s;
    // A CString is passed straight as the %s argument, giving b.jpg(12)/; below, %% yields one
    // percent sign.
    s.Format(L"%s(%d)/", name, 12);
    EXPECT_EQ(s, CString(L"b.jpg(12)/"));
    s.Format(L"%d%%", -3);
    EXPECT_EQ(s, CString(L"-3%"));
}

TEST(CStringTest, ComparesCodeUnitsExactly)
{
    EXPECT_NE(CString(L"/a/B.jpg"), CString(L"/a/b.jpg"));
    // Ordering is by code value, so uppercase B (0x42) sorts before lowercase a (0x61).
    EXPECT_TRUE(CString(L"B") < CString(L"a"));
    // Length counts UTF-16 units, so a precomposed accented letter is one unit.
    EXPECT_EQ(CString(L"x\u00e9").GetLength(), 2);
    EXPECT_EQ(CString(L"\U0001F600").GetLength(), 2);  // one surrogate pair
}

TEST(CStringTest, FindAndSlices)
{
    CString s(L"/out/Rec_b.jpg/");
    // In /out/Rec_b.jpg/ the slashes sit at 0, 4 and 14 and Rec_ starts at 5; searching for a
    // slash from index 1 skips the leading one and finds 4.
    EXPECT_EQ(s.ReverseFind(L'/'), 14);
    EXPECT_EQ(s.Find(L"Rec_"), 5);
    EXPECT_EQ(s.Find(L'/', 1), 4);
    // Mid takes a start and a count: nine units from 5 end at 13, just before the closing slash.
    EXPECT_EQ(s.Mid(5, 9), CString(L"Rec_b.jpg"));
    EXPECT_EQ(s.Left(4), CString(L"/out"));
}

TEST(CListTest, KeepsOrderAndIterates)
{
    CList<CString> list(10);
    list.AddTail(L"a");
    list.AddTail(L"b");
    list.AddTail(L"c");
    EXPECT_EQ(list.GetCount(), 3);
    CString joined;
    // GetNext returns the element at pos and moves pos on; the loop stops when pos becomes null
    // after the tail.
    for (POSITION pos = list.GetHeadPosition(); pos;)
        joined += list.GetNext(pos);
    EXPECT_EQ(joined, CString(L"abc"));
    EXPECT_EQ(list.RemoveHead(), CString(L"a"));
    EXPECT_EQ(list.GetCount(), 2);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(CStringTest, FileNameBytesSurviveTheTripThroughText)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"plain", "/in/b.jpg"},
        {"accented and wide", "/in/\xC3\xBC\xE6\xBC\xA2 \xF0\x9F\x93\xB7.jpg"},
        {"not UTF-8", "/in/a\xFF\xFE.jpg"},
        {"a real U+FFFD", "/in/a\xEF\xBF\xBD.jpg"},
        {"a lone lead byte at the end", "/in/a\xC3"},
        {"an overlong slash", "/in/a\xC0\xAF.jpg"},
        {"an encoded surrogate", "/in/a\xED\xB3\xBF.jpg"},
        {"past U+10FFFF", "/in/a\xF4\x90\x80\x80.jpg"},
        {"a cut-off sequence", "/in/a\xE6\xBC.jpg"},
    };
    for (const Case& c : cases) {
        const CString text = CString::FromLocal8Bit(c.bytes);
        EXPECT_EQ(text.ToLocal8Bit(), c.bytes) << c.what;
        // Through wide text and back, as paths travel in drops and lists.
        EXPECT_EQ(CString(text.GetString()).ToLocal8Bit(), c.bytes) << c.what;
        EXPECT_EQ(CString(text.ToWide()).ToLocal8Bit(), c.bytes) << c.what;
        CString formatted;
        // A decoded path formatted into wide text must also keep its bytes.
        formatted.Format(L"%s(%d)", text, 0);
        EXPECT_EQ(formatted.ToLocal8Bit(), c.bytes + "(0)") << c.what;
    }
    // Valid text reads as itself; an invalid byte never reads as U+FFFD.
    EXPECT_EQ(CString::FromLocal8Bit("\xC3\xBC"), CString(L"\u00FC"));
    EXPECT_NE(CString::FromLocal8Bit("a\xFF"), CString::FromLocal8Bit("a\xEF\xBF\xBD"));
    // An undecodable byte becomes a lone low-surrogate unit, here 0xFF as 0xDCFF, so it stays
    // distinct from a real U+FFFD and can be written back as the same byte.
    EXPECT_EQ(CString::FromLocal8Bit("a\xFF").GetAt(1), wchar_t(0xDCFF));
}
