#include "platform/registry/privateprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Settings files are small; anything larger is not one, and reading it whole
// would only cost memory.
constexpr qsizetype kMaxFileSize = 16 * 1024 * 1024;

QString ConfigFolder()
{
    // Only an absolute XDG_CONFIG_HOME counts.
    const QString xdg = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    if (xdg.startsWith(QLatin1Char('/')))
        return xdg;
    QString home = QFile::decodeName(qgetenv("HOME"));
    if (home.isEmpty()) {
        if (const passwd* pw = ::getpwuid(::getuid()))
            home = QFile::decodeName(pw->pw_dir);
    }
    return home + QStringLiteral("/.config");
}

// The file's path; bInDefaultFolder tells whether it lies in the
// configuration folder, which may still have to be made.
QString ProfilePath(const wchar_t* fileName, bool* inDefaultFolder)
{
    const QString name = fileName ? QString::fromWCharArray(fileName) : QString();
    *inDefaultFolder = false;
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return name;
    *inDefaultFolder = true;
    return ConfigFolder() + QLatin1Char('/') + name;
}

QString Text(const wchar_t* s)
{
    return s ? QString::fromWCharArray(s) : QString();
}

bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The file as it was read. Its text is kept as bytes, so that a change
// touches only the bytes of the line it is about.
struct Profile {
    QByteArray bytes;
    qsizetype start = 0;  // after the byte-order mark
    int unit = 1;         // bytes per code unit: 1 for UTF-8 or any 8-bit text, 2 for UTF-16LE
    bool exact = true;    // false when a change could not keep every other byte
    mode_t mode = 0;

    qsizetype End() const { return start + (bytes.size() - start) / unit * unit; }
    char16_t At(qsizetype i) const
    {
        return unit == 1 ? char16_t(uchar(bytes[i])) : char16_t(uchar(bytes[i]) | uchar(bytes[i + 1]) << 8);
    }
};

struct Line {
    qsizetype begin;  // first byte
    qsizetype end;    // end of its text, before the line end
    qsizetype next;   // first byte of the next line
};

Line NextLine(const Profile& p, qsizetype pos)
{
    const qsizetype end = p.End();
    qsizetype i = pos;
    if (p.unit == 1) {
        const void* lf = std::memchr(p.bytes.constData() + pos, '\n', size_t(end - pos));
        i = lf ? static_cast<const char*>(lf) - p.bytes.constData() : end;
    } else {
        while (i < end && p.At(i) != u'\n')
            i += p.unit;
    }
    if (i == end)
        return {pos, end, end};
    // A CR is part of the line end only right before the LF.
    const qsizetype textEnd = i > pos && p.At(i - p.unit) == u'\r' ? i - p.unit : i;
    return {pos, textEnd, i + p.unit};
}

// The line's text as the parser sees it: every CR goes, as it always has.
QString Decode(const Profile& p, qsizetype begin, qsizetype end)
{
    QString text;
    if (p.unit == 1) {
        text = QString::fromUtf8(p.bytes.constData() + begin, end - begin);
    } else {
        text.resize((end - begin) / 2);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(p.At(begin + 2 * i));
    }
    text.remove(QLatin1Char('\r'));
    return text;
}

QByteArray Encode(const Profile& p, const QString& text)
{
    if (p.unit == 1)
        return text.toUtf8();
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        bytes[2 * i] = char(text[i].unicode() & 0xFF);
        bytes[2 * i + 1] = char(text[i].unicode() >> 8);
    }
    return bytes;
}

// The line end the file uses first, else LF.
QByteArray LineEnd(const Profile& p)
{
    const Line first = NextLine(p, p.start);
    if (first.next == first.end)
        return Encode(p, QStringLiteral("\n"));
    return p.bytes.mid(first.end, first.next - first.end);
}

// The file's bytes with [from, to) replaced by text.
QByteArray Splice(const Profile& p, qsizetype from, qsizetype to, const QByteArray& text)
{
    QByteArray bytes;
    bytes.reserve(p.bytes.size() - (to - from) + text.size());
    bytes.append(p.bytes.constData(), from);
    bytes.append(text);
    bytes.append(p.bytes.constData() + to, p.bytes.size() - to);
    return bytes;
}

enum class Load {
    Missing,
    Read,
    Failed
};

Load ReadProfile(const QString& path, Profile* p)
{
    *p = Profile();
    // Not blocking: a FIFO in the file's place must not hang the call.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? Load::Missing : Load::Failed;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize;
    if (ok) {
        p->mode = st.st_mode;
        // The size is a hint: the file may grow or shrink while it is read.
        p->bytes.resize(qsizetype(st.st_size) + 1);
        qsizetype total = 0;
        for (;;) {
            if (total == p->bytes.size()) {
                if (total > kMaxFileSize) {
                    ok = false;
                    break;
                }
                p->bytes.resize(std::min(total * 2, kMaxFileSize + 1));
            }
            const ssize_t n = ::read(fd, p->bytes.data() + total, size_t(p->bytes.size() - total));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            total += n;
        }
        p->bytes.resize(ok ? total : 0);
    }
    ::close(fd);
    if (!ok)
        return Load::Failed;
    if (p->bytes.startsWith("\xEF\xBB\xBF")) {
        p->start = 3;
    } else if (p->bytes.startsWith("\xFF\xFE")) {
        p->start = 2;
        p->unit = 2;
        p->exact = p->bytes.size() % 2 == 0;
    } else if (p->bytes.startsWith("\xFE\xFF")) {
        // UTF-16 in big-endian order: not understood, so never changed.
        p->exact = false;
    }
    return Load::Read;
}

bool ParseSection(QStringView line, QStringView* name)
{
    const QStringView t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    *name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    return true;
}

bool ParseEntry(QStringView line, QStringView* key, QStringView* value)
{
    const QStringView t = line.trimmed();
    if (t.startsWith(QLatin1Char(';')))
        return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = t.left(eq).trimmed();
    if (value)
        *value = t.mid(eq + 1).trimmed();
    return true;
}

QStringView Unquote(QStringView value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// The entry's value, cut to at most maxUnits UTF-16 units.
bool Find(const Profile& p, const QString& section, const QString& entry, qsizetype maxUnits, QString* value)
{
    bool inSection = false;
    QStringView name;
    QStringView key;
    QStringView text;
    for (qsizetype pos = p.start, end = p.End(); pos < end;) {
        const Line line = NextLine(p, pos);
        pos = line.next;
        const QString decoded = Decode(p, line.begin, line.end);
        if (ParseSection(decoded, &name)) {
            inSection = SameName(name, section);
            continue;
        }
        if (inSection && ParseEntry(decoded, &key, &text) && SameName(key, entry)) {
            *value = Unquote(text).left(maxUnits).toString();
            return true;
        }
    }
    return false;
}

// The bytes go to a new file beside the old one, which then replaces it, so a
// reader never sees half a file; the old file's mode stays.
bool Save(const QString& path, const Profile& old, bool exists, const QByteArray& bytes)
{
    // A symbolic link stays and its target gets the new text.
    const QString target = exists ? QFileInfo(path).canonicalFilePath() : path;
    if (target.isEmpty())
        return false;
    int fd = -1;
    QByteArray temp;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = QFile::encodeName(target) + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = !exists || ::fchmod(fd, old.mode & 07777) == 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), QFile::encodeName(target).constData()) == 0;
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

// Root passes every access() test, so a file without any write bit is taken
// as read-only by its mode alone, as a read-only file is on Windows.
bool MayWrite(const QString& path, const Profile& p)
{
    return (p.mode & 0222) != 0 && ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

bool HasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

}  // namespace

DWORD GetPrivateProfileStringW(const wchar_t* lpAppName, const wchar_t* lpKeyName, const wchar_t* lpDefault,
                               wchar_t* lpReturnedString, DWORD nSize, const wchar_t* lpFileName)
{
    if (!lpReturnedString || nSize == 0)
        return 0;
    QString result;
    bool found = false;
    bool inDefaultFolder = false;
    const QString path = ProfilePath(lpFileName, &inDefaultFolder);
    Profile profile;
    // Two UTF-16 units at most for each character the buffer holds.
    if (lpAppName && lpKeyName && !path.isEmpty() && ReadProfile(path, &profile) == Load::Read)
        found = Find(profile, Text(lpAppName), Text(lpKeyName), 2 * qsizetype(nSize), &result);
    if (!found) {
        result = Text(lpDefault);
        while (!result.isEmpty() && result.back().isSpace())
            result.chop(1);
    }
    const std::wstring wide = result.toStdWString();
    const DWORD count = DWORD(std::min<size_t>(wide.size(), size_t(nSize) - 1));
    wide.copy(lpReturnedString, count);
    lpReturnedString[count] = L'\0';
    return count;
}

UINT GetPrivateProfileIntW(const wchar_t* lpAppName, const wchar_t* lpKeyName, int nDefault, const wchar_t* lpFileName)
{
    wchar_t buffer[64];
    if (GetPrivateProfileStringW(lpAppName, lpKeyName, L"", buffer, 64, lpFileName) == 0)
        return UINT(nDefault);
    const wchar_t* p = buffer;
    while (*p == L' ' || *p == L'\t')
        ++p;
    bool negative = false;
    if (*p == L'-' || *p == L'+')
        negative = *p++ == L'-';
    UINT value = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p)
        value = value * 10 + UINT(*p - L'0');
    return negative ? 0u - value : value;
}

BOOL WritePrivateProfileStringW(const wchar_t* lpAppName, const wchar_t* lpKeyName, const wchar_t* lpString,
                                const wchar_t* lpFileName)
{
    bool inDefaultFolder = false;
    const QString path = ProfilePath(lpFileName, &inDefaultFolder);
    if (!lpAppName || path.isEmpty())
        return FALSE;
    const QString section = Text(lpAppName);
    const QString entry = Text(lpKeyName);
    const QString value = Text(lpString);
    // A line break would make lines of its own that read back as other entries.
    if (HasLineBreak(section) || HasLineBreak(entry) || HasLineBreak(value))
        return FALSE;
    Profile p;
    const Load load = ReadProfile(path, &p);
    // Never replace a file whose contents we could not read.
    if (load == Load::Failed)
        return FALSE;
    const bool exists = load == Load::Read;
    QStringView name;
    QStringView key;
    QByteArray bytes;

    if (!lpKeyName || !lpString) {
        bool inSection = false;
        bool removed = false;
        qsizetype kept = 0;  // start of the bytes not yet copied
        for (qsizetype pos = p.start, end = p.End(); pos < end;) {
            const Line line = NextLine(p, pos);
            pos = line.next;
            const QString text = Decode(p, line.begin, line.end);
            bool drop = false;
            if (ParseSection(text, &name)) {
                inSection = SameName(name, section);
                drop = inSection && !lpKeyName;
            } else if (inSection) {
                drop = !lpKeyName || (ParseEntry(text, &key, nullptr) && SameName(key, entry));
            }
            if (drop) {
                bytes.append(p.bytes.constData() + kept, line.begin - kept);
                kept = line.next;
                removed = true;
            }
        }
        // Nothing to remove is no failure, and leaves the file as it is.
        if (!removed)
            return TRUE;
        bytes.append(p.bytes.constData() + kept, p.bytes.size() - kept);
    } else {
        bool inSection = false;
        bool inFirst = false;
        bool found = false;
        Line firstEnd{-1, -1, -1};  // last non-blank line of the first matching section
        for (qsizetype pos = p.start, end = p.End(); pos < end && !found;) {
            const Line line = NextLine(p, pos);
            pos = line.next;
            const QString text = Decode(p, line.begin, line.end);
            if (ParseSection(text, &name)) {
                inSection = SameName(name, section);
                inFirst = inSection && firstEnd.begin < 0;
                if (inFirst)
                    firstEnd = line;
                continue;
            }
            if (!inSection)
                continue;
            if (ParseEntry(text, &key, nullptr) && SameName(key, entry)) {
                // The value after the first '=' is replaced; the name as the
                // file spells it and the line end stay.
                qsizetype eq = line.begin;
                while (p.At(eq) != u'=')
                    eq += p.unit;
                bytes = Splice(p, eq + p.unit, line.end, Encode(p, value));
                found = true;
            } else if (inFirst && !QStringView(text).trimmed().isEmpty()) {
                firstEnd = line;
            }
        }
        if (!found) {
            const QByteArray eol = LineEnd(p);
            const QByteArray newLine = Encode(p, entry + QLatin1Char('=') + value) + eol;
            if (firstEnd.begin >= 0) {
                const bool ended = firstEnd.next > firstEnd.end;
                bytes = Splice(p, firstEnd.next, firstEnd.next, (ended ? QByteArray() : eol) + newLine);
            } else {
                const bool ended = p.End() == p.start || p.At(p.End() - p.unit) == u'\n';
                const QByteArray header = Encode(p, QLatin1Char('[') + section + QLatin1Char(']'));
                bytes = Splice(p, p.bytes.size(), p.bytes.size(), (ended ? QByteArray() : eol) + header + eol + newLine);
            }
        }
    }
    if (!p.exact || (exists && !MayWrite(path, p)))
        return FALSE;
    if (!exists && inDefaultFolder && !QDir().mkpath(ConfigFolder()))
        return FALSE;
    return Save(path, p, exists, bytes) ? TRUE : FALSE;
}
