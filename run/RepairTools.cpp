#include "run/RepairTools.h"

#include "platform/core/filefind.h"
#include "platform/core/files.h"
#include "platform/core/paths.h"
#include "platform/shell/process.h"

#include <algorithm>

namespace {

const wchar_t* const FFMPEG_PROGRAM = L"ffmpeg";
const wchar_t* const PARSER_PROGRAM = L"ZelmarImageParser";
const std::uint64_t SMALL_FILE_LIMIT = 500;
// Names in ffmpeg's private folder: a link to the open input and its output.
const wchar_t* const FFMPEG_INPUT = L"input";
const wchar_t* const FFMPEG_OUTPUT = L"output";

// The name's extension with its dot, when it is letters and digits only;
// nothing else can be read as a pattern.
CString FfmpegExtension(const CString& strFileName)
{
    const int nDot = strFileName.ReverseFind(L'.');
    if (nDot < 0 || nDot + 1 >= strFileName.GetLength())
        return CString();
    const CString strExtension = strFileName.Mid(nDot + 1);
    for (int i = 0; i < strExtension.GetLength(); ++i) {
        const wchar_t c = strExtension[i];
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')))
            return CString();
    }
    return L"." + strExtension;
}

int BytesOnDisk(const CString& strText)
{
    return int(strText.ToLocal8Bit().size());
}

// The plain files directly in a folder, by name.
std::vector<CString> FileNamesIn(const CString& strFolder)
{
    CList<CString> files;
    ListFilesInFolder(strFolder, files);
    std::vector<CString> names;
    while (!files.IsEmpty())
        names.push_back(GetFileNameFromPath(files.RemoveHead()));
    return names;
}

// ffmpeg reads patterns, protocols and options into names, so it sees none
// of ours, and it never writes into the job folder: it reads the open input
// through a link that keeps the extension it chooses formats by, and writes
// a name of its own choosing, both in a private folder on a file system with
// links. A complete output is then copied into the job folder under its own
// name, never over anything; an output of a run that failed is dropped.
void RunFfmpeg(int nInput, int nFolder, const CString& strOutputName)
{
    const CString strPrivate = AfxCreatePrivateFolder();
    if (strPrivate.IsEmpty())
        return;
    const int nPrivate = AfxOpenFolderNoFollow(strPrivate);
    if (nPrivate >= 0) {
        const std::vector<int> handed = {nInput, nPrivate};
        const CString strHandedInput = AfxInheritedFilePath(0, false);
        const CString strHandedFolder = AfxInheritedFilePath(1, true);
        const CString strHere = AfxOpenFilePath(nPrivate, true);
        const CString strExtension = FfmpegExtension(strOutputName);
        const CString strLink = FFMPEG_INPUT + strExtension;
        const CString strOutput = FFMPEG_OUTPUT + strExtension;

        // Without a link ffmpeg still reads the input, by its contents alone.
        const CString strInput = CreateSymbolicLinkW(strHere + strLink, strHandedInput, 0) ? strHandedFolder + strLink : strHandedInput;
        if (RunProgramAndWait(FFMPEG_PROGRAM, {L"-i", strInput, L"-vf", L"scale=-1:-1", strHandedFolder + strOutput}, handed))
            CopyFileW(strHere + strOutput, AfxOpenFilePath(nFolder, true) + strOutputName, TRUE);
        AfxCloseFile(nPrivate);
    }
    AfxRemovePrivateFolder(strPrivate);
}

}  // namespace

CString FitNameToLength(CString strName, int nMaxBytes, bool bKeepExtension)
{
    if (BytesOnDisk(strName) <= nMaxBytes)
        return strName;
    CString strTail;
    const int nDot = bKeepExtension ? strName.ReverseFind(L'.') : -1;
    if (nDot > 0 && BytesOnDisk(strName.Mid(nDot)) < nMaxBytes) {
        strTail = strName.Mid(nDot);
        strName = strName.Left(nDot);
    }
    const int nRoom = nMaxBytes - BytesOnDisk(strTail);

    // Whole characters only: a pair of surrogates is one, and each lone one
    // stands for one byte of a name that is not UTF-8.
    int nKept = 0;
    int nBytes = 0;
    const int nLength = strName.GetLength();
    while (nKept < nLength) {
        const wchar_t c = strName[nKept];
        const bool bPair = c >= 0xD800 && c <= 0xDBFF && nKept + 1 < nLength && strName[nKept + 1] >= 0xDC00 && strName[nKept + 1] <= 0xDFFF;
        const int nUnits = bPair ? 2 : 1;
        const int nCharBytes = BytesOnDisk(strName.Mid(nKept, nUnits));
        if (nBytes + nCharBytes > nRoom)
            break;
        nBytes += nCharBytes;
        nKept += nUnits;
    }
    return strName.Left(nKept) + strTail;
}

CRepairJob::CRepairJob(CString strInputFile, CString strJobFolder, CWnd* pInfoWnd, CWnd* pProgressWnd)
    : m_strInputFile(strInputFile)
    , m_strJobFolder(strJobFolder)
    , m_pInfoWnd(pInfoWnd)
    , m_pProgressWnd(pProgressWnd)
    , m_bDeleteInput(false)
{
}

void RunRepairTools(CRepairJob job)
{
    CString strFileName = GetFileNameFromPath(job.m_strInputFile);

    // The programs work in the job folder that was made for this job, through
    // a handle on it: a link or another folder put at its name later leads
    // nowhere else. A queued path that is no longer a plain file (a FIFO
    // would hold a program for ever), or no longer the kind it was queued as,
    // is not handed on.
    const int nFolder = AfxOpenFolderNoFollow(job.m_strJobFolder);
    if (nFolder < 0)
        return;
    const CString strHere = AfxOpenFilePath(nFolder, true);
    const int nInput = AfxOpenPlainFile(job.m_strInputFile);
    if (nInput >= 0) {
        // A name one or two characters longer than the file system takes is
        // cut, its extension kept.
        const int nMaxName = AfxMaxNameLength(strHere);
        RunFfmpeg(nInput, nFolder, FitNameToLength(L"_" + strFileName, nMaxName, true));

        // Runs whatever became of ffmpeg. What it leaves after a failure
        // (a cut picture when the disk filled) is no result.
        const std::vector<CString> before = FileNamesIn(strHere);
        const std::vector<int> handed = {nFolder, nInput};
        if (!RunProgramAndWait(PARSER_PROGRAM,
                               {AfxInheritedFilePath(1, false), AfxInheritedFilePath(0, true) + FitNameToLength(L"__" + strFileName, nMaxName, true)},
                               handed)) {
            for (const CString& strName : FileNamesIn(strHere)) {
                if (std::find(before.begin(), before.end(), strName) == before.end())
                    _wunlink(strHere + strName);
            }
        }
        AfxCloseFile(nInput);
    }

    CList<CString> files;
    ListFilesInFolder(strHere, files);
    while (!files.IsEmpty())
        DeleteSmallFile(files.RemoveHead());
    AfxCloseFile(nFolder);
}

bool RunProgramAndWait(CString strProgram, std::vector<CString> arguments, std::vector<int> inheritedFiles)
{
    CString strExePath = AfxGetModuleFileName();
    if (strExePath.IsEmpty())
        return false;  // no folder to look in: start nothing rather than guess
    CString strFolder = strExePath.Left(strExePath.ReverseFind(PATH_SEP));
    if (strFolder.IsEmpty() || strFolder[strFolder.GetLength() - 1] != PATH_SEP)
        strFolder += PATH_SEP;

    SHELLEXECUTEINFOW sei;
    sei.lpFile = strFolder + strProgram;
    sei.arguments = arguments;
    sei.inheritedFiles = inheritedFiles;
    if (!ShellExecuteExW(&sei))
        return false;
    DWORD dwExitCode = STILL_ACTIVE;
    if (sei.hProcess) {
        WaitForSingleObject(sei.hProcess, INFINITE);
        GetExitCodeProcess(sei.hProcess, &dwExitCode);
        CloseHandle(sei.hProcess);
    }
    return dwExitCode == 0;
}

void ListFilesInFolder(CString strFolder, CList<CString>& files)
{
    CFileFind finder;
    BOOL bWorking = finder.FindFile(strFolder + PATH_SEP + L"*.*");
    while (bWorking) {
        bWorking = finder.FindNextFile();
        if (finder.IsDots())
            continue;
        if (finder.MatchesMask(FILE_ATTRIBUTE_DIRECTORY))
            continue;
        files.AddTail(finder.GetFilePath());
    }
    finder.Close();
}

void DeleteSmallFile(CString strPath)
{
    CFileFind finder;
    BOOL bWorking = finder.FindFile(strPath);
    while (bWorking) {
        bWorking = finder.FindNextFile();
        if (finder.IsDots())
            continue;
        if (finder.GetLength() < SMALL_FILE_LIMIT)
            _wunlink(finder.GetFilePath());
    }
    finder.Close();
}

CString GetFileNameFromPath(CString strPath)
{
    return strPath.Mid(strPath.ReverseFind(PATH_SEP) + 1);
}
