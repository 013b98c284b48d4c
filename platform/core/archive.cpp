/*
 * Store-mode writing for CArchive. Write copies bytes into a buffer whose size is fixed at
 * construction, and Flush hands the buffer to the CFile only once it is full; Close, or the
 * destructor, flushes the rest. A refused write sets m_bFailed, which stays set: from then on
 * Write returns FALSE and nothing more reaches the file.
 */
#include "platform/core/archive.h"

#include <algorithm>
#include <cstring>

CArchive::CArchive(CFile* pFile, UINT, int nBufSize)
    : m_pFile(pFile)
    , m_buffer(size_t(nBufSize > 0 ? nBufSize : 4096)) {}

CArchive::~CArchive()
{
    if (!m_bClosed)
        Close();
}

BOOL CArchive::Flush()
{
    if (m_nUsed && !m_bFailed) {
        if (!m_pFile || !m_pFile->Write(m_buffer.data(), UINT(m_nUsed)))
            m_bFailed = true;
    }
    // The buffered bytes are dropped even when the file refused them, so a later Flush never sends
    // them again.
    m_nUsed = 0;
    return !m_bFailed;
}

BOOL CArchive::Write(const void* lpBuf, UINT nMax)
{
    if (m_bFailed || m_bClosed)
        return FALSE;
    const auto* p = static_cast<const BYTE*>(lpBuf);
    // With the default 4096-byte buffer, a 10000-byte write passes on two full blocks of 4096 and
    // leaves 1808 bytes buffered until the next full block or Close.
    while (nMax > 0) {
        if (m_nUsed == m_buffer.size() && !Flush())
            return FALSE;
        const size_t n = std::min<size_t>(nMax, m_buffer.size() - m_nUsed);
        std::memcpy(m_buffer.data() + m_nUsed, p, n);
        m_nUsed += n;
        p += n;
        nMax -= UINT(n);
    }
    return TRUE;
}

BOOL CArchive::Close()
{
    if (m_bClosed)
        return !m_bFailed;
    Flush();
    m_bClosed = true;
    return !m_bFailed;
}
