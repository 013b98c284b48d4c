/*
 * Gets a file's shell type name from its name alone; the file need not exist.
 */
#include "queue/UseShGetFileInfo.h"

#include "platform/shell/fileinfo.h"

CString CUseShGetFileInfo::GetFileTypeName(CString strPath)
{
    SHFILEINFOW sfi;
    SHGetFileInfoW(strPath, FILE_ATTRIBUTE_NORMAL_INFO, &sfi, 696, SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES);
    return CString(sfi.szTypeName);
}
