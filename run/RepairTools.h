// The two outside programs of a repair job and the clean-up after them.
#pragma once

#include "platform/core/clist.h"
#include "platform/core/cstring.h"

#include <vector>

class CWnd;

// One file's repair job, handed by value to RunRepairTools.
class CRepairJob {
public:
    CRepairJob(CString strInputFile, CString strJobFolder, CWnd* pInfoWnd, CWnd* pProgressWnd);

    CString m_strInputFile;  // the damaged file, as queued
    CString m_strJobFolder;  // ends with a separator
    CWnd* m_pInfoWnd;        // carried, not read
    CWnd* m_pProgressWnd;    // carried, not read
    bool m_bDeleteInput;     // always false: the damaged file is never touched
};

// Runs ffmpeg and then the image parser on the job's file, each awaited, then
// deletes every file under 500 bytes directly in the job folder.
void RunRepairTools(CRepairJob job);

// Starts a program from the executable's folder with its arguments, one list
// entry per argument, and returns when it has ended or failed to start: true
// only when it ran and ended with exit code 0. The open files are handed on
// as the program's descriptors 3, 4, ...
bool RunProgramAndWait(CString strProgram, std::vector<CString> arguments, std::vector<int> inheritedFiles = {});

// Appends the full paths of the plain files directly inside the folder.
void ListFilesInFolder(CString strFolder, CList<CString>& files);

// Deletes the file when it is smaller than 500 bytes.
void DeleteSmallFile(CString strPath);

// The name cut by whole characters to at most nMaxBytes bytes on disk, from
// the end, or when bKeepExtension from the end of the part before the last
// dot, so that the extension stays.
CString FitNameToLength(CString strName, int nMaxBytes, bool bKeepExtension);

// The text after the last separator; the whole path when there is none.
CString GetFileNameFromPath(CString strPath);
