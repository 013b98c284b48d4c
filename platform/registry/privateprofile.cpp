#include "platform/registry/privateprofile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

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

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

enum class Load { Missing, Read, Failed };

Load ReadLines(const QString& path, QStringList* lines)
{
    lines->clear();
    QFile file(path);
    if (!file.exists())
        return Load::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return Load::Failed;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Load::Failed;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    text.remove(QLatin1Char('\r'));
    *lines = text.split(QLatin1Char('\n'));
    if (!lines->isEmpty() && lines->last().isEmpty())
        lines->removeLast();
    return Load::Read;
}

bool ParseSection(const QString& line, QString* name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    *name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    return true;
}

bool ParseEntry(const QString& line, QString* key, QString* value)
{
    const QString t = line.trimmed();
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

bool Find(const QStringList& lines, const QString& section, const QString& entry, QString* value)
{
    bool inSection = false;
    QString name;
    QString key;
    for (const QString& line : lines) {
        if (ParseSection(line, &name)) {
            inSection = SameName(name, section);
            continue;
        }
        if (inSection && ParseEntry(line, &key, value) && SameName(key, entry))
            return true;
    }
    return false;
}

QString Unquote(const QString& value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool Save(const QString& path, bool inDefaultFolder, const QStringList& lines)
{
    if (inDefaultFolder && !QDir().mkpath(ConfigFolder()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    file.write(bytes);
    return file.commit();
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
    QStringList lines;
    if (lpAppName && lpKeyName && !path.isEmpty() && ReadLines(path, &lines) == Load::Read)
        found = Find(lines, Text(lpAppName), Text(lpKeyName), &result);
    if (found) {
        result = Unquote(result);
    } else {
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
    QStringList lines;
    const Load load = ReadLines(path, &lines);
    // Never replace a file whose contents we could not read.
    if (load == Load::Failed)
        return FALSE;
    const QString section = Text(lpAppName);
    const QString entry = Text(lpKeyName);
    QString name;
    QString key;

    if (!lpKeyName || !lpString) {
        QStringList kept;
        bool inSection = false;
        for (const QString& line : lines) {
            if (ParseSection(line, &name)) {
                inSection = SameName(name, section);
                if (inSection && !lpKeyName)
                    continue;
            } else if (inSection && (!lpKeyName || (ParseEntry(line, &key, nullptr) && SameName(key, entry)))) {
                continue;
            }
            kept << line;
        }
        // Nothing to remove is no failure, and leaves the file as it is.
        if (kept.size() == lines.size())
            return TRUE;
        return Save(path, inDefaultFolder, kept) ? TRUE : FALSE;
    }

    const QString value = Text(lpString);
    bool inSection = false;
    bool inFirst = false;
    qsizetype firstEnd = -1;  // last non-blank line of the first matching section
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (ParseSection(line, &name)) {
            inSection = SameName(name, section);
            inFirst = inSection && firstEnd < 0;
            if (inFirst)
                firstEnd = i;
            continue;
        }
        if (!inSection)
            continue;
        if (ParseEntry(line, &key, nullptr) && SameName(key, entry)) {
            lines[i] = key + QLatin1Char('=') + value;
            return Save(path, inDefaultFolder, lines) ? TRUE : FALSE;
        }
        if (inFirst && !line.trimmed().isEmpty())
            firstEnd = i;
    }
    const QString newLine = entry + QLatin1Char('=') + value;
    if (firstEnd < 0)
        lines << QLatin1Char('[') + section + QLatin1Char(']') << newLine;
    else
        lines.insert(firstEnd + 1, newLine);
    return Save(path, inDefaultFolder, lines) ? TRUE : FALSE;
}
