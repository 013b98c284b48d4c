#include "platform/shell/fileinfo.h"

#include "platform/ui/wnd.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStyle>

#include <algorithm>
#include <cwchar>

namespace {

HIMAGELIST SystemImageList()
{
    static HIMAGELIST__ list;
    return &list;
}

// One icon per MIME type, added to the shared list on first use.
int IconIndexFor(const QMimeType& mime)
{
    static QHash<QString, int> indexes;
    const QString key = mime.isValid() ? mime.name() : QString();
    auto it = indexes.constFind(key);
    if (it != indexes.constEnd())
        return it.value();
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull() && qApp)
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    HIMAGELIST list = SystemImageList();
    list->icons.push_back(icon);
    const int index = int(list->icons.size()) - 1;
    indexes.insert(key, index);
    return index;
}

}  // namespace

DWORD_PTR SHGetFileInfoW(const CString& path, DWORD, SHFILEINFOW* psfi, UINT, UINT uFlags)
{
    if (!psfi)
        return 0;
    *psfi = SHFILEINFOW();
    DWORD_PTR result = 0;
    AfxRunOnUiThread([&] {
        static QMimeDatabase db;
        const QString name = QFileInfo(path.q()).fileName();
        const QMimeType mime = name.isEmpty() ? QMimeType() : db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        if (uFlags & SHGFI_SYSICONINDEX) {
            psfi->iIcon = IconIndexFor(mime);
            result = DWORD_PTR(SystemImageList());
        }
        if (uFlags & SHGFI_TYPENAME) {
            const std::wstring type = mime.isValid() ? mime.comment().toStdWString() : std::wstring();
            const size_t n = std::min(type.size(), std::size(psfi->szTypeName) - 1);
            std::wmemcpy(psfi->szTypeName, type.data(), n);
            psfi->szTypeName[n] = L'\0';
            result = 1;
        }
    });
    return result;
}
