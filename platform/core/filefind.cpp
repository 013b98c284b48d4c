#include "platform/core/filefind.h"

#include "platform/core/paths.h"

#include <QDir>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// On Windows "*.*" matches every name, with or without a dot. Other names
// are taken literally: '*' and '?' are legal in Linux file names, and a photo
// called "a*.jpg" must not find its neighbours.
bool IsWholeFolderPattern(const CString& name)
{
    return name == L"*" || name == L"*.*";
}

}  // namespace

BOOL CFileFind::FindFile(const CString& pattern)
{
    Close();
    if (pattern.IsEmpty())
        return FALSE;

    const int sep = pattern.ReverseFind(PATH_SEP);
    CString folder = sep < 0 ? CString() : pattern.Left(sep);
    const CString name = pattern.Mid(sep + 1);
    if (name.IsEmpty())
        return FALSE;

    // A doubled separator before the name counts as one; the root stays "/".
    while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == PATH_SEP)
        folder = folder.Left(folder.GetLength() - 1);
    if (sep == 0)
        folder = CString(PATH_SEP);
    if (folder.IsEmpty())
        folder = CString(QDir::currentPath());
    else if (folder[0] != PATH_SEP)
        folder = CString(QDir::current().absoluteFilePath(folder.q()));
    m_folder = folder;

    std::vector<CString> names;
    if (IsWholeFolderPattern(name)) {
        DIR* dir = ::opendir(m_folder.ToLocal8Bit().c_str());
        if (!dir)
            return FALSE;
        while (const dirent* entry = ::readdir(dir))
            names.push_back(CString::FromLocal8Bit(entry->d_name));
        ::closedir(dir);
    } else {
        names.push_back(name);
    }

    for (const CString& entryName : names) {
        Entry entry;
        entry.name = entryName;
        const std::string path = (m_folder + (m_folder == CString(PATH_SEP) ? CString() : CString(PATH_SEP)) + entryName).ToLocal8Bit();
        struct stat own;
        if (::lstat(path.c_str(), &own) != 0)
            continue;  // gone since readdir, or a plain path that is not there
        entry.length = std::uint64_t(own.st_size);
        // Attributes follow a link, so that a link to a folder is a folder;
        // a dangling link is a plain entry of its own.
        DWORD attributes = GetFileAttributesW(CString::FromLocal8Bit(path));
        if (attributes == INVALID_FILE_ATTRIBUTES)
            attributes = FILE_ATTRIBUTE_NORMAL;
        entry.attributes = attributes;
        m_entries.push_back(entry);
    }
    return m_entries.empty() ? FALSE : TRUE;
}

BOOL CFileFind::FindNextFile()
{
    if (m_current + 1 >= int(m_entries.size()))
        return FALSE;
    ++m_current;
    return m_current + 1 < int(m_entries.size()) ? TRUE : FALSE;
}

void CFileFind::Close()
{
    m_folder.Empty();
    m_entries.clear();
    m_current = -1;
}

const CFileFind::Entry* CFileFind::Current() const
{
    if (m_current < 0 || m_current >= int(m_entries.size()))
        return nullptr;
    return &m_entries[std::size_t(m_current)];
}

BOOL CFileFind::IsDots() const
{
    const Entry* entry = Current();
    return entry && (entry->name == L"." || entry->name == L"..") ? TRUE : FALSE;
}

BOOL CFileFind::MatchesMask(DWORD mask) const
{
    const Entry* entry = Current();
    return entry && (entry->attributes & mask) ? TRUE : FALSE;
}

CString CFileFind::GetFilePath() const
{
    const Entry* entry = Current();
    if (!entry)
        return CString();
    if (m_folder == CString(PATH_SEP))
        return m_folder + entry->name;
    return m_folder + PATH_SEP + entry->name;
}

CString CFileFind::GetFileName() const
{
    const Entry* entry = Current();
    return entry ? entry->name : CString();
}

std::uint64_t CFileFind::GetLength() const
{
    const Entry* entry = Current();
    return entry ? entry->length : 0;
}
