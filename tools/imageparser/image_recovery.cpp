#include "tools/imageparser/image_recovery.h"

#include "tools/imageparser/jpeg_check.h"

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
// signal. The input ends where reading fails; what lies before still counts,
// even when a larger read that reached the bad spot failed whole.
class FileSource : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size, ReadFunction read)
        : m_fd(fd)
        , m_size(size)
        , m_read(read ? read : ::pread)
    {
    }
    std::uint64_t Size() const override { return m_size; }
    int Error() const { return m_error; }

    std::size_t ReadAt(std::uint64_t pos, std::uint8_t* buf, std::size_t len) override
    {
        std::size_t done = 0;
        while (done < len && pos + done < m_size) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(len - done, m_size - pos - done));
            const ssize_t n = Read(pos + done, buf + done, want);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0) {
                m_error = errno;
                const std::size_t good = ReadableBefore(pos + done, buf + done, want);
                done += good;
                if (good == want)
                    continue;  // it passed
            }
            m_size = pos + done;
            break;
        }
        return done;
    }

private:
    ssize_t Read(std::uint64_t pos, std::uint8_t* buf, std::size_t len)
    {
        for (;;) {
            const ssize_t n = m_read(m_fd, buf, len, static_cast<off_t>(pos));
            if (n >= 0 || errno != EINTR)
                return n;
        }
    }

    bool ReadFully(std::uint64_t pos, std::uint8_t* buf, std::size_t len)
    {
        while (len > 0) {
            const ssize_t n = Read(pos, buf, len);
            if (n <= 0)
                return false;
            pos += static_cast<std::uint64_t>(n);
            buf += n;
            len -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // How many bytes from pos can be read, given that len of them could not
    // in one go. Pages, then sectors, then bytes: every read that touches a
    // bad spot fails, and on a failing disk each such read can take long.
    std::size_t ReadableBefore(std::uint64_t pos, std::uint8_t* buf, std::size_t len)
    {
        std::size_t good = 0;
        for (const std::size_t step : {std::size_t(4096), std::size_t(512), std::size_t(1)}) {
            while (good < len) {
                const std::uint64_t at = pos + good;
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(len - good, step - at % step));
                if (!ReadFully(at, buf + good, n))
                    break;
                good += n;
            }
        }
        return good;
    }

    int m_fd;
    std::uint64_t m_size;
    ReadFunction m_read;
    int m_error = 0;
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd) {}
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

enum class Copy {
    Done,
    ReadFailed,
    WriteFailed
};

Copy CopyStream(ByteSource& source, const MendedJpeg& stream, int out)
{
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::uint64_t>(1 << 20, std::max<std::uint64_t>(stream.Size(), 1))));
    std::uint64_t pos = 0;
    while (pos < stream.Size()) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), stream.Size() - pos));
        const std::size_t got = stream.ReadAt(source, pos, buf.data(), want);
        if (got != want)
            return Copy::ReadFailed;
        if (!WriteAll(out, buf.data(), got))
            return Copy::WriteFailed;
        pos += got;
    }
    return Copy::Done;
}

// Writes the chosen picture: anew where decoders would find fault with the
// mended stream, else the mended stream itself, which for an intact stream
// is its own bytes.
Copy WritePicture(ByteSource& source, const Choice& choice, int out)
{
    const MendedJpeg& stream = choice.stream;
    const Judgement& j = choice.judgement;
    if (j.decodes && (j.warned || stream.dataMended || !stream.ownEnd)) {
        if (RewriteJpeg(source, stream, out))
            return Copy::Done;
        if (::ftruncate(out, 0) != 0 || ::lseek(out, 0, SEEK_SET) != 0)
            return Copy::WriteFailed;
        if (stream.progressive && !stream.ownEnd) {
            // Too large to write anew: its scans up to the last whole one,
            // a picture decoders show without complaint, less sharp.
            MendedJpeg whole = MendJpeg(source, stream.source);
            if (whole.firstScanEnd > 0 && whole.lastWholeScanEnd + 2 < whole.Size())
                whole.CutBefore(whole.lastWholeScanEnd);
            if (whole.firstScanEnd > 0)
                return CopyStream(source, whole, out);
        }
    }
    return CopyStream(source, stream, out);
}

bool EndsWithNoCase(const std::string& s, const char* suffix)
{
    const std::size_t n = std::strlen(suffix);
    if (s.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = s[s.size() - n + i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != suffix[i])
            return false;
    }
    return true;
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

}  // namespace

std::string PictureName(const std::string& outputPath)
{
    if (EndsWithNoCase(outputPath, ".jpg") || EndsWithNoCase(outputPath, ".jpeg"))
        return outputPath;
    return outputPath + ".jpg";
}

RecoverStatus RecoverMainPicture(const std::string& inputPath, const std::string& givenOutputPath,
                                 std::string* detail, ReadFunction read)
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

    if (givenOutputPath.empty() || givenOutputPath.back() == '/') {
        why = "output path names no file";
        return RecoverStatus::OutputFailed;
    }
    const std::string outputPath = PictureName(givenOutputPath);
    // The output replaces whatever its path names; that must never be the
    // input, under any spelling or through any link.
    struct stat outInfo {};
    if (::stat(outputPath.c_str(), &outInfo) == 0 && outInfo.st_dev == inInfo.st_dev
        && outInfo.st_ino == inInfo.st_ino) {
        why = "output path names the input";
        return RecoverStatus::OutputIsInput;
    }

    FileSource source(in.Get(), static_cast<std::uint64_t>(inInfo.st_size), read);
    std::optional<Choice> found = ChooseMainPicture(source);
    if (!found) {
        why = "no JPEG stream found";
        if (source.Error() != 0)
            why += std::string(" before a read error: ") + std::strerror(source.Error());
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

    // A read that fails only now shrinks the input: choose again within
    // what is left, a few times at most.
    bool ok = true;
    for (int attempt = 0;; ++attempt) {
        const Copy copied = WritePicture(source, *found, out.Get());
        if (copied == Copy::Done)
            break;
        if (copied == Copy::WriteFailed) {
            why = Reason("cannot write output");
            ok = false;
            break;
        }
        const int error = source.Error() ? source.Error() : EIO;
        if (attempt < 3)
            found = ChooseMainPicture(source);
        if (attempt < 3 && !found) {
            ::unlink(temp.c_str());
            why = std::string("no JPEG stream found before a read error: ") + std::strerror(error);
            return RecoverStatus::NothingFound;
        }
        if (attempt == 3 || ::ftruncate(out.Get(), 0) != 0 || ::lseek(out.Get(), 0, SEEK_SET) != 0) {
            ::unlink(temp.c_str());
            why = std::string("cannot read input: ") + std::strerror(error);
            return RecoverStatus::InputUnreadable;
        }
    }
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

}  // namespace imageparser
