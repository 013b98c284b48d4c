/*
 * Maps the Win32 and C runtime file calls onto POSIX calls, with paths passed as local file-system
 * bytes. The globals below are shared by every call and guarded by g_mutex: the test seams
 * (module-folder override, directory hook, refusals) and two records that link calls together.
 * CreateDirectoryW notes the device, inode and owner of each folder it makes, and
 * AfxOpenFolderNoFollow later refuses any other folder at that path.
 * AfxGetFileAttributesNotingLinks notes which paths are links, and AfxOpenPlainFile follows a link
 * only at such a path, so the attributes call has to come before the open.
 */
#include "platform/core/files.h"

#include "platform/core/paths.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <vector>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards every global here; the hook and refusals are copied out under it, so a hook or a
// file-system call never runs with it held.
std::mutex g_mutex;
CString g_moduleFolderOverride;
CreateDirectoryHook g_createDirectoryHook;
FileSystemRefusals g_refusals;

// What CreateDirectoryW made, by path: the folder as it was right after it
// was made, and whether its owner is one the folder may have (the user, or
// on a file system that gives every entry one owner, its parent's).
struct MadeFolder {
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    bool ownerAccepted = false;
};
// Keyed by the trimmed local bytes, so "a/b/" and "a/b" share one record. A record whose look
// failed keeps ownerAccepted false, and AfxOpenFolderNoFollow then refuses the path.
std::map<std::string, MadeFolder> g_madeFolders;
// The paths that AfxGetFileAttributesNotingLinks found to be links.
std::set<std::string> g_linkPaths;

// The path's bytes without closing separators; "/" stays.
std::string LocalTrimmed(const CString& path)
{
    std::string local = path.ToLocal8Bit();
    // "/a/b//" becomes "/a/b", and "///" stops at "/".
    while (local.size() > 1 && local.back() == '/')
        local.pop_back();
    return local;
}

bool HasWriteBit(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Removes everything inside the open folder, links as links, sub-folders
// with what they hold.
void RemoveEntriesIn(int folder)
{
    // Lists through a duplicate, because closedir also closes the descriptor that fdopendir took,
    // and the caller still needs its own for unlinkat.
    const int listed = ::dup(folder);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    // Names are gathered first and removed afterwards, so the folder is not changed while readdir
    // walks it.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        // Without AT_REMOVEDIR this removes files and links alike and fails on a folder. The
        // folder is then opened with O_NOFOLLOW, so a link swapped in is never entered.
        if (::unlinkat(folder, name.c_str(), 0) == 0)
            continue;
        const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0)
            continue;
        RemoveEntriesIn(inner);
        ::close(inner);
        ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
}

DWORD AttributesOf(const struct stat& st, const CString& path)
{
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
    // lastIndexOf gives -1 without a separator, so mid(0) keeps the whole name. "/home/u/.cache/"
    // yields ".cache", which counts as hidden.
    name = name.mid(name.lastIndexOf(QChar(PATH_SEP)) + 1);
    if (name.startsWith(u'.') && name != u"." && name != u"..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // A writable regular file with a plain name has no bit set and gets FILE_ATTRIBUTE_NORMAL.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

DWORD GetFileAttributesW(const CString& path)
{
    struct stat st;
    // stat follows links, so a dangling link fails here.
    if (path.IsEmpty() || ::stat(path.ToLocal8Bit().c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    return AttributesOf(st, path);
}

DWORD AfxGetFileAttributesNotingLinks(const CString& path)
{
    // One look for a path that is no link, as GetFileAttributesW's.
    const std::string local = path.ToLocal8Bit();
    struct stat st;
    if (local.empty() || ::lstat(local.c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    const bool link = S_ISLNK(st.st_mode);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A path that is no longer a link is dropped, so AfxOpenPlainFile stops following it. The
        // empty check skips the lookup in the common case.
        if (link)
            g_linkPaths.insert(local);
        else if (!g_linkPaths.empty())
            g_linkPaths.erase(local);
    }
    // A dangling link stays noted but answers INVALID_FILE_ATTRIBUTES.
    if (link && ::stat(local.c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    return AttributesOf(st, path);
}

BOOL CreateDirectoryW(const CString& path, void* /*securityAttributes*/)
{
    CreateDirectoryHook hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // g_mutex is not recursive, so a hook that called back into this layer while it was held
        // would deadlock.
        hook = g_createDirectoryHook;
    }
    if (hook) {
        if (std::optional<BOOL> result = hook(path))
            return *result;
    }

    // Made and looked at through a handle on the parent, so that the look is
    // at the entry just made, however the path's upper levels change.
    const std::string local = LocalTrimmed(path);
    const std::size_t slash = local.rfind('/');
    const std::string leaf = slash == std::string::npos ? local : local.substr(slash + 1);
    // Only "/" or an empty path get here; the plain mkdir answers, and no record is kept.
    if (leaf.empty())
        return ::mkdir(local.c_str(), 0777) == 0;
    // "x" gives ".", "/x" gives "/", "a/b" gives "a".
    const std::string parent = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/")
                                                                                          : local.substr(0, slash);
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return FALSE;
    const bool made = ::mkdirat(parentFd, leaf.c_str(), 0777) == 0;
    if (made) {
        MadeFolder record;
        struct stat st;
        struct stat parentSt;
        // AT_SYMLINK_NOFOLLOW looks at the entry itself. The owner is accepted when it is the
        // effective user, or when it matches the parent's owner on the same device.
        if (::fstatat(parentFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && ::fstat(parentFd, &parentSt) == 0) {
            record = {st.st_dev, st.st_ino, st.st_uid,
                      st.st_uid == ::geteuid() || (st.st_uid == parentSt.st_uid && st.st_dev == parentSt.st_dev)};
        }
        std::lock_guard<std::mutex> lock(g_mutex);
        // Replaces any earlier record, so only the folder made last at this path is accepted.
        g_madeFolders[local] = record;
    }
    ::close(parentFd);
    return made;
}

BOOL RemoveDirectoryW(const CString& path)
{
    if (::rmdir(path.ToLocal8Bit().c_str()) != 0)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_mutex);
    // The record is erased under the trimmed key even though rmdir got the path as given.
    g_madeFolders.erase(LocalTrimmed(path));
    return TRUE;
}

int _wunlink(const CString& path)
{
    const std::string local = path.ToLocal8Bit();
    struct stat st;
    if (::lstat(local.c_str(), &st) != 0)
        return -1;
    // A link can always be removed; a non-link without any write bit is refused.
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
    // end is 0 only for an empty path; a lone "/" keeps its one character.
    if (end == 0 || ::lstat(path.Left(end).ToLocal8Bit().c_str(), &st) != 0)
        return -1;
    return 0;
}

CString AfxGetModuleFileName()
{
    std::string target;
    // readlink does not zero-terminate, and it truncates silently, so a full buffer might be cut
    // short; the size doubles (256, 512, ...) until the answer is shorter.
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
    // The override is not empty here, so the last character exists. Override "/t" and executable
    // "/usr/bin/app" give "/t/app".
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

BOOL CopyFileW(const CString& from, const CString& to, BOOL failIfExists)
{
    // Replacing is not supported, so FALSE comes back without any attempt.
    if (!failIfExists)
        return FALSE;
    std::optional<std::uint64_t> room;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        room = g_refusals.roomForWrites;
    }
    // O_NONBLOCK keeps open from hanging on a FIFO, and O_NOFOLLOW refuses a link at `from`; fstat
    // then rejects anything but a regular file.
    const int in = ::open(from.ToLocal8Bit().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return FALSE;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return FALSE;
    }
    const std::string target = to.ToLocal8Bit();
    // O_EXCL with O_NOFOLLOW fails when anything, even a dangling link, is already at `to`.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return FALSE;
    }

    bool ok = true;
    std::uint64_t written = 0;
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            std::size_t chunk = std::size_t(got - done);
            // With room 100000 and 64 KiB reads, the first write takes 65536 and the second is cut
            // to 34464. The rest of that read then gets chunk 0 and fails with ENOSPC.
            if (room && written + chunk > *room)
                chunk = std::size_t(*room - written);
            if (chunk == 0) {
                errno = ENOSPC;
                ok = false;
                break;
            }
            const ssize_t n = ::write(out, buffer.data() + done, chunk);
            // The same chunk is tried again; done has not moved.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            done += n;
            written += std::uint64_t(n);
        }
        if (!ok)
            break;
    }
    ::close(in);
    // Some file systems tell of a full disk only when the file is closed.
    if (::close(out) != 0)
        ok = false;
    // The target was created by this call (O_EXCL), so a failed copy leaves nothing behind.
    if (!ok)
        ::unlink(target.c_str());
    return ok;
}

BOOL CreateSymbolicLinkW(const CString& link, const CString& target, DWORD flags)
{
    (void)flags;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_refusals.links) {
            errno = ENOSYS;
            return FALSE;
        }
    }
    // symlink fails when anything is already at `link`.
    return ::symlink(target.ToLocal8Bit().c_str(), link.ToLocal8Bit().c_str()) == 0;
}

CString AfxCreatePrivateFolder()
{
    std::vector<std::string> bases;
    const char* tmpdir = std::getenv("TMPDIR");
    // Only an absolute TMPDIR is tried, and "/tmp" is always kept as the fallback.
    if (tmpdir && tmpdir[0] == '/')
        bases.emplace_back(tmpdir);
    bases.emplace_back("/tmp");
    for (std::string base : bases) {
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        // A base of "/" gives "/.private-XXXXXX" rather than a doubled separator. mkdtemp replaces
        // the X's in place and makes the folder with mode 0700.
        std::string folder = (base == "/" ? std::string() : base) + "/.private-XXXXXX";
        if (::mkdtemp(folder.data()))
            return CString::FromLocal8Bit(folder);
    }
    return CString();
}

void AfxRemovePrivateFolder(const CString& path)
{
    const std::string local = LocalTrimmed(path);
    // O_NOFOLLOW keeps a link at the path from being emptied; rmdir then removes the emptied
    // folder.
    const int fd = ::open(local.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    RemoveEntriesIn(fd);
    ::close(fd);
    ::rmdir(local.c_str());
}

int AfxMaxNameLength(const CString& folder)
{
    const long limit = ::pathconf(LocalTrimmed(folder).c_str(), _PC_NAME_MAX);
    // pathconf gives -1 on error or when there is no limit; that, and values of 4096 or more, fall
    // back to 255.
    return limit > 0 && limit < 4096 ? int(limit) : 255;
}

void AfxSetFileSystemRefusals(const FileSystemRefusals& refusals)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_refusals = refusals;
}

int AfxOpenFolderNoFollow(const CString& path)
{
    // A closing separator would make the kernel follow a link at the name.
    const std::string local = LocalTrimmed(path);
    if (local.empty())
        return -1;
    const int fd = ::open(local.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (ok) {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto made = g_madeFolders.find(local);
        // A path without a record must belong to the effective user. A recorded path must still be
        // the same device, inode and owner, and that owner must have been accepted when the folder
        // was made.
        if (made == g_madeFolders.end())
            ok = st.st_uid == ::geteuid();
        else
            ok = made->second.ownerAccepted && made->second.device == st.st_dev && made->second.inode == st.st_ino
                 && made->second.owner == st.st_uid;
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int AfxOpenPlainFile(const CString& path)
{
    if (path.IsEmpty())
        return -1;
    const std::string local = path.ToLocal8Bit();
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A path not noted as a link is opened with O_NOFOLLOW, so a link put there since fails.
        if (g_linkPaths.count(local) == 0)
            flags |= O_NOFOLLOW;
    }
    const int fd = ::open(local.c_str(), flags);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int fileFlags = ::fcntl(fd, F_GETFL);
    // O_NONBLOCK was only for the open; cleared, later reads wait for data as usual.
    if (fileFlags >= 0)
        ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK);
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
    // Descriptor 7 gives "/proc/self/fd/7", or "/proc/self/fd/7/" for a folder.
    path.Format(L"/proc/self/fd/%d", fd);
    if (folder)
        path += PATH_SEP;
    return path;
}

std::optional<CString> AfxExactShownPath(const CString& shown)
{
    const QChar replacement(char16_t(0xFFFD));
    // A path without U+FFFD already names the disk entry and is returned unchanged.
    if (!shown.q().contains(replacement))
        return shown;

    // Walk the levels; every one that holds U+FFFD is matched against its
    // folder's entries as such a dialog would have shown them.
    const QStringList parts = shown.q().split(QChar(PATH_SEP));
    // Splitting "/a/b" gives "", "a", "b"; the empty first part rebuilds the leading separator.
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
            // decodeName turns the entry's bytes into text the way the dialog showed them, U+FFFD
            // included, so they can be compared with the shown part.
            if (QFile::decodeName(entry->d_name) == part)
                matches.emplace_back(entry->d_name);
        }
        ::closedir(dir);
        // With no match or several, the path cannot be pinned to one entry.
        if (matches.size() != 1)
            return std::nullopt;
        exact += CString::FromLocal8Bit(matches.front());
    }
    return exact;
}
