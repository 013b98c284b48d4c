#include "run/RepairTools.h"

#include "platform/core/filefind.h"
#include "platform/core/files.h"
#include "platform/core/paths.h"
#include "platform/shell/process.h"

namespace {

const wchar_t* const FFMPEG_PROGRAM = L"ffmpeg";
const wchar_t* const PARSER_PROGRAM = L"ZelmarImageParser";
const std::uint64_t SMALL_FILE_LIMIT = 500;
// Private names in the job folder: ffmpeg's input link and its output, which
// is renamed to its own name once ffmpeg has ended.
const wchar_t* const FFMPEG_INPUT = L".ffmpeg-input";
const wchar_t* const FFMPEG_OUTPUT = L".ffmpeg-output";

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

}  // namespace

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
    // a handle on it: a link put at its name later leads nowhere else. A
    // queued path that is no longer a plain file (a FIFO would hold a program
    // for ever) is not handed on.
    const int nFolder = AfxOpenFolderNoFollow(job.m_strJobFolder);
    if (nFolder < 0)
        return;
    const int nInput = AfxOpenPlainFile(job.m_strInputFile);
    if (nInput >= 0) {
        const std::vector<int> handed = {nFolder, nInput};
        const CString strFolder = AfxInheritedFilePath(0, true);
        const CString strInput = AfxInheritedFilePath(1, false);

        // ffmpeg reads patterns, protocols and options into names, so it sees
        // none of ours: it reads a private link to the open input and writes
        // a private name, both keeping the extension it chooses formats by.
        const CString strExtension = FfmpegExtension(strFileName);
        const CString strLink = FFMPEG_INPUT + strExtension;
        const CString strOutput = FFMPEG_OUTPUT + strExtension;
        const CString strHere = AfxOpenFilePath(nFolder, true);
        const bool bLinked = CreateSymbolicLinkW(strHere + strLink, strInput, 0);
        if (bLinked) {
            RunProgramAndWait(FFMPEG_PROGRAM,
                              {L"-i", strFolder + strLink, L"-vf", L"scale=-1:-1", strFolder + strOutput},
                              handed);
            _wunlink(strHere + strLink);
            MoveFileW(strHere + strOutput, strHere + L"_" + strFileName);
        }

        // Runs whatever became of ffmpeg.
        RunProgramAndWait(PARSER_PROGRAM, {strInput, strFolder + L"__" + strFileName}, handed);
        AfxCloseFile(nInput);
    }

    CList<CString> files;
    ListFilesInFolder(AfxOpenFilePath(nFolder, true), files);
    while (!files.IsEmpty())
        DeleteSmallFile(files.RemoveHead());
    AfxCloseFile(nFolder);
}

void RunProgramAndWait(CString strProgram, std::vector<CString> arguments, std::vector<int> inheritedFiles)
{
    CString strExePath = AfxGetModuleFileName();
    if (strExePath.IsEmpty())
        return;  // no folder to look in: start nothing rather than guess
    CString strFolder = strExePath.Left(strExePath.ReverseFind(PATH_SEP));
    if (strFolder.IsEmpty() || strFolder[strFolder.GetLength() - 1] != PATH_SEP)
        strFolder += PATH_SEP;

    SHELLEXECUTEINFOW sei;
    sei.lpFile = strFolder + strProgram;
    sei.arguments = arguments;
    sei.inheritedFiles = inheritedFiles;
    if (!ShellExecuteExW(&sei))
        return;
    if (sei.hProcess) {
        WaitForSingleObject(sei.hProcess, INFINITE);
        CloseHandle(sei.hProcess);
    }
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
