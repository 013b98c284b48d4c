#include "platform/core/file.h"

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

void CFile::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
