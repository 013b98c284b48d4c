/*
 * Colours, fonts and clicks for the run's status list, all chosen from the text of the cell
 * itself. The three paint hooks handle Status, location and extra cells and pass every other cell
 * to the base list. Status cells get a background for each known status and white text, except
 * Pending, which keeps the base text colour. Mouse move and left click both hit-test the sub-item
 * under the pointer. For a non-empty location or extra cell they show a hand cursor or open the
 * cell's text in the shell, then let default handling run.
 */
#include "run/BCGPListCtrlEx.h"

#include "run/RowStatus.h"

#include "platform/shell/shellexecute.h"
#include "platform/toolkit/globaldata.h"

namespace {

const COLORREF CLR_WHITE = RGB(255, 255, 255);
const COLORREF CLR_PROCESSING = RGB(0, 0, 255);
const COLORREF CLR_FAILED = RGB(231, 76, 60);
const COLORREF CLR_SUCCESS = RGB(39, 174, 96);
const COLORREF CLR_PENDING = RGB(200, 200, 200);
const COLORREF CLR_LINK = RGB(0, 0, 255);
const COLORREF CLR_EXTRA = RGB(52, 152, 219);

}  // namespace

BEGIN_MESSAGE_MAP(CBCGPListCtrlEx, CBCGPListCtrl)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

COLORREF CBCGPListCtrlEx::OnGetCellTextColor(int nRow, int nColumn)
{
    if (nColumn == COL_STATUS) {
        CString strStatus = GetItemText(nRow, nColumn);
        // Processing is matched as a prefix, so a cell whose text only begins with
        // STATUS_PROCESSING still counts; the other statuses must match the whole text.
        if (strStatus.Find(STATUS_PROCESSING) == 0)
            return CLR_WHITE;
        if (strStatus == STATUS_FAILED)
            return CLR_WHITE;
        if (strStatus == STATUS_SUCCESS)
            return CLR_WHITE;
        if (strStatus == STATUS_CANCELLED)
            return CLR_WHITE;
    }
    if (nColumn == COL_LOCATION)
        return CLR_LINK;
    // Extra text is white whether or not the cell is empty; only a non-empty one gets the
    // CLR_EXTRA background below.
    if (nColumn == COL_EXTRA)
        return CLR_WHITE;
    return CBCGPListCtrl::OnGetCellTextColor(nRow, nColumn);
}

COLORREF CBCGPListCtrlEx::OnGetCellBkColor(int nRow, int nColumn)
{
    if (nColumn == COL_STATUS) {
        CString strStatus = GetItemText(nRow, nColumn);
        if (strStatus.Find(STATUS_PROCESSING) == 0)
            return CLR_PROCESSING;
        if (strStatus == STATUS_CANCELLED)
            return CLR_FAILED;
        if (strStatus == STATUS_FAILED)
            return CLR_FAILED;
        if (strStatus == STATUS_PENDING)
            return CLR_PENDING;
        if (strStatus == STATUS_SUCCESS)
            return CLR_SUCCESS;
    }
    // An empty extra cell falls through to the base background, so white text on it draws nothing
    // visible.
    if (nColumn == COL_EXTRA && !GetItemText(nRow, nColumn).IsEmpty())
        return CLR_EXTRA;
    return CBCGPListCtrl::OnGetCellBkColor(nRow, nColumn);
}

HFONT CBCGPListCtrlEx::OnGetCellFont(int nRow, int nColumn, DWORD dwData)
{
    if (nColumn == COL_LOCATION)
        return afxGlobalData.fontDefaultGUIUnderline;
    if (nColumn == COL_EXTRA)
        return afxGlobalData.fontBold;
    return CBCGPListCtrl::OnGetCellFont(nRow, nColumn, dwData);
}

void CBCGPListCtrlEx::OnMouseMove(UINT /*nFlags*/, CPoint point)
{
    LVHITTESTINFO hit;
    hit.pt = point;
    SubItemHitTest(&hit);
    // Both link columns are treated alike: the cell's text itself is the target, with no check
    // that it names a path.
    if (hit.iSubItem == COL_LOCATION || hit.iSubItem == COL_EXTRA) {
        CString strLocation = GetItemText(hit.iItem, hit.iSubItem);
        if (!strLocation.IsEmpty())
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
    }
    // Default processing still runs, so the list keeps its own mouse behaviour after the cursor is
    // set.
    Default();
}

void CBCGPListCtrlEx::OnLButtonDown(UINT /*nFlags*/, CPoint point)
{
    LVHITTESTINFO hit;
    hit.pt = point;
    SubItemHitTest(&hit);
    if (hit.iSubItem == COL_LOCATION || hit.iSubItem == COL_EXTRA) {
        CString strLocation = GetItemText(hit.iItem, hit.iSubItem);
        if (!strLocation.IsEmpty())
            ShellExecuteW(nullptr, L"open", strLocation.GetString(), nullptr, nullptr, SW_SHOWMAXIMIZED);
    }
    // The click still reaches default handling, so the row is selected as well as opened.
    Default();
}
