// The framework's archive in store mode: buffers what is written and hands it
// to the file in blocks. Failures are returned, not thrown.
#pragma once

#include "platform/core/file.h"

#include <vector>

class CArchive {
public:
    enum Mode {
        store = 0,
        load = 1
    };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096);
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    ~CArchive();

    // FALSE when the file refused bytes: then nothing more is written.
    BOOL Write(const void* lpBuf, UINT nMax);
    // Writes what the buffer still holds; FALSE when that failed or an
    // earlier write did.
    BOOL Close();

private:
    BOOL Flush();

    CFile* m_pFile;
    std::vector<BYTE> m_buffer;
    size_t m_nUsed = 0;
    bool m_bFailed = false;
    bool m_bClosed = false;
};
