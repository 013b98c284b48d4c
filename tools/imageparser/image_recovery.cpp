#include "tools/imageparser/image_recovery.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace imageparser {

namespace {

std::string Reason(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// The input through pread: a failing medium yields a read error rather than a
// signal, and the unreadable rest is treated as the end of the file.
class FileSource : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    std::uint64_t Size() const override { return m_size; }

    std::size_t ReadAt(std::uint64_t pos, std::uint8_t* buf, std::size_t len) override
    {
        std::size_t done = 0;
        while (done < len && pos + done < m_size) {
            const ssize_t n = ::pread(m_fd, buf + done, len - done, static_cast<off_t>(pos + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_size = pos + done;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    int m_fd;
    std::uint64_t m_size;
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

int OpenReadOnly(const std::string& path)
{
    // O_NONBLOCK so that a FIFO cannot hold us in open(); O_NOATIME where the
    // owner allows it, so that not even the access time changes.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(path.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(path.c_str(), flags);
    return fd;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CopyStream(ByteSource& source, const JpegStream& stream, int out)
{
    std::vector<std::uint8_t> buf(1 << 20);
    std::uint64_t pos = stream.offset;
    const std::uint64_t end = stream.offset + stream.length;
    while (pos < end) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), end - pos));
        const std::size_t got = source.ReadAt(pos, buf.data(), want);
        if (got != want)
            return false;
        if (!WriteAll(out, buf.data(), got))
            return false;
        pos += got;
    }
    static const std::uint8_t kEoi[2] = {0xFF, 0xD9};
    return !stream.appendEoi || WriteAll(out, kEoi, sizeof kEoi);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

RecoverStatus RecoverLargestJpeg(const std::string& inputPath, const std::string& outputPath,
                                 std::string* detail)
{
    std::string ignored;
    std::string& why = detail ? *detail : ignored;

    FileDescriptor in(OpenReadOnly(inputPath));
    if (in.Get() < 0) {
        why = Reason("cannot open input");
        return RecoverStatus::InputUnreadable;
    }
    struct stat inInfo {};
    if (::fstat(in.Get(), &inInfo) != 0) {
        why = Reason("cannot stat input");
        return RecoverStatus::InputUnreadable;
    }
    if (!S_ISREG(inInfo.st_mode)) {
        why = "input is not a plain file";
        return RecoverStatus::InputUnreadable;
    }

    if (outputPath.empty() || outputPath.back() == '/') {
        why = "output path names no file";
        return RecoverStatus::OutputFailed;
    }
    // The output replaces whatever its path names; that must never be the
    // input, under any spelling or through any link.
    struct stat outInfo {};
    if (::stat(outputPath.c_str(), &outInfo) == 0 && outInfo.st_dev == inInfo.st_dev
        && outInfo.st_ino == inInfo.st_ino) {
        why = "output path names the input";
        return RecoverStatus::OutputIsInput;
    }

    FileSource source(in.Get(), static_cast<std::uint64_t>(inInfo.st_size));
    const std::optional<JpegStream> found = FindLargestJpeg(source);
    if (!found) {
        why = "no JPEG stream found";
        return RecoverStatus::NothingFound;
    }

    // Written beside the output and renamed onto it when complete, so that a
    // failure or crash never leaves a partial image under the output's name.
    std::string temp = FolderOf(outputPath) + "/.recovered-XXXXXX";
    FileDescriptor out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.Get() < 0) {
        why = Reason("cannot create output");
        return RecoverStatus::OutputFailed;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);

    bool ok = CopyStream(source, *found, out.Get());
    if (!ok)
        why = Reason("cannot write output");
    if (ok && (::fchmod(out.Get(), 0666 & ~mask) != 0 || ::fsync(out.Get()) != 0)) {
        why = Reason("cannot write output");
        ok = false;
    }
    if (ok && ::close(out.Release()) != 0) {
        why = Reason("cannot write output");
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), outputPath.c_str()) != 0) {
        why = Reason("cannot create output");
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return RecoverStatus::OutputFailed;
    }
    return RecoverStatus::Written;
}

} // namespace imageparser
