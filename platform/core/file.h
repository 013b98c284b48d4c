// Files opened in the framework's way.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

class CFileException;

class CFile {
public:
    enum OpenFlags : UINT {
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,
    };

    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // FALSE when the file cannot be opened; modeCreate makes it or empties
    // it. No exception is thrown; pError is not filled.
    virtual BOOL Open(const wchar_t* lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    virtual void Close();
    // Writes all nCount bytes; FALSE when the file took fewer (a full disk).
    virtual BOOL Write(const void* lpBuf, UINT nCount);

protected:
    int m_fd = -1;
};

class CStdioFile : public CFile {
};
