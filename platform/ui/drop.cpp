#include "platform/ui/drop.h"

#include "platform/core/cstring.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The paths as the bytes of their names, back to back: a drop of a hundred
// thousand files is one block, not a string per file.
struct HDROP__ {
    std::string bytes;
    std::vector<size_t> ends;
    // The wide form of the path read last: a caller asks for its length,
    // then for the path.
    size_t wideIndex = size_t(-1);
    std::wstring wide;

    void Add(std::string_view path)
    {
        bytes.append(path);
        ends.push_back(bytes.size());
    }
    const std::wstring& Wide(size_t i)
    {
        if (i != wideIndex) {
            const size_t begin = i ? ends[i - 1] : 0;
            const std::string_view path(bytes.data() + begin, ends[i] - begin);
            wide.clear();
            if (std::all_of(path.begin(), path.end(), [](char c) { return (unsigned char)c < 0x80; }))
                wide.assign(path.begin(), path.end());
            else
                wide = CString::FromLocal8Bit(std::string(path)).ToWide();
            wideIndex = i;
        }
        return wide;
    }
};

namespace {

std::mutex g_mutex;
std::set<HDROP> g_live;
AfxDropCounts g_counts;

// Caller holds g_mutex.
HDROP__* Live(HDROP hDrop)
{
    return hDrop && g_live.count(hDrop) ? hDrop : nullptr;
}

HDROP Register(HDROP__* drop)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live.insert(drop);
    ++g_counts.created;
    return drop;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "file:///" and printable ASCII, every '%' starting an escape: the bytes of
// the path are the escapes decoded, up to a query or fragment. false for
// anything else, which the URL parser reads.
bool DecodePlainFileUrl(std::string_view entry, std::string& path)
{
    constexpr std::string_view kPrefix = "file:///";
    if (entry.substr(0, kPrefix.size()) != kPrefix)
        return false;
    path.clear();
    path.reserve(entry.size());
    for (size_t i = kPrefix.size() - 1; i < entry.size(); ++i) {
        const char c = entry[i];
        if (c == '#' || c == '?')
            break;
        if (c <= ' ' || c > '~')
            return false;
        if (c != '%') {
            path += c;
            continue;
        }
        const int high = i + 2 < entry.size() ? HexValue(entry[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(entry[i + 2]) : -1;
        if (low < 0)
            return false;
        path += char(high * 16 + low);
        i += 2;
    }
    return true;
}

// The bytes of the local file an entry of a URL list names; false when it
// names none.
bool LocalFileBytes(std::string_view entry, std::string& path)
{
    if (DecodePlainFileUrl(entry, path))
        return true;
    // Only a "file" scheme names a local file; the rest needs no parsing.
    if (entry.size() < 5 || entry[4] != ':' || QByteArray(entry.data(), 4).toLower() != "file")
        return false;
    const QUrl url = QUrl::fromEncoded(QByteArray(entry.data(), qsizetype(entry.size())));
    if (!url.isLocalFile())
        return false;
    // The URL carries the name's bytes percent-encoded; decoded here they stay
    // those bytes, where toLocalFile would make U+FFFD of any that are not
    // UTF-8.
    if (url.host().isEmpty())
        path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
    else
        path = CString(url.toLocalFile()).ToLocal8Bit();
    return !path.empty();
}

// Calls fn with each entry of the data's URL list, split and trimmed as the
// toolkit reads the list, until fn returns false.
template <class Fn>
void ForEachUrlEntry(const QMimeData* pData, Fn fn)
{
    if (!pData || !pData->hasUrls())
        return;
    const QByteArray list = pData->data(QStringLiteral("text/uri-list"));
    std::string_view rest(list.constData(), size_t(list.size()));
    if (!rest.empty() && rest.back() == '\0')
        rest.remove_suffix(1);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view entry = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        while (!entry.empty() && blank(entry.front()))
            entry.remove_prefix(1);
        while (!entry.empty() && blank(entry.back()))
            entry.remove_suffix(1);
        if (!entry.empty() && !fn(entry))
            return;
    }
}

bool CarriesLocalFiles(const QMimeData* pData)
{
    bool found = false;
    std::string path;
    ForEachUrlEntry(pData, [&](std::string_view entry) {
        found = LocalFileBytes(entry, path);
        return !found;
    });
    return found;
}

}  // namespace

UINT DragQueryFileW(HDROP hDrop, UINT iFile, wchar_t* lpszFile, UINT cch)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    HDROP__* drop = Live(hDrop);
    if (!drop)
        return 0;
    if (iFile == 0xFFFFFFFF)
        return UINT(drop->ends.size());
    if (iFile >= drop->ends.size())
        return 0;
    const std::wstring& path = drop->Wide(iFile);
    if (!lpszFile)
        return UINT(path.size());
    if (cch == 0)
        return 0;
    const size_t n = std::min<size_t>(path.size(), cch - 1);
    std::wmemcpy(lpszFile, path.data(), n);
    lpszFile[n] = L'\0';
    return UINT(n);
}

void DragFinish(HDROP hDrop)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Live(hDrop)) {
            ++g_counts.deadFinishes;
            return;
        }
        g_live.erase(hDrop);
        ++g_counts.finished;
    }
    delete hDrop;
}

bool AfxDragCarriesLocalFiles(const QMimeData* pData, bool bNewDrag)
{
    // One drag keeps its data from the first event to the drop.
    static const QMimeData* s_pData = nullptr;
    static bool s_bCarries = false;
    if (bNewDrag || pData != s_pData) {
        s_pData = pData;
        s_bCarries = CarriesLocalFiles(pData);
    }
    return s_bCarries;
}

HDROP AfxCreateDrop(const QMimeData* pData)
{
    auto* drop = new HDROP__;
    std::string path;
    ForEachUrlEntry(pData, [&](std::string_view entry) {
        if (LocalFileBytes(entry, path))
            drop->Add(path);
        return true;
    });
    return Register(drop);
}

HDROP AfxCreateDrop(const QStringList& paths)
{
    auto* drop = new HDROP__;
    for (const QString& path : paths)
        drop->Add(CString(path).ToLocal8Bit());
    return Register(drop);
}

void AfxEndDrop(HDROP hDrop)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!Live(hDrop))
            return;
        g_live.erase(hDrop);
        ++g_counts.endedByLayer;
    }
    delete hDrop;
}

AfxDropCounts AfxGetDropCounts()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_counts;
}
