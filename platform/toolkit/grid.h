// The toolkit's grid: rows of items under a header of columns, painted by the
// grid itself so that it holds a great many rows cheaply. Rows are laid out at
// one row height; only the rows in view are painted. The grid has no group
// rows, no row header, no group-by area and no in-place editor.
//
// The grid is used from the user-interface thread only.
#pragma once

#include "platform/core/clist.h"
#include "platform/core/cstring.h"
#include "platform/core/variant.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/wnd.h"

#include <QPointer>

#include <memory>
#include <vector>

class QScrollBar;
class QStyle;
class QPainter;
class CBCGPGridCtrl;
class CBCGPGridRow;

// The colours of one part of the grid; (COLORREF)-1 leaves a colour unset,
// and the grid then takes the desktop palette's.
struct BCGP_GRID_COLOR_DATA {
    struct ColorData {
        COLORREF m_clrBackground = COLORREF(-1);
        // With a gradient colour the background runs from m_clrBackground to it.
        COLORREF m_clrGradient = COLORREF(-1);
        int m_nGradientAngle = 90;
        COLORREF m_clrText = COLORREF(-1);
        COLORREF m_clrBorder = COLORREF(-1);
    };

    ColorData m_EvenColors;        // rows 0, 2, 4, ...
    ColorData m_OddColors;         // rows 1, 3, 5, ...; unset: as the even rows
    ColorData m_GroupColors;       // group rows (this grid makes none)
    ColorData m_HeaderColors;      // header items: background, border, text
    ColorData m_LeftOffsetColors;  // the band left of the first column

    // The scroll bar's colours, by the indexes below. Setting the track colour
    // switches the grid's scroll bar from the desktop's look to these colours.
    COLORREF m_clrScrollBar[7] = {COLORREF(-1), COLORREF(-1), COLORREF(-1), COLORREF(-1),
                                  COLORREF(-1), COLORREF(-1), COLORREF(-1)};
};

enum : int {
    BCGP_GRID_SCROLL_ARROW = 0,          // arrow glyphs (unset: the style's)
    BCGP_GRID_SCROLL_TRACK = 1,          // the track; the switch to themed scroll bars
    BCGP_GRID_SCROLL_THUMB_PRESSED = 2,  // thumb while dragged (unset: darker than the thumb)
    BCGP_GRID_SCROLL_BUTTON = 3,         // arrow buttons (unset: the track colour)
    BCGP_GRID_SCROLL_THUMB = 4,          // thumb; its shades derive from it (unset: darker than the track)
    BCGP_GRID_SCROLL_THUMB_HOT = 5,      // thumb under the pointer (unset: darker than the thumb)
    BCGP_GRID_SCROLL_FRAME = 6,          // line around the bar (unset: none)
};

// Item flags.
constexpr DWORD BCGP_GRID_ITEM_MULTILINE = 0x0200;  // text keeps its line breaks
constexpr DWORD BCGP_GRID_ITEM_WORDWRAP = 0x0400;   // with multi-line: long lines wrap at the item's width

class CBCGPGridItem {
public:
    CBCGPGridItem() = default;
    virtual ~CBCGPGridItem() = default;
    CBCGPGridItem(const CBCGPGridItem&) = delete;
    CBCGPGridItem& operator=(const CBCGPGridItem&) = delete;

    void SetValue(const _variant_t& varValue, BOOL bRedraw = TRUE);
    const _variant_t& GetValue() const { return m_varValue; }
    // The text the item shows: its string value.
    CString GetLabel() const { return CString(m_varValue); }

    // An index into the grid's image list; -1 for none.
    void SetImage(int nImage, BOOL bRedraw = TRUE);
    int GetImage() const { return m_nImage; }

    // (COLORREF)-1: the row's text colour.
    void SetTextColor(COLORREF color, BOOL bRedraw = TRUE);
    COLORREF GetTextColor() const { return m_clrText; }

    // Kept for the caller; the grid never edits items in place.
    void AllowEdit(BOOL bAllow = TRUE) { m_bAllowEdit = bAllow != FALSE; }
    BOOL IsAllowEdit() const { return m_bAllowEdit; }
    void SetReadOnly(BOOL bReadOnly = TRUE) { m_bReadOnly = bReadOnly != FALSE; }
    BOOL IsReadOnly() const { return m_bReadOnly; }

    DWORD GetFlags() const { return m_dwFlags; }
    void SetFlags(DWORD dwFlags, BOOL bRedraw = TRUE);

    CBCGPGridRow* GetParentRow() const { return m_pRow; }

private:
    friend class CBCGPGridRow;
    void Redraw(BOOL bRedraw) const;

    _variant_t m_varValue;
    int m_nImage = -1;
    COLORREF m_clrText = COLORREF(-1);
    DWORD m_dwFlags = 0;
    bool m_bAllowEdit = true;
    bool m_bReadOnly = false;
    CBCGPGridRow* m_pRow = nullptr;
};

class CBCGPGridRow {
public:
    virtual ~CBCGPGridRow() = default;
    CBCGPGridRow(const CBCGPGridRow&) = delete;
    CBCGPGridRow& operator=(const CBCGPGridRow&) = delete;

    CBCGPGridItem* GetItem(int nColumn) const
    {
        return nColumn >= 0 && nColumn < m_nItems ? &m_items[size_t(nColumn)] : nullptr;
    }
    int GetItemCount() const { return m_nItems; }
    // The row's position in its grid (0 for the first row); -1 while the row
    // is in no grid.
    int GetRowId() const { return m_nIdRow; }
    CBCGPGridCtrl* GetOwnerList() const { return m_pGrid; }
    BOOL IsSelected() const { return m_nSelColumn >= 0; }

private:
    friend class CBCGPGridCtrl;
    explicit CBCGPGridRow(int nColumns);

    // One block for all items: a queue of many rows is made row by row.
    std::unique_ptr<CBCGPGridItem[]> m_items;
    int m_nItems = 0;
    CBCGPGridCtrl* m_pGrid = nullptr;
    int m_nIdRow = -1;
    int m_nSelColumn = -1;  // column of the selected item; -1: not selected
};

// The grid's columns. Width settings take effect at the grid's next layout.
class CBCGPGridColumnsInfo {
public:
    int GetColumnCount() const { return int(m_columns.size()); }
    // A fixed column keeps its width: its header border cannot be dragged and
    // column auto-sizing leaves it alone.
    void SetColumnWidthFixed(int nColumn, BOOL bFixed = TRUE);
    BOOL IsColumnWidthFixed(int nColumn) const;

private:
    friend class CBCGPGridCtrl;
    struct Column {
        CString name;
        int width = 0;  // as set
        int image = -1;
        bool hideNameWithImage = true;
        bool fixed = false;
        int left = 0;   // as laid out, in the grid's coordinates
        int shown = 0;  // width as laid out
    };
    bool Valid(int nColumn) const { return nColumn >= 0 && nColumn < int(m_columns.size()); }
    std::vector<Column> m_columns;
};

class CBCGPGridCtrl : public CWnd {
public:
    CBCGPGridCtrl();
    ~CBCGPGridCtrl() override;

    // Makes the grid's window, a child of pParentWnd, at rect in the parent's
    // client coordinates. WS_VISIBLE shows it, WS_BORDER draws a frame.
    virtual BOOL Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);

    // Columns. nPos -1 or past the end appends; the result is the position.
    int InsertColumn(int nPos, const wchar_t* lpszColumn, int nWidth, int iImage = -1, BOOL bHideNameWithImage = TRUE);
    // Every column counts: the grid hides none.
    int GetColumnCount(BOOL bCountVisibleOnly = FALSE) const;
    CString GetColumnName(int nColumn) const;
    // The width as laid out (as set before the first layout).
    int GetColumnWidth(int nColumn) const;
    CBCGPGridColumnsInfo& GetColumnsInfo() { return m_columnsInfo; }
    // Auto-size: the columns that are not fixed share the width that the fixed
    // ones leave, in proportion to their set widths.
    void EnableColumnAutoSize(BOOL bEnable = TRUE);

    // Without bFullCopy only the colours that the theme sets are taken over.
    void SetColorTheme(const BCGP_GRID_COLOR_DATA& theme, BOOL bRedraw = TRUE, BOOL bFullCopy = FALSE);
    const BCGP_GRID_COLOR_DATA& GetColorTheme() const { return m_colors; }

    // The list is not copied and must outlive the grid; images are drawn at
    // the list's size.
    void SetImageList(CImageList* pImageList);
    CImageList* GetImageList() const { return m_pImageList; }

    // The flags are kept; the grid neither sorts by nor moves its header items.
    void EnableHeader(BOOL bEnable = TRUE, DWORD dwFlags = 0);
    BOOL IsHeaderEnabled() const { return m_bHeader; }
    DWORD GetHeaderFlags() const { return m_dwHeaderFlags; }

    // Single selection: a click selects one item and Shift and Ctrl do not
    // extend the selection. Otherwise Ctrl toggles a row and Shift selects a
    // range.
    void SetSingleSel(BOOL bSingle = TRUE);
    BOOL IsSingleSel() const { return m_bSingleSel; }

    // Rows. There are no group rows, so the flag changes nothing.
    int GetRowCount(BOOL /*bIncludeAutoGroups*/ = FALSE) const { return int(m_rows.size()); }
    CBCGPGridRow* GetRow(int nPos) const
    {
        return nPos >= 0 && nPos < int(m_rows.size()) ? m_rows[size_t(nPos)] : nullptr;
    }
    // A new row with one item per column, in no grid; the caller owns it
    // until AddRow takes it.
    CBCGPGridRow* CreateRow(int nColumns);
    // Appends; the grid owns the row from now on. The position, or -1 when the
    // row is null or in a grid already.
    int AddRow(CBCGPGridRow* pRow, BOOL bRecalcLayout = TRUE);
    // Deletes the row at a position; FALSE when there is none.
    BOOL RemoveRow(int nPos, BOOL bRedraw = TRUE);
    void RemoveAll();

    // Lays out rows, header, columns and scroll bar again; measures the row
    // height through SetRowHeight and the header through OnGetHeaderRect.
    virtual void AdjustLayout();

    // Appends the selected items, the first selected first.
    void GetSelectedItems(CList<CBCGPGridItem*, CBCGPGridItem*>& lstSelected) const;
    // Makes the first item of the row at nPos the only selected one; -1
    // clears the selection. FALSE when there is no such row.
    BOOL SelectRow(int nPos);
    // The row of the last selected item, or null.
    CBCGPGridRow* GetCurSel() const { return m_selection.empty() ? nullptr : m_selection.back(); }

    // Geometry as laid out, in the grid window's coordinates.
    int GetRowHeight() const { return m_nRowHeight; }
    CRect GetGridClientRect() const { return m_rectClient; }  // inside the frame
    CRect GetHeaderRect() const { return m_rectHeader; }
    CRect GetHeaderItemRect(int nColumn) const;
    CRect GetListRect() const { return m_rectList; }  // where rows show
    // The row's rectangle at the current scroll position, visible or not.
    CRect GetRowRect(int nPos) const;
    // The item's rectangle, as GetRowRect.
    CRect GetItemRect(int nPos, int nColumn) const;
    BOOL IsVScrollVisible() const;
    int GetVScrollPos() const;
    void SetVScrollPos(int nPos);
    // The row under a point of the list area, or -1.
    int HitTestRow(CPoint point) const;

    // Width of the band in front of the first column, in every row and in the
    // header; the base gives it the row height.
    virtual int GetLeftOffset() const { return m_nRowHeight; }

protected:
    // Sets the row metrics from the grid's font: each the text height plus 4.
    // Called by every layout and so after every change of font.
    virtual void SetRowHeight();
    // The header band within rectDraw (the client area inside the frame):
    // empty while the header is off, else from rectDraw's top, as high as a
    // row plus 4. pDC may hold no painter (during layout).
    virtual CRect OnGetHeaderRect(CDC* pDC, const CRect& rectDraw);

    // Row metrics: rows are laid out at m_nRowHeight. The grid has no rows of
    // the other heights and no in-item buttons; the values are kept for code
    // that sets all four.
    int m_nRowHeight = 0;
    int m_nLargeRowHeight = 0;
    int m_nBaseHeight = 0;
    int m_nButtonWidth = 0;

    bool OnWidgetEvent(QEvent* event) override;

    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);

    DECLARE_MESSAGE_MAP()

private:
    friend class CBCGPGridItem;

    void LayoutColumns(int nLeft, int nWidth);
    void UpdateScrollBarLook();
    void RedrawRow(const CBCGPGridRow* pRow);
    void ClearSelection();
    void SelectItem(CBCGPGridRow* pRow, int nColumn);
    void DeselectRow(CBCGPGridRow* pRow);
    // Up and Down: the selection moves by nDelta rows and stays in view.
    void MoveSelection(int nDelta);
    void EnsureVisible(int nRow);
    int ColumnAt(int x) const;
    // The column whose right border lies at x and can be dragged, or -1.
    int HitTestColumnBorder(CPoint point) const;

    void PaintHeader(QPainter& painter);
    void PaintFocus(CDC& dc);
    void PaintRows(QPainter& painter, const QRect& list);
    void PaintItem(QPainter& painter, const CBCGPGridItem& item, const QRect& rect, const QColor& textColor);

    CBCGPGridColumnsInfo m_columnsInfo;
    std::vector<CBCGPGridRow*> m_rows;
    std::vector<CBCGPGridRow*> m_selection;  // in selection order
    CBCGPGridRow* m_pSelAnchor = nullptr;
    BCGP_GRID_COLOR_DATA m_colors;
    CImageList* m_pImageList = nullptr;

    bool m_bHeader = false;
    DWORD m_dwHeaderFlags = 0;
    bool m_bSingleSel = false;
    bool m_bColumnAutoSize = false;
    bool m_bInLayout = false;

    CRect m_rectClient;
    CRect m_rectHeader;
    CRect m_rectList;

    int m_nDragColumn = -1;  // column whose border is being dragged
    int m_nDragStartX = 0;
    int m_nDragStartWidth = 0;

    QPointer<QScrollBar> m_pVScroll;
    QPointer<QStyle> m_pScrollStyle;  // the themed look, while the theme sets one
};
