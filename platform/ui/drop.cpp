#include "platform/ui/drop.h"

#include "platform/core/cstring.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct HDROP__ {
    std::vector<std::wstring> files;
};

namespace {

std::mutex g_mutex;
std::set<HDROP> g_live;
AfxDropCounts g_counts;

// Caller holds g_mutex.
const HDROP__* Live(HDROP hDrop)
{
    return hDrop && g_live.count(hDrop) ? hDrop : nullptr;
}

}  // namespace

UINT DragQueryFileW(HDROP hDrop, UINT iFile, wchar_t* lpszFile, UINT cch)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const HDROP__* drop = Live(hDrop);
    if (!drop)
        return 0;
    if (iFile == 0xFFFFFFFF)
        return UINT(drop->files.size());
    if (iFile >= drop->files.size())
        return 0;
    const std::wstring& path = drop->files[iFile];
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

QStringList AfxDroppedLocalFiles(const QMimeData* pData)
{
    QStringList files;
    if (!pData || !pData->hasUrls())
        return files;
    for (const QUrl& url : pData->urls()) {
        if (!url.isLocalFile())
            continue;
        // The URL carries the name's bytes percent-encoded; decoded here they
        // stay those bytes, where toLocalFile would make U+FFFD of any that
        // are not UTF-8.
        const QString path = url.host().isEmpty()
                                 ? CString::FromLocal8Bit(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString()).q()
                                 : url.toLocalFile();
        if (!path.isEmpty())
            files << path;
    }
    return files;
}

HDROP AfxCreateDrop(const QStringList& paths)
{
    auto* drop = new HDROP__;
    drop->files.reserve(size_t(paths.size()));
    for (const QString& path : paths)
        drop->files.push_back(CString(path).ToWide());
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live.insert(drop);
    ++g_counts.created;
    return drop;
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
