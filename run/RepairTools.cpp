#include "run/RepairTools.h"

#include "platform/core/filefind.h"
#include "platform/core/files.h"
#include "platform/core/paths.h"
#include "platform/shell/process.h"

namespace {

const wchar_t* const FFMPEG_PROGRAM = L"ffmpeg";
const wchar_t* const PARSER_PROGRAM = L"ZelmarImageParser";
const std::uint64_t SMALL_FILE_LIMIT = 500;

} // namespace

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

    // Each path is one argument, whatever characters it holds. The output
    // paths start with the job folder, which is absolute, so ffmpeg can never
    // take one for an option; the input follows "-i" as its value.
    RunProgramAndWait(FFMPEG_PROGRAM,
                      {L"-i", job.m_strInputFile, L"-vf", L"scale=-1:-1",
                       job.m_strJobFolder + L"_" + strFileName});

    // Runs whatever became of ffmpeg.
    RunProgramAndWait(PARSER_PROGRAM,
                      {job.m_strInputFile, job.m_strJobFolder + L"__" + strFileName});

    CList<CString> files;
    ListFilesInFolder(job.m_strJobFolder, files);
    while (!files.IsEmpty())
        DeleteSmallFile(files.RemoveHead());
}

void RunProgramAndWait(CString strProgram, std::vector<CString> arguments)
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
