// Directory search in the framework's shape, on readdir.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/files.h"
#include "platform/core/wintypes.h"

#include <cstdint>
#include <vector>

class CFileFind {
public:
    CFileFind() = default;
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;
    virtual ~CFileFind() { Close(); }

    // "folder/*.*" (or "folder/*") searches the folder, every entry in
    // readdir order, "." and ".." included; any other path finds that one
    // entry, its name taken literally. FALSE when nothing is found. FindNextFile then steps onto
    // the first entry.
    BOOL FindFile(const CString& pattern = CString(L"*.*"));
    // Moves to the next entry; FALSE when that entry is the last one.
    BOOL FindNextFile();
    void Close();

    BOOL IsDots() const;
    BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
    BOOL MatchesMask(DWORD mask) const;
    // The searched folder, made absolute, one separator and the entry's name.
    CString GetFilePath() const;
    CString GetFileName() const;
    // Size of the entry itself (a link is not followed), from lstat.
    std::uint64_t GetLength() const;

private:
    struct Entry {
        CString name;
        DWORD attributes = 0;
        std::uint64_t length = 0;
    };

    const Entry* Current() const;

    CString m_folder;
    std::vector<Entry> m_entries;
    int m_current = -1;
};
