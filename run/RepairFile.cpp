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
    CString strCandidate = strBase + strName + PATH_SEP;
    if (_waccess(strCandidate, 0) != 0)
        return strCandidate;

    for (int n = 0;; ++n) {
        CString strNumbered;
        strNumbered.Format(L"%s(%d)", strName, n);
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
    // chosen name before the folder was made, the next free name is chosen.
    // A folder that cannot be made shows later as an empty job folder.
    CDirectoryManager directoryManager;
    for (;;) {
        strJobFolder = MakeUniqueFolderPath(strBase, strFileName);
        bool bMade = false;
        directoryManager.CreateDirectories(strJobFolder, &bMade);
        if (bMade || _waccess(strJobFolder, 0) != 0)
            break;
    }

    pInfoWnd->SetWindowText(L"");
    pProgressWnd->SendMessage(PBM_SETPOS, 0, 0);
    CMp4FileRecord record{};
    g_bMp4FlagA = true;
    g_bMp4FlagB = false;
    pInfoWnd->SetWindowText(L"Analysing file please wait...");

    RunRepairTools(CRepairJob(strPhotoFile, strJobFolder, pInfoWnd, pProgressWnd));
}
