#include "platform/core/files.h"

#include "platform/core/paths.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <vector>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_mutex;
CString g_moduleFolderOverride;
CreateDirectoryHook g_createDirectoryHook;

bool HasWriteBit(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

DWORD GetFileAttributesW(const CString& path)
{
    struct stat st;
    if (path.IsEmpty() || ::stat(path.ToLocal8Bit().c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;

    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DEVICE;
    if (!HasWriteBit(st.st_mode))
        attributes |= FILE_ATTRIBUTE_READONLY;
    // The name part, closing separators ignored, read in place: this runs
    // once for every queued file.
    QStringView name(path.q());
    while (name.size() > 1 && name.back() == QChar(PATH_SEP))
        name.chop(1);
    name = name.mid(name.lastIndexOf(QChar(PATH_SEP)) + 1);
    if (name.startsWith(u'.') && name != u"." && name != u"..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL CreateDirectoryW(const CString& path, void* /*securityAttributes*/)
{
    CreateDirectoryHook hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        hook = g_createDirectoryHook;
    }
    if (hook) {
        if (std::optional<BOOL> result = hook(path))
            return *result;
    }
    return ::mkdir(path.ToLocal8Bit().c_str(), 0777) == 0;
}

BOOL RemoveDirectoryW(const CString& path)
{
    return ::rmdir(path.ToLocal8Bit().c_str()) == 0;
}

int _wunlink(const CString& path)
{
    const std::string local = path.ToLocal8Bit();
    struct stat st;
    if (::lstat(local.c_str(), &st) != 0)
        return -1;
    if (!S_ISLNK(st.st_mode) && !HasWriteBit(st.st_mode)) {
        errno = EACCES;
        return -1;
    }
    return ::unlink(local.c_str()) == 0 ? 0 : -1;
}

int _waccess(const CString& path, int mode)
{
    (void)mode;
    int end = path.GetLength();
    while (end > 1 && path[end - 1] == PATH_SEP)
        --end;
    struct stat st;
    if (end == 0 || ::lstat(path.Left(end).ToLocal8Bit().c_str(), &st) != 0)
        return -1;
    return 0;
}

CString AfxGetModuleFileName()
{
    std::string target;
    for (std::size_t size = 256;; size *= 2) {
        target.resize(size);
        ssize_t n = ::readlink("/proc/self/exe", target.data(), size);
        if (n < 0)
            return CString();
        if (std::size_t(n) < size) {
            target.resize(std::size_t(n));
            break;
        }
    }
    CString path = CString::FromLocal8Bit(target);

    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_moduleFolderOverride.IsEmpty())
        return path;
    CString folder = g_moduleFolderOverride;
    if (folder[folder.GetLength() - 1] != PATH_SEP)
        folder += PATH_SEP;
    return folder + path.Mid(path.ReverseFind(PATH_SEP) + 1);
}

void AfxSetModuleFolderOverride(const CString& folder)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_moduleFolderOverride = folder;
}

void AfxSetCreateDirectoryHook(CreateDirectoryHook hook)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_createDirectoryHook = std::move(hook);
}

BOOL MoveFileW(const CString& from, const CString& to)
{
    return ::renameat2(AT_FDCWD, from.ToLocal8Bit().c_str(), AT_FDCWD, to.ToLocal8Bit().c_str(), RENAME_NOREPLACE) == 0;
}

BOOL CreateSymbolicLinkW(const CString& link, const CString& target, DWORD flags)
{
    (void)flags;
    return ::symlink(target.ToLocal8Bit().c_str(), link.ToLocal8Bit().c_str()) == 0;
}

int AfxOpenFolderNoFollow(const CString& path)
{
    // A closing separator would make the kernel follow a link at the name.
    int end = path.GetLength();
    while (end > 1 && path[end - 1] == PATH_SEP)
        --end;
    if (end == 0)
        return -1;
    return ::open(path.Left(end).ToLocal8Bit().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int AfxOpenPlainFile(const CString& path)
{
    if (path.IsEmpty())
        return -1;
    const int fd = ::open(path.ToLocal8Bit().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

void AfxCloseFile(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

CString AfxOpenFilePath(int fd, bool folder)
{
    CString path;
    path.Format(L"/proc/self/fd/%d", fd);
    if (folder)
        path += PATH_SEP;
    return path;
}

std::optional<CString> AfxExactShownPath(const CString& shown)
{
    const QChar replacement(char16_t(0xFFFD));
    if (!shown.q().contains(replacement))
        return shown;

    // Walk the levels; every one that holds U+FFFD is matched against its
    // folder's entries as such a dialog would have shown them.
    const QStringList parts = shown.q().split(QChar(PATH_SEP));
    CString exact;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            exact += PATH_SEP;
        const QString& part = parts[i];
        if (!part.contains(replacement)) {
            exact += CString(part);
            continue;
        }
        const CString folder = i == 0 ? CString(L".") : (exact.GetLength() > 1 ? exact.Left(exact.GetLength() - 1) : exact);
        DIR* dir = ::opendir(folder.ToLocal8Bit().c_str());
        if (!dir)
            return std::nullopt;
        std::vector<std::string> matches;
        while (const dirent* entry = ::readdir(dir)) {
            if (QFile::decodeName(entry->d_name) == part)
                matches.emplace_back(entry->d_name);
        }
        ::closedir(dir);
        if (matches.size() != 1)
            return std::nullopt;
        exact += CString::FromLocal8Bit(matches.front());
    }
    return exact;
}
