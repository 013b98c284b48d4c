#include "platform/shell/fileinfo.h"

#include "platform/ui/gdi.h"
#include "platform/ui/wnd.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QStyle>

#include <algorithm>
#include <array>
#include <bitset>
#include <cwchar>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

HIMAGELIST SystemImageList()
{
    static HIMAGELIST__ list;
    return &list;
}

// A type's icon from the desktop's theme; the generic file icon when the
// theme has neither the type's icon nor its generic one.
QIcon ThemeIcon(const QString& name, const QString& genericName)
{
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull())
        icon = QIcon::fromTheme(genericName);
    if (icon.isNull() && qApp)
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}

// One icon per MIME type, added to the shared list on first use.
int IconIndexFor(const QMimeType& mime)
{
    static QHash<QString, int> indexes;
    const QString key = mime.isValid() ? mime.name() : QString();
    auto it = indexes.constFind(key);
    if (it != indexes.constEnd())
        return it.value();
    HIMAGELIST list = SystemImageList();
    list->icons.push_back(AfxDeferredIcon([name = mime.iconName(), generic = mime.genericIconName()] { return ThemeIcon(name, generic); }));
    const int index = int(list->icons.size()) - 1;
    indexes.insert(key, index);
    return index;
}

// Matches a shared-mime-info glob ('*', '?', '[...]') against a name,
// ignoring case.
bool GlobMatches(QStringView glob, QStringView name)
{
    qsizetype g = 0, n = 0, starG = -1, starN = 0;
    while (n < name.size()) {
        if (g < glob.size() && glob[g] == u'*') {
            starG = g++;
            starN = n;
            continue;
        }
        bool step = false;
        qsizetype next = g + 1;
        const qsizetype close = g < glob.size() && glob[g] == u'[' ? glob.indexOf(u']', g + 2) : -1;
        if (close > g) {
            const QChar c = name[n].toCaseFolded();
            for (qsizetype i = g + 1; i < close && !step; ++i) {
                if (i + 2 < close && glob[i + 1] == u'-') {
                    step = c >= glob[i].toCaseFolded() && c <= glob[i + 2].toCaseFolded();
                    i += 2;
                } else {
                    step = c == glob[i].toCaseFolded();
                }
            }
            next = close + 1;
        } else if (g < glob.size()) {
            step = glob[g] == u'?' || glob[g].toCaseFolded() == name[n].toCaseFolded();
        }
        if (step) {
            g = next;
            ++n;
        } else if (starG >= 0) {
            g = starG + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == u'*')
        ++g;
    return g == glob.size();
}

// The answer of the MIME database for a file name, kept per part of the name
// that decides it. A glob "*.xyz..." can only match from a dot on, so while a
// name matches none of the other globs (whole names such as "Makefile",
// prefixes such as "README*", tails such as "*~"), its type follows from the
// text from its first dot on, multi-dot suffixes such as ".tar.gz" included.
// Any other name is looked up whole.
class MimeCache {
    static constexpr size_t kAscii = 128;

public:
    struct Entry {
        QMimeType mime;
        std::wstring typeName;
        bool hasTypeName = false;
        int icon = -1;
    };

    void ReadGlobs()
    {
        m_readGlobs = true;
        // The database reads every folder it finds; without the glob list
        // of one of them, nothing is shared.
        const QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"), QStandardPaths::LocateDirectory);
        m_knowsGlobs = !folders.isEmpty();
        for (const QString& folder : folders) {
            QFile file(folder + QLatin1String("/globs2"));
            if (!file.open(QIODevice::ReadOnly)) {
                m_knowsGlobs = false;
                continue;
            }
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                if (line.isEmpty() || line.startsWith(u'#'))
                    continue;
                // weight:type:pattern[:flags]
                const QStringList fields = line.split(u':');
                if (fields.size() < 3)
                    continue;
                const QString& pattern = fields[2];
                if (pattern.startsWith(QLatin1String("*.")))
                    continue;
                if (pattern.contains(QLatin1String("[!")) || pattern.contains(QLatin1String("[^"))) {
                    m_knowsGlobs = false;  // not a form this matcher reads
                } else if (pattern.lastIndexOf(u'*') == 0 && !pattern.contains(u'?') && !pattern.contains(u'[')) {
                    m_tailGlobs.push_back(pattern.mid(1));
                    NoteEnds(pattern);
                } else if (pattern.contains(u'*') || pattern.contains(u'?') || pattern.contains(u'[')) {
                    m_wildGlobs.push_back(pattern);
                    NoteEnds(pattern);
                } else {
                    const QString folded = pattern.toCaseFolded();
                    m_literalGlobs.insert(folded);
                    if (folded.size() < qsizetype(m_literalLengths.size()))
                        m_literalLengths.set(size_t(folded.size()));
                    else
                        m_longLiteral = true;
                    NoteEnds(folded);
                }
            }
        }
    }

    // The entry for the last component of a path. The icon and the type
    // name of one path are asked for one after the other: the second
    // question finds the first one's answer.
    Entry& ForPath(const QString& path)
    {
        if (m_pLast && path.size() == m_lastPath.size() && path == m_lastPath)
            return *m_pLast;
        Entry& entry = For(QStringView(path).mid(path.lastIndexOf(u'/') + 1));
        m_lastPath = path;
        m_pLast = &entry;
        return entry;
    }

    Entry& For(QStringView name)
    {
        // No name at all (a folder's path) has no type; it must not share
        // the answer of the names without a dot.
        if (name.isEmpty()) {
            m_whole = Entry();
            return m_whole;
        }
        if (!m_readGlobs)
            ReadGlobs();
        if (!m_knowsGlobs || MatchesOtherGlob(name)) {
            m_whole = Entry();
            m_whole.mime = Lookup(name);
            return m_whole;
        }
        const qsizetype dot = name.indexOf(u'.');
        const QStringView tail = dot < 0 ? QStringView() : name.mid(dot);
        const std::u16string_view key(tail.utf16(), size_t(tail.size()));
        auto it = m_byKey.find(key);
        if (it == m_byKey.end()) {
            it = m_byKey.emplace(std::u16string(key), Entry()).first;
            it->second.mime = Lookup(name);
        }
        return it->second;
    }

private:
    QMimeType Lookup(QStringView name)
    {
        return name.isEmpty() ? QMimeType() : m_db.mimeTypeForFile(name.toString(), QMimeDatabase::MatchExtension);
    }

    // Where a name's two end characters, case-folded, can stand: ASCII as
    // itself, everything else in one common slot.
    static size_t Slot(QChar c)
    {
        const char16_t folded = c.toCaseFolded().unicode();
        return folded < kAscii ? folded : kAscii;
    }
    using Slots = std::bitset<kAscii + 1>;
    static Slots EndSlots(QChar c)
    {
        Slots ends;
        if (c == u'*' || c == u'?' || c == u'[' || c == u']')
            ends.set();  // a wildcard or a set: anything, to be safe
        else
            ends.set(Slot(c));
        return ends;
    }
    // Records which first and last characters a name that the glob matches
    // can have, so that most names are cleared without trying any glob.
    void NoteEnds(const QString& glob)
    {
        if (glob.isEmpty() || glob == u"*") {
            for (Slots& row : m_endPairs)
                row.set();
            return;
        }
        const Slots first = EndSlots(glob.front()), last = EndSlots(glob.back());
        for (size_t f = 0; f < first.size(); ++f)
            if (first.test(f))
                m_endPairs[f] |= last;
    }

    bool MatchesOtherGlob(QStringView name) const
    {
        if (!m_endPairs[Slot(name.front())].test(Slot(name.back())))
            return false;
        if (m_longLiteral || (name.size() < qsizetype(m_literalLengths.size()) && m_literalLengths.test(size_t(name.size()))))
            if (m_literalGlobs.contains(name.toString().toCaseFolded()))
                return true;
        for (const QString& tail : m_tailGlobs)
            if (name.endsWith(tail, Qt::CaseInsensitive))
                return true;
        for (const QString& glob : m_wildGlobs)
            if (GlobMatches(glob, name))
                return true;
        return false;
    }

    QMimeDatabase m_db;
    std::array<Slots, kAscii + 1> m_endPairs{};
    QString m_lastPath;
    Entry* m_pLast = nullptr;
    bool m_readGlobs = false;
    bool m_knowsGlobs = false;
    QSet<QString> m_literalGlobs;
    std::bitset<64> m_literalLengths;
    bool m_longLiteral = false;
    std::vector<QString> m_tailGlobs;  // "*~": the text after the star
    std::vector<QString> m_wildGlobs;
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view key) const { return std::hash<std::u16string_view>()(key); }
    };
    std::unordered_map<std::u16string, Entry, KeyHash, std::equal_to<>> m_byKey;
    Entry m_whole;
};

}  // namespace

namespace {

DWORD_PTR Answer(const CString& path, SHFILEINFOW* psfi, UINT uFlags)
{
    static MimeCache cache;
    MimeCache::Entry& entry = cache.ForPath(path.q());
    DWORD_PTR result = 0;
    if (uFlags & SHGFI_SYSICONINDEX) {
        if (entry.icon < 0)
            entry.icon = IconIndexFor(entry.mime);
        psfi->iIcon = entry.icon;
        result = DWORD_PTR(SystemImageList());
    }
    if (uFlags & SHGFI_TYPENAME) {
        if (!entry.hasTypeName) {
            entry.typeName = entry.mime.isValid() ? entry.mime.comment().toStdWString() : std::wstring();
            entry.hasTypeName = true;
        }
        const size_t n = std::min(entry.typeName.size(), std::size(psfi->szTypeName) - 1);
        std::wmemcpy(psfi->szTypeName, entry.typeName.data(), n);
        psfi->szTypeName[n] = L'\0';
        result = 1;
    }
    return result;
}

}  // namespace

DWORD_PTR SHGetFileInfoW(const CString& path, DWORD, SHFILEINFOW* psfi, UINT, UINT uFlags)
{
    if (!psfi)
        return 0;
    *psfi = SHFILEINFOW();
    // Called for every queued file: on the UI thread without the hand-over.
    if (AfxIsUiThread())
        return Answer(path, psfi, uFlags);
    DWORD_PTR result = 0;
    AfxRunOnUiThread([&] { result = Answer(path, psfi, uFlags); });
    return result;
}
