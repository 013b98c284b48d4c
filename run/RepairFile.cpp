#include "run/RepairFile.h"

#include "mp4/Mp4Model.h"
#include "platform/core/files.h"
#include "platform/core/paths.h"
#include "platform/ui/msg.h"
#include "queue/TorvaneDlg.h"
#include "run/DirectoryManager.h"
#include "run/RepairTools.h"

CString MakeUniqueFolderPath(CString strBase, CString strName)
{
    // A name longer than the file system takes is cut to fit, counter
    // included, by whole characters of the file's name.
    const int nSep = strBase.ReverseFind(PATH_SEP);
    const CString strFolder = nSep < 0 ? CString(L".") : nSep == 0 ? CString(PATH_SEP)
                                                                   : strBase.Left(nSep);
    const int nRoom = AfxMaxNameLength(strFolder) - int(strBase.Mid(nSep + 1).ToLocal8Bit().size());

    CString strCandidate = strBase + FitNameToLength(strName, nRoom, false) + PATH_SEP;
    if (_waccess(strCandidate, 0) != 0)
        return strCandidate;

    for (int n = 0;; ++n) {
        CString strCounter;
        strCounter.Format(L"(%d)", n);
        CString strNumbered = FitNameToLength(strName, nRoom - strCounter.GetLength(), false) + strCounter;
        strCandidate = strBase + strNumbered + PATH_SEP;
        if (_waccess(strCandidate, 0) != 0)
            return strCandidate;
    }
}

void CTorvaneDlg::RepairFile(CString /*strReference*/, CString strPhotoFile, CWnd* pInfoWnd, CWnd* pProgressWnd, CString& strJobFolder)
{
    CString strFileName = GetFileNameFromPath(strPhotoFile);

    CString strExtension;
    int nDot = strFileName.ReverseFind(L'.');
    if (nDot >= 0) {
        strExtension = strFileName.Mid(nDot + 1);
        strExtension.MakeLower();
    }

    CString strRoot = m_strOutputFolder;
    if (strRoot.IsEmpty() || strRoot[strRoot.GetLength() - 1] != PATH_SEP)
        strRoot += PATH_SEP;
    CString strBase = strRoot + L"Rec_";

    // The job folder must be one this job made: when something took the
    // chosen name before the folder was made, or put another folder in its
    // place right after, the next free name is chosen. A folder that cannot
    // be made shows later as an empty job folder. The bound only keeps a file
    // system that never shows a new folder as ours from holding the run.
    CDirectoryManager directoryManager;
    for (int nRefused = 0; nRefused < 100; ++nRefused) {
        strJobFolder = MakeUniqueFolderPath(strBase, strFileName);
        bool bMade = false;
        directoryManager.CreateDirectories(strJobFolder, &bMade);
        if (bMade) {
            const int nFolder = AfxOpenFolderNoFollow(strJobFolder);
            AfxCloseFile(nFolder);
            if (nFolder >= 0)
                break;
        } else if (_waccess(strJobFolder, 0) != 0) {
            break;
        }
    }

    pInfoWnd->SetWindowText(L"");
    pProgressWnd->SendMessage(PBM_SETPOS, 0, 0);
    CMp4FileRecord record{};
    g_bMp4FlagA = true;
    g_bMp4FlagB = false;
    pInfoWnd->SetWindowText(L"Analysing file please wait...");

    RunRepairTools(CRepairJob(strPhotoFile, strJobFolder, pInfoWnd, pProgressWnd));
}
