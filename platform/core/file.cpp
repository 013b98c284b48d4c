/*
 * CFile owns one POSIX descriptor in m_fd, -1 while closed. Open first closes any earlier file,
 * then turns the framework's mode bits into open flags, and Write keeps writing until every byte
 * is taken.
 */
#include "platform/core/file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

CFile::~CFile()
{
    Close();
}

BOOL CFile::Open(const wchar_t* lpszFileName, UINT nOpenFlags, CFileException*)
{
    Close();
    const CString path(lpszFileName);
    if (path.IsEmpty())
        return FALSE;
    int flags = O_CLOEXEC;
    // The low two bits pick the access; 0 and 3 both open read-only.
    switch (nOpenFlags & 0x3) {
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    if (nOpenFlags & modeCreate)
        flags |= O_CREAT | O_TRUNC;
    m_fd = ::open(path.ToLocal8Bit().c_str(), flags, 0666);
    return m_fd >= 0;
}

BOOL CFile::Write(const void* lpBuf, UINT nCount)
{
    if (m_fd < 0)
        return FALSE;
    const auto* p = static_cast<const char*>(lpBuf);
    while (nCount > 0) {
        const ssize_t n = ::write(m_fd, p, nCount);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FALSE;
        }
        // A write that takes no byte would loop forever, so it counts as failure.
        if (n == 0)
            return FALSE;
        p += n;
        nCount -= UINT(n);
    }
    return TRUE;
}

void CFile::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
