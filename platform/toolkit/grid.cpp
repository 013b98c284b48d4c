/*
 * Implements a grid drawn by hand into a plain QWidget: rows of items under an optional column
 * header, a vertical QScrollBar, and row selection by mouse and arrow keys. The grid owns its
 * rows, and once Create has made it, its widget. AdjustLayout turns size, font, header and columns
 * into m_rectHeader, m_rectList, column positions and scroll range, which painting and hit tests
 * rely on. Selection lives both in m_selection and in each row's m_nSelColumn, where -1 means
 * unselected, and the selection helpers keep the two in step.
 */
#include "platform/toolkit/grid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextLayout>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace {

// Marks a colour as not set; wherever it appears, the palette or derived colours fill in.
constexpr COLORREF kUnset = COLORREF(-1);
constexpr int kTextPadding = 4;
constexpr int kBorderGrip = 3;  // pixels either side of a header border that grab it

QRect ToQRect(const CRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

QColor ColorOr(COLORREF c, const QColor& fallback)
{
    // For example, an unset header text colour becomes the palette's ButtonText.
    return c == kUnset ? fallback : AfxColorFromRef(c);
}

// Fills with the part's background, or its gradient when one is set. The
// angle is in degrees; 90 runs from top to bottom.
void FillPart(QPainter& p, const QRect& r, const BCGP_GRID_COLOR_DATA::ColorData& part, const QColor& fallback)
{
    if (r.isEmpty())
        return;
    const QColor from = ColorOr(part.m_clrBackground, fallback);
    if (part.m_clrGradient == kUnset) {
        p.fillRect(r, from);
        return;
    }
    // The gradient runs through the centre out to the rect's edges: at 90 degrees d is (0, h/2),
    // so in a 20-pixel-high rect it goes from the top edge to the bottom; at 0 degrees it goes
    // from left to right.
    const double rad = part.m_nGradientAngle * std::numbers::pi / 180.0;
    const QPointF c = QRectF(r).center();
    const QPointF d(std::cos(rad) * r.width() / 2.0, std::sin(rad) * r.height() / 2.0);
    QLinearGradient g(c - d, c + d);
    g.setColorAt(0, from);
    g.setColorAt(1, AfxColorFromRef(part.m_clrGradient));
    p.fillRect(r, g);
}

void MergePart(BCGP_GRID_COLOR_DATA::ColorData& dst, const BCGP_GRID_COLOR_DATA::ColorData& src)
{
    // Only fields that are set overwrite, so a partial theme leaves the other colours as they are;
    // the angle is copied only together with a gradient colour.
    if (src.m_clrBackground != kUnset)
        dst.m_clrBackground = src.m_clrBackground;
    if (src.m_clrGradient != kUnset) {
        dst.m_clrGradient = src.m_clrGradient;
        dst.m_nGradientAngle = src.m_nGradientAngle;
    }
    if (src.m_clrText != kUnset)
        dst.m_clrText = src.m_clrText;
    if (src.m_clrBorder != kUnset)
        dst.m_clrBorder = src.m_clrBorder;
}

// Draws text into r: one line, vertically centred and cut with an ellipsis;
// or, multi-line, in lines that wrap (at word boundaries where the text has
// them, anywhere otherwise) and are centred as a block while they fit.
void DrawItemText(QPainter& p, const QRect& r, QString text, bool multiLine, bool wrap)
{
    if (r.width() <= 0 || r.height() <= 0 || text.isEmpty())
        return;
    const QFontMetrics fm(p.font());
    if (!multiLine) {
        // Newlines become spaces, so the single line shows every word before the ellipsis cuts it.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fm.elidedText(text, Qt::ElideRight, r.width()));
        return;
    }
    // U+2028 is the character that QTextLayout breaks a line at, so each newline starts a new
    // line.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, p.font(), p.device());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Each line is as wide as the rect and is placed directly under the one before it.
        line.setLineWidth(r.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
        if (height > 4 * r.height())  // the rest would never show
            break;
    }
    layout.endLayout();
    // The block is centred only when it fits; otherwise it starts at the top and the caller's clip
    // cuts off the bottom. For example, two 14-pixel lines in a rect 20 high total 28, so they
    // start at the top.
    const qreal top = height <= r.height() ? r.top() + (r.height() - height) / 2 : r.top();
    layout.draw(&p, QPointF(r.left(), top));
}

// Paints a scroll bar flat in the theme's colours, on the geometry of the
// application's style.
class ThemedScrollBarStyle : public QProxyStyle {
public:
    // Set by UpdateScrollBarLook; an invalid frame colour means no frame is drawn.
    QColor track, button, arrow, thumb, hot, pressed, frame;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* p,
                            const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // Anything other than a scroll bar with a slider option is drawn by the base style.
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, p, widget);
            return;
        }
        p->save();
        p->setRenderHint(QPainter::Antialiasing, true);
        p->fillRect(bar->rect, track);
        const bool vertical = bar->orientation == Qt::Vertical;
        // The part rectangles come from the base style, so the geometry matches the application's
        // scroll bars.
        const QRect sub = subControlRect(control, bar, SC_ScrollBarSubLine, widget);
        const QRect add = subControlRect(control, bar, SC_ScrollBarAddLine, widget);
        p->fillRect(sub, button);
        p->fillRect(add, button);
        DrawArrow(*p, sub, vertical ? Qt::UpArrow : Qt::LeftArrow);
        DrawArrow(*p, add, vertical ? Qt::DownArrow : Qt::RightArrow);
        const bool onSlider = (bar->activeSubControls & SC_ScrollBarSlider) != 0;
        QColor face = thumb;
        if (onSlider && (bar->state & State_Sunken))
            face = pressed;
        else if (onSlider && (bar->state & State_MouseOver))
            face = hot;
        const QRect slider = subControlRect(control, bar, SC_ScrollBarSlider, widget);
        // The thumb is inset by 2 pixels across the bar and by 1 pixel along it.
        p->fillRect(vertical ? slider.adjusted(2, 1, -2, -1) : slider.adjusted(1, 2, -1, -2), face);
        if (frame.isValid()) {
            p->setPen(frame);
            p->setBrush(Qt::NoBrush);
            p->setRenderHint(QPainter::Antialiasing, false);
            // The -1 adjustment keeps the 1-pixel outline inside bar->rect.
            p->drawRect(bar->rect.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }

private:
    void DrawArrow(QPainter& p, const QRect& r, Qt::ArrowType type) const
    {
        if (r.isEmpty())
            return;
        // The arrow size is a quarter of the smaller side: in a 16x16 button s is 4, which gives a
        // triangle 8 wide and 4 high around the centre.
        const qreal s = std::min(r.width(), r.height()) / 4.0;
        const QPointF c = QRectF(r).center();
        QPolygonF tri;
        switch (type) {
        case Qt::UpArrow: tri << c + QPointF(-s, s / 2) << c + QPointF(s, s / 2) << c + QPointF(0, -s / 2); break;
        case Qt::DownArrow: tri << c + QPointF(-s, -s / 2) << c + QPointF(s, -s / 2) << c + QPointF(0, s / 2); break;
        case Qt::LeftArrow: tri << c + QPointF(s / 2, -s) << c + QPointF(s / 2, s) << c + QPointF(-s / 2, 0); break;
        default: tri << c + QPointF(-s / 2, -s) << c + QPointF(-s / 2, s) << c + QPointF(s / 2, 0); break;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(arrow);
        p.drawPolygon(tri);
    }
};

}  // namespace

// --- items and rows -------------------------------------------------------

void CBCGPGridItem::Redraw(BOOL bRedraw) const
{
    // Repaints only when the row belongs to an owner list; otherwise the value is only stored.
    if (bRedraw && m_pRow && m_pRow->GetOwnerList())
        m_pRow->GetOwnerList()->RedrawRow(m_pRow);
}

void CBCGPGridItem::SetValue(const _variant_t& varValue, BOOL bRedraw)
{
    m_varValue = varValue;
    Redraw(bRedraw);
}

void CBCGPGridItem::SetImage(int nImage, BOOL bRedraw)
{
    m_nImage = nImage;
    Redraw(bRedraw);
}

void CBCGPGridItem::SetTextColor(COLORREF color, BOOL bRedraw)
{
    m_clrText = color;
    Redraw(bRedraw);
}

void CBCGPGridItem::SetFlags(DWORD dwFlags, BOOL bRedraw)
{
    m_dwFlags = dwFlags;
    Redraw(bRedraw);
}

CBCGPGridRow::CBCGPGridRow(int nColumns)
{
    // A negative column count gives a row with no items.
    m_nItems = std::max(0, nColumns);
    m_items = std::make_unique<CBCGPGridItem[]>(size_t(m_nItems));
    for (int i = 0; i < m_nItems; ++i) {
        // Each item points back to its row, which is how Redraw reaches the grid.
        m_items[size_t(i)].m_pRow = this;
    }
}

void CBCGPGridColumnsInfo::SetColumnWidthFixed(int nColumn, BOOL bFixed)
{
    // An out-of-range column is ignored.
    if (Valid(nColumn))
        m_columns[size_t(nColumn)].fixed = bFixed != FALSE;
}

BOOL CBCGPGridColumnsInfo::IsColumnWidthFixed(int nColumn) const
{
    return Valid(nColumn) && m_columns[size_t(nColumn)].fixed;
}

// --- the grid -------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBCGPGridCtrl, CWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CBCGPGridCtrl::CBCGPGridCtrl() = default;

CBCGPGridCtrl::~CBCGPGridCtrl()
{
    // The window goes first, so that no event reaches a half-destroyed grid.
    if (m_hWnd) {
        QWidget* w = Detach();
        // A widget that was not made by Create is only detached, not deleted.
        if (m_bOwnsWidget)
            delete w;
        m_bOwnsWidget = false;
    }
    // Rows belong to the grid once added, so they are deleted here.
    for (CBCGPGridRow* row : m_rows)
        delete row;
}

BOOL CBCGPGridCtrl::Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID)
{
    // A second Create, or a parent without a widget, fails without making anything.
    if (m_hWnd || !pParentWnd || !pParentWnd->m_hWnd)
        return FALSE;
    auto* w = new QWidget(pParentWnd->m_hWnd);
    // OnPaint covers the whole widget, so Qt need not clear the background first.
    w->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without WS_TABSTOP the grid still takes focus on a click, so the arrow keys work after a
    // click.
    w->setFocusPolicy((dwStyle & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    if (dwStyle & WS_BORDER)
        w->setContentsMargins(1, 1, 1, 1);
    AfxSetControlId(w, int(nID));
    AfxSetWindowStyle(w, dwStyle);
    w->setGeometry(ToQRect(rect));
    if (dwStyle & WS_DISABLED)
        w->setEnabled(false);

    // AdjustLayout places the bar. Any change of value repaints the whole grid, because rows are
    // drawn at an offset that depends on the scroll.
    auto* bar = new QScrollBar(Qt::Vertical, w);
    bar->setFocusPolicy(Qt::NoFocus);
    bar->hide();
    QObject::connect(bar, &QScrollBar::valueChanged, w, [w]() { w->update(); });
    m_pVScroll = bar;

    // Attached before the layout calls, which need m_hWnd.
    Attach(w);
    m_bOwnsWidget = true;
    UpdateScrollBarLook();
    AdjustLayout();
    w->setVisible((dwStyle & WS_VISIBLE) != 0);
    return TRUE;
}

int CBCGPGridCtrl::InsertColumn(int nPos, const wchar_t* lpszColumn, int nWidth, int iImage, BOOL bHideNameWithImage)
{
    auto& columns = m_columnsInfo.m_columns;
    // An out-of-range position appends the column; the return value is where it went.
    if (nPos < 0 || nPos > int(columns.size()))
        nPos = int(columns.size());
    CBCGPGridColumnsInfo::Column c;
    c.name = CString(lpszColumn ? lpszColumn : L"");
    c.width = std::max(0, nWidth);
    // width keeps the requested size, while shown is what the layout gives the column and may
    // change under auto-size.
    c.shown = c.width;
    c.image = iImage;
    c.hideNameWithImage = bHideNameWithImage != FALSE;
    columns.insert(columns.begin() + nPos, c);
    return nPos;
}

int CBCGPGridCtrl::GetColumnCount(BOOL) const
{
    return m_columnsInfo.GetColumnCount();
}

CString CBCGPGridCtrl::GetColumnName(int nColumn) const
{
    return m_columnsInfo.Valid(nColumn) ? m_columnsInfo.m_columns[size_t(nColumn)].name : CString();
}

int CBCGPGridCtrl::GetColumnWidth(int nColumn) const
{
    // Returns the laid-out width, not the requested one.
    return m_columnsInfo.Valid(nColumn) ? m_columnsInfo.m_columns[size_t(nColumn)].shown : 0;
}

void CBCGPGridCtrl::EnableColumnAutoSize(BOOL bEnable)
{
    m_bColumnAutoSize = bEnable != FALSE;
    AdjustLayout();
}

void CBCGPGridCtrl::SetColorTheme(const BCGP_GRID_COLOR_DATA& theme, BOOL bRedraw, BOOL bFullCopy)
{
    if (bFullCopy) {
        // A full copy replaces every colour, unset ones included.
        m_colors = theme;
    } else {
        MergePart(m_colors.m_EvenColors, theme.m_EvenColors);
        MergePart(m_colors.m_OddColors, theme.m_OddColors);
        MergePart(m_colors.m_GroupColors, theme.m_GroupColors);
        MergePart(m_colors.m_HeaderColors, theme.m_HeaderColors);
        MergePart(m_colors.m_LeftOffsetColors, theme.m_LeftOffsetColors);
        // The seven scroll-bar colours are merged slot by slot, in the same way as the parts.
        for (int i = 0; i < 7; ++i)
            if (theme.m_clrScrollBar[i] != kUnset)
                m_colors.m_clrScrollBar[i] = theme.m_clrScrollBar[i];
    }
    UpdateScrollBarLook();
    if (bRedraw && m_hWnd)
        m_hWnd->update();
}

void CBCGPGridCtrl::UpdateScrollBarLook()
{
    if (!m_pVScroll)
        return;
    const COLORREF* sb = m_colors.m_clrScrollBar;
    // An unset track colour means the application's own style: the themed style is taken off and
    // deleted.
    if (sb[BCGP_GRID_SCROLL_TRACK] == kUnset) {
        if (m_pScrollStyle) {
            m_pVScroll->setStyle(nullptr);
            delete m_pScrollStyle.data();
        }
        return;
    }
    if (!m_pScrollStyle) {
        m_pScrollStyle = new ThemedScrollBarStyle;
        // Parented to the scroll bar, so it is deleted together with it.
        m_pScrollStyle->setParent(m_pVScroll);
        m_pVScroll->setStyle(m_pScrollStyle);
    }
    auto* style = static_cast<ThemedScrollBarStyle*>(m_pScrollStyle.data());
    style->track = AfxColorFromRef(sb[BCGP_GRID_SCROLL_TRACK]);
    // Unset colours are derived from the track. darker(115) divides the brightness by 1.15; the
    // hot and pressed colours darken the thumb further, and the arrow darkens it most, by 1.7.
    style->thumb = ColorOr(sb[BCGP_GRID_SCROLL_THUMB], style->track.darker(115));
    style->hot = ColorOr(sb[BCGP_GRID_SCROLL_THUMB_HOT], style->thumb.darker(112));
    style->pressed = ColorOr(sb[BCGP_GRID_SCROLL_THUMB_PRESSED], style->thumb.darker(125));
    style->button = ColorOr(sb[BCGP_GRID_SCROLL_BUTTON], style->track);
    style->arrow = ColorOr(sb[BCGP_GRID_SCROLL_ARROW], style->thumb.darker(170));
    // An invalid colour here means no frame.
    style->frame = ColorOr(sb[BCGP_GRID_SCROLL_FRAME], QColor());
    m_pVScroll->update();
}

void CBCGPGridCtrl::SetImageList(CImageList* pImageList)
{
    m_pImageList = pImageList;
    if (m_hWnd)
        m_hWnd->update();
}

void CBCGPGridCtrl::EnableHeader(BOOL bEnable, DWORD dwFlags)
{
    m_bHeader = bEnable != FALSE;
    m_dwHeaderFlags = dwFlags;
    AdjustLayout();
}

void CBCGPGridCtrl::SetSingleSel(BOOL bSingle)
{
    m_bSingleSel = bSingle != FALSE;
    // Switching to single selection keeps only the row added to the selection last, on its column.
    if (m_bSingleSel && m_selection.size() > 1) {
        CBCGPGridRow* last = m_selection.back();
        const int column = last->m_nSelColumn;
        ClearSelection();
        SelectItem(last, column);
        if (m_hWnd)
            m_hWnd->update();
    }
}

CBCGPGridRow* CBCGPGridCtrl::CreateRow(int nColumns)
{
    return new CBCGPGridRow(nColumns);
}

int CBCGPGridCtrl::AddRow(CBCGPGridRow* pRow, BOOL bRecalcLayout)
{
    // A row that is already in a grid, this one or another, is refused; on success the grid owns
    // it.
    if (!pRow || pRow->m_pGrid)
        return -1;
    pRow->m_pGrid = this;
    // m_nIdRow is the row's index in m_rows; RemoveRow renumbers the rows to keep it so.
    pRow->m_nIdRow = int(m_rows.size());
    m_rows.push_back(pRow);
    if (bRecalcLayout)
        AdjustLayout();
    return pRow->m_nIdRow;
}

BOOL CBCGPGridCtrl::RemoveRow(int nPos, BOOL bRedraw)
{
    CBCGPGridRow* row = GetRow(nPos);
    if (!row)
        return FALSE;
    // Deselected before the erase, so that m_selection never holds a deleted row.
    DeselectRow(row);
    if (m_pSelAnchor == row)
        m_pSelAnchor = nullptr;
    m_rows.erase(m_rows.begin() + nPos);
    // Rows after the removed one move up by one index.
    for (size_t i = size_t(nPos); i < m_rows.size(); ++i)
        m_rows[i]->m_nIdRow = int(i);
    delete row;
    if (bRedraw)
        AdjustLayout();
    return TRUE;
}

void CBCGPGridCtrl::RemoveAll()
{
    m_selection.clear();
    m_pSelAnchor = nullptr;
    std::vector<CBCGPGridRow*> rows;
    // m_rows is emptied before the deletes start.
    rows.swap(m_rows);
    for (CBCGPGridRow* row : rows)
        delete row;
    AdjustLayout();
}

// --- selection ------------------------------------------------------------

void CBCGPGridCtrl::ClearSelection()
{
    for (CBCGPGridRow* row : m_selection)
        row->m_nSelColumn = -1;
    m_selection.clear();
}

void CBCGPGridCtrl::SelectItem(CBCGPGridRow* pRow, int nColumn)
{
    // A row is appended to m_selection only when it is newly selected; selecting it again only
    // moves its column.
    if (pRow->m_nSelColumn < 0)
        m_selection.push_back(pRow);
    // Negative columns are stored as 0, so a selected row always has m_nSelColumn >= 0.
    pRow->m_nSelColumn = std::max(0, nColumn);
}

void CBCGPGridCtrl::DeselectRow(CBCGPGridRow* pRow)
{
    if (pRow->m_nSelColumn < 0)
        return;
    pRow->m_nSelColumn = -1;
    // m_nSelColumn >= 0 means the row is in m_selection, so find has a match.
    m_selection.erase(std::find(m_selection.begin(), m_selection.end(), pRow));
}

void CBCGPGridCtrl::GetSelectedItems(CList<CBCGPGridItem*, CBCGPGridItem*>& lstSelected) const
{
    // Rows whose selected column has no item are skipped.
    for (CBCGPGridRow* row : m_selection)
        if (CBCGPGridItem* item = row->GetItem(row->m_nSelColumn))
            lstSelected.AddTail(item);
}

BOOL CBCGPGridCtrl::SelectRow(int nPos)
{
    CBCGPGridRow* row = GetRow(nPos);
    // -1 clears the selection and the anchor; any other invalid index fails without changing
    // anything.
    if (!row && nPos != -1)
        return FALSE;
    ClearSelection();
    m_pSelAnchor = row;
    if (row)
        SelectItem(row, 0);
    if (m_hWnd)
        m_hWnd->update();
    return TRUE;
}

// --- layout ---------------------------------------------------------------

void CBCGPGridCtrl::SetRowHeight()
{
    // 20 pixels when there is neither a widget nor an application; otherwise the font height plus
    // 4. All four sizes get the same value.
    int h = 20;
    if (m_hWnd)
        h = QFontMetrics(m_hWnd->font()).height() + 4;
    else if (qApp)
        h = QFontMetrics(QApplication::font()).height() + 4;
    m_nRowHeight = m_nLargeRowHeight = m_nBaseHeight = m_nButtonWidth = h;
}

CRect CBCGPGridCtrl::OnGetHeaderRect(CDC*, const CRect& rectDraw)
{
    if (!m_bHeader)
        return CRect();
    CRect r = rectDraw;
    // The header is 4 pixels taller than a row.
    r.bottom = r.top + m_nRowHeight + 4;
    return r;
}

void CBCGPGridCtrl::AdjustLayout()
{
    SetRowHeight();
    // The row height is updated even without a widget; m_bInLayout stops a layout from starting
    // inside another.
    if (!m_hWnd || m_bInLayout)
        return;
    m_bInLayout = true;
    const QRect cr = m_hWnd->contentsRect();
    m_rectClient = CRect(cr.left(), cr.top(), cr.left() + cr.width(), cr.top() + cr.height());

    CDC dc(nullptr);
    m_rectHeader = OnGetHeaderRect(&dc, m_rectClient);
    int top = m_rectClient.top;
    // The header is cut to the client rect, so a widget too short for it leaves an empty list
    // rather than an inverted one.
    if (!m_rectHeader.IsRectEmpty())
        top = std::clamp<int>(m_rectHeader.bottom, m_rectClient.top, m_rectClient.bottom);
    m_rectList = CRect(m_rectClient.left, top, m_rectClient.right, m_rectClient.bottom);

    const int rowHeight = std::max(1, m_nRowHeight);
    // long long keeps rows times height from overflowing int.
    const long long total = static_cast<long long>(m_rows.size()) * rowHeight;
    if (m_pVScroll) {
        const int ext = m_pVScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pVScroll);
        // The bar appears only when the rows overflow and the list is wider than the bar, and it
        // takes its width from the list's right side. For example, 50 rows of 20 pixels make 1000
        // in a 300-pixel list: the range is 0 to 700, the page 300 and the step 20.
        if (total > m_rectList.Height() && m_rectList.Width() > ext && m_rectList.Height() > 0) {
            m_rectList.right -= ext;
            m_pVScroll->setGeometry(m_rectList.right, m_rectList.top, ext, m_rectList.Height());
            m_pVScroll->setRange(0, int(std::min<long long>(total - m_rectList.Height(), INT_MAX)));
            m_pVScroll->setPageStep(m_rectList.Height());
            m_pVScroll->setSingleStep(rowHeight);
            m_pVScroll->show();
        } else {
            // A zero range on a hidden bar leaves no old scroll offset behind.
            m_pVScroll->setRange(0, 0);
            m_pVScroll->hide();
        }
    }

    // Columns start after the left offset band; a negative offset counts as none.
    const int offset = std::max(0, GetLeftOffset());
    LayoutColumns(m_rectList.left + offset, m_rectList.Width() - offset);
    m_bInLayout = false;
    m_hWnd->update();
}

void CBCGPGridCtrl::LayoutColumns(int nLeft, int nWidth)
{
    auto& columns = m_columnsInfo.m_columns;
    // Fixed columns keep their width; the remaining space is shared among the other columns in
    // proportion to their requested widths.
    if (m_bColumnAutoSize) {
        int fixedWidth = 0;
        long long weights = 0;
        int stretched = 0;
        for (const auto& c : columns) {
            if (c.fixed) {
                fixedWidth += c.width;
            } else {
                weights += c.width;
                ++stretched;
            }
        }
        // When fixed columns fill the width, every stretched column gets 0.
        const int rest = std::max(0, nWidth - fixedWidth);
        int given = 0;
        int seen = 0;
        for (auto& c : columns) {
            if (c.fixed) {
                c.shown = c.width;
                continue;
            }
            ++seen;
            // For example, rest 100 and widths 1, 1, 1: the first two get 33 each and the last
            // gets 100 - 66 = 34. When all widths are 0 the space is split evenly, and the last
            // column again takes the remainder.
            if (seen == stretched)
                c.shown = rest - given;  // the last one takes what rounding leaves
            else
                c.shown = weights > 0 ? int(rest * c.width / weights) : rest / stretched;
            given += c.shown;
        }
    } else {
        for (auto& c : columns)
            c.shown = c.width;
    }
    // Column positions are cumulative from nLeft, in column order.
    int x = nLeft;
    for (auto& c : columns) {
        c.left = x;
        x += c.shown;
    }
}

CRect CBCGPGridCtrl::GetHeaderItemRect(int nColumn) const
{
    if (!m_columnsInfo.Valid(nColumn) || m_rectHeader.IsRectEmpty())
        return CRect();
    const auto& c = m_columnsInfo.m_columns[size_t(nColumn)];
    return CRect(c.left, m_rectHeader.top, c.left + c.shown, m_rectHeader.bottom);
}

CRect CBCGPGridCtrl::GetRowRect(int nPos) const
{
    // The row position comes from its index and the scroll. For example, row 5 of height 20 with
    // list top 30 and scroll 40 starts at 30 + 100 - 40 = 90; the clamp keeps far-off rows from
    // overflowing.
    const long long top = m_rectList.top + static_cast<long long>(nPos) * m_nRowHeight - GetVScrollPos();
    const int t = int(std::clamp<long long>(top, INT_MIN / 2, INT_MAX / 2));
    return CRect(m_rectList.left, t, m_rectList.right, t + m_nRowHeight);
}

CRect CBCGPGridCtrl::GetItemRect(int nPos, int nColumn) const
{
    if (!m_columnsInfo.Valid(nColumn))
        return CRect();
    const CRect row = GetRowRect(nPos);
    const auto& c = m_columnsInfo.m_columns[size_t(nColumn)];
    return CRect(c.left, row.top, c.left + c.shown, row.bottom);
}

BOOL CBCGPGridCtrl::IsVScrollVisible() const
{
    return m_pVScroll && !m_pVScroll->isHidden();
}

int CBCGPGridCtrl::GetVScrollPos() const
{
    // A hidden bar counts as position 0.
    return IsVScrollVisible() ? m_pVScroll->value() : 0;
}

void CBCGPGridCtrl::SetVScrollPos(int nPos)
{
    if (IsVScrollVisible())
        m_pVScroll->setValue(nPos);
}

int CBCGPGridCtrl::HitTestRow(CPoint point) const
{
    if (!m_rectList.PtInRect(point) || m_nRowHeight <= 0)
        return -1;
    // For example, list top 30, scroll 40, click at y 75: y is 85, which gives row 4 for rows 20
    // high.
    const long long y = static_cast<long long>(point.y) - m_rectList.top + GetVScrollPos();
    const long long row = y / m_nRowHeight;
    // A click below the last row hits nothing.
    return row < static_cast<long long>(m_rows.size()) ? int(row) : -1;
}

int CBCGPGridCtrl::ColumnAt(int x) const
{
    const auto& columns = m_columnsInfo.m_columns;
    for (size_t i = 0; i < columns.size(); ++i)
        if (x >= columns[i].left && x < columns[i].left + columns[i].shown)
            return int(i);
    return -1;
}

int CBCGPGridCtrl::HitTestColumnBorder(CPoint point) const
{
    if (!m_rectHeader.PtInRect(point))
        return -1;
    const auto& columns = m_columnsInfo.m_columns;
    int best = -1;
    // Only borders within kBorderGrip pixels count, and fixed columns are never grabbed.
    int bestDistance = kBorderGrip;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].fixed)
            continue;
        // On a tie the later column wins, so that a column dragged down to
        // no width can be widened again.
        const int d = std::abs(point.x - (columns[i].left + columns[i].shown));
        if (d <= bestDistance) {
            best = int(i);
            bestDistance = d;
        }
    }
    return best;
}

// --- events ---------------------------------------------------------------

bool CBCGPGridCtrl::OnWidgetEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        AdjustLayout();
        // Returning false lets the widget handle these events as well.
        return false;
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Up and Down without Ctrl or Alt move the selection and are consumed.
        if ((ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down) && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            MoveSelection(ke->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
        // Tab and everything else go on to the dialog.
        return CWnd::OnWidgetEvent(event);
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        m_hWnd->update();
        return false;
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(event);
        if (IsVScrollVisible()) {
            // One notch, 120 units, scrolls three rows; a smaller delta from a fine-grained wheel
            // truncates to 0 and does nothing.
            const int notches = we->angleDelta().y() / 120;
            m_pVScroll->setValue(m_pVScroll->value() - notches * 3 * std::max(1, m_nRowHeight));
        }
        // Accepted even without a scroll bar, so the wheel does not reach the parent.
        event->accept();
        return true;
    }
    default:
        return CWnd::OnWidgetEvent(event);
    }
}

void CBCGPGridCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (m_rectHeader.PtInRect(point)) {
        // Only a border drag; a header click sorts nothing.
        const int column = HitTestColumnBorder(point);
        // The column, start x and start width are kept for OnMouseMove.
        if (column >= 0) {
            m_nDragColumn = column;
            m_nDragStartX = point.x;
            m_nDragStartWidth = m_columnsInfo.m_columns[size_t(column)].shown;
        }
        return;
    }
    const int nRow = HitTestRow(point);
    if (nRow < 0)
        return;
    CBCGPGridRow* row = m_rows[size_t(nRow)];
    int column = ColumnAt(point.x);
    // A click outside every column, such as past the last one, takes column 0.
    if (column < 0)
        column = 0;
    const bool ctrl = (nFlags & MK_CONTROL) != 0;
    const bool shift = (nFlags & MK_SHIFT) != 0;
    // With single selection or a plain click, only this row is selected, and it becomes the
    // anchor.
    if (m_bSingleSel || (!ctrl && !shift)) {
        ClearSelection();
        SelectItem(row, column);
        m_pSelAnchor = row;
    } else if (ctrl) {
        // Ctrl toggles this row and leaves the rest of the selection alone.
        if (row->IsSelected())
            DeselectRow(row);
        else
            SelectItem(row, column);
        m_pSelAnchor = row;
    } else {
        // Shift selects the range from the anchor to this row and keeps the anchor; without an
        // anchor the range is this row alone. For example, anchor 2 and a click on row 5 select
        // rows 2 to 5.
        const int anchor = m_pSelAnchor ? m_pSelAnchor->m_nIdRow : nRow;
        ClearSelection();
        for (int i = std::min(anchor, nRow); i <= std::max(anchor, nRow); ++i)
            SelectItem(m_rows[size_t(i)], column);
    }
    if (m_hWnd)
        m_hWnd->update();
}

void CBCGPGridCtrl::MoveSelection(int nDelta)
{
    if (m_rows.empty())
        return;
    // Without a selection the first row is the one to start from.
    const CBCGPGridRow* current = GetCurSel();
    // The selected column is kept as the selection moves.
    const int column = current ? current->m_nSelColumn : 0;
    // Clamped, so Up on row 0 stays on row 0; without a selection, Up or Down goes to row 0.
    const int nRow = current ? std::clamp(current->m_nIdRow + nDelta, 0, int(m_rows.size()) - 1) : 0;
    ClearSelection();
    SelectItem(m_rows[size_t(nRow)], column);
    m_pSelAnchor = m_rows[size_t(nRow)];
    EnsureVisible(nRow);
    if (m_hWnd)
        m_hWnd->update();
}

void CBCGPGridCtrl::EnsureVisible(int nRow)
{
    if (!IsVScrollVisible())
        return;
    const long long top = static_cast<long long>(nRow) * m_nRowHeight;
    const int scroll = GetVScrollPos();
    // Scrolls only as far as needed: up to the row's top, or down until the row's bottom meets the
    // list's bottom.
    if (top < scroll)
        SetVScrollPos(int(top));
    else if (top + m_nRowHeight > scroll + m_rectList.Height())
        SetVScrollPos(int(std::min<long long>(top + m_nRowHeight - m_rectList.Height(), INT_MAX)));
}

void CBCGPGridCtrl::OnLButtonUp(UINT, CPoint)
{
    m_nDragColumn = -1;
}

void CBCGPGridCtrl::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_hWnd)
        return;
    // A drag needs the button still down; otherwise it ends here, as well as in OnLButtonUp.
    if (m_nDragColumn >= 0 && (nFlags & MK_LBUTTON)) {
        auto& c = m_columnsInfo.m_columns[size_t(m_nDragColumn)];
        if (!c.fixed) {
            // The width follows the pointer from the width at the press: 80 at x 100 with the
            // pointer now at 130 gives 110, never below 0. This changes the requested width, so
            // under auto-size the other columns rebalance.
            c.width = std::max(0, m_nDragStartWidth + int(point.x - m_nDragStartX));
            AdjustLayout();
        }
        return;
    }
    // With no drag, only the cursor shows whether a border is under the pointer.
    m_nDragColumn = -1;
    if (HitTestColumnBorder(point) >= 0)
        m_hWnd->setCursor(Qt::SplitHCursor);
    else
        m_hWnd->unsetCursor();
}

void CBCGPGridCtrl::RedrawRow(const CBCGPGridRow* pRow)
{
    if (!m_hWnd)
        return;
    const CRect r = GetRowRect(pRow->m_nIdRow);
    // Only the visible part of the row is repainted; a row scrolled out of view causes no update.
    const QRect visible = ToQRect(r).intersected(ToQRect(m_rectList));
    if (!visible.isEmpty())
        m_hWnd->update(visible);
}

// --- painting -------------------------------------------------------------

void CBCGPGridCtrl::OnPaint()
{
    CPaintDC dc(this);
    QPainter* p = dc.GetPainter();
    if (!p || !m_hWnd)
        return;
    const QPalette& pal = m_hWnd->palette();
    const QRect all = m_hWnd->rect();
    // The border is drawn in the one-pixel margin that Create sets for WS_BORDER.
    if (GetStyle() & WS_BORDER) {
        p->setPen(pal.color(QPalette::Dark));
        p->setBrush(Qt::NoBrush);
        p->drawRect(all.adjusted(0, 0, -1, -1));
    }
    p->fillRect(ToQRect(m_rectClient), pal.color(QPalette::Base));
    PaintHeader(*p);
    PaintRows(*p, ToQRect(m_rectList));
    // The focus rectangle shows only while the grid has focus and keyboard cues are shown.
    if (m_hWnd->hasFocus() && AfxKeyboardCuesShown(m_hWnd))
        PaintFocus(dc);
}

void CBCGPGridCtrl::PaintFocus(CDC& dc)
{
    // Around the selected row's items, or the first row's, or the empty list.
    const CBCGPGridRow* current = GetCurSel();
    CRect r = m_rectList;
    // With no rows the rectangle frames the whole list; with rows but no selection it goes around
    // row 0. The left offset band is left out, clamped so left never passes right.
    if (current || !m_rows.empty()) {
        r = GetRowRect(current ? current->m_nIdRow : 0);
        r.left = std::min<LONG>(r.left + std::max(0, GetLeftOffset()), r.right);
    }
    QPainter* p = dc.GetPainter();
    p->save();
    // Clipped to the list, so a partly scrolled row does not draw over the header.
    p->setClipRect(ToQRect(m_rectList));
    dc.DrawFocusRect(r);
    p->restore();
}

void CBCGPGridCtrl::PaintHeader(QPainter& p)
{
    if (m_rectHeader.IsRectEmpty())
        return;
    const QPalette& pal = m_hWnd->palette();
    const auto& hc = m_colors.m_HeaderColors;
    const QRect band = ToQRect(m_rectHeader).intersected(ToQRect(m_rectClient));
    p.save();
    p.setClipRect(band);
    // The whole band is filled, and then each column again, so the space past the last column
    // still has the header's colour.
    FillPart(p, band, hc, pal.color(QPalette::Button));
    const QColor border = ColorOr(hc.m_clrBorder, pal.color(QPalette::Mid));
    const QColor text = ColorOr(hc.m_clrText, pal.color(QPalette::ButtonText));
    const auto& columns = m_columnsInfo.m_columns;
    for (const auto& c : columns) {
        // Columns with no width are not drawn.
        if (c.shown <= 0)
            continue;
        const QRect r(c.left, band.top(), c.shown, band.height());
        FillPart(p, r, hc, pal.color(QPalette::Button));
        p.setPen(border);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        QRect inner = r.adjusted(kTextPadding, 0, -kTextPadding, 0);
        bool showName = true;
        if (c.image >= 0 && m_pImageList) {
            const QIcon icon = m_pImageList->GetIcon(c.image);
            if (!icon.isNull()) {
                const CSize size = m_pImageList->GetImageSize();
                icon.paint(&p, QRect(inner.left(), inner.top() + (inner.height() - size.cy) / 2, size.cx, size.cy));
                inner.setLeft(inner.left() + size.cx + kTextPadding);
                // The name is hidden only when an icon was actually painted.
                showName = !c.hideNameWithImage;
            }
        }
        if (showName) {
            p.setPen(text);
            DrawItemText(p, inner, c.name.q(), false, false);
        }
    }
    p.restore();
}

void CBCGPGridCtrl::PaintRows(QPainter& p, const QRect& list)
{
    if (list.isEmpty())
        return;
    const QPalette& pal = m_hWnd->palette();
    const int rowHeight = std::max(1, m_nRowHeight);
    const int scroll = GetVScrollPos();
    const int offset = std::max(0, GetLeftOffset());
    const QColor base = pal.color(QPalette::Base);
    const QColor evenBg = ColorOr(m_colors.m_EvenColors.m_clrBackground, base);
    // Odd rows use the even rows' colours when no odd background is set.
    auto oddColors = m_colors.m_OddColors;
    if (oddColors.m_clrBackground == kUnset)
        oddColors = m_colors.m_EvenColors;

    p.save();
    p.setClipRect(list);
    // Drawing starts at the first row that reaches into the view: scroll 45 with rows 20 high
    // gives row 2, starting 5 pixels above the list's top.
    const size_t first = size_t(scroll / rowHeight);
    int y = list.top() + int(first) * rowHeight - scroll;
    const auto& columns = m_columnsInfo.m_columns;
    // Stops at the first row below the list.
    for (size_t i = first; i < m_rows.size() && y < list.bottom() + 1; ++i, y += rowHeight) {
        const CBCGPGridRow* row = m_rows[i];
        const auto& colors = (i % 2 == 0) ? m_colors.m_EvenColors : oddColors;
        const QRect rowRect(list.left(), y, list.width(), rowHeight);
        // The left offset band is at most as wide as the list.
        const QRect band(list.left(), y, std::min(offset, list.width()), rowHeight);
        const QRect cells = rowRect.adjusted(band.width(), 0, 0, 0);
        FillPart(p, band, m_colors.m_LeftOffsetColors, base);
        QColor rowText = ColorOr(colors.m_clrText, pal.color(QPalette::Text));
        // A selected row takes the palette's highlight colours, which override every item's text
        // colour.
        if (row->IsSelected()) {
            p.fillRect(cells, pal.color(QPalette::Highlight));
            rowText = pal.color(QPalette::HighlightedText);
        } else {
            FillPart(p, cells, colors, evenBg);
        }
        // Only columns that have both a layout and an item in this row are drawn.
        for (size_t c = 0; c < columns.size() && c < size_t(row->GetItemCount()); ++c) {
            if (columns[c].shown <= 0)
                continue;
            const CBCGPGridItem& item = *row->GetItem(int(c));
            const QColor text = (row->IsSelected() || item.GetTextColor() == kUnset) ? rowText
                                                                                     : AfxColorFromRef(item.GetTextColor());
            PaintItem(p, item, QRect(columns[c].left, y, columns[c].shown, rowHeight), text);
        }
    }
    p.restore();
}

void CBCGPGridCtrl::PaintItem(QPainter& p, const CBCGPGridItem& item, const QRect& rect, const QColor& textColor)
{
    p.save();
    // Clipped to the cell, so neither icon nor text spills into the next column.
    p.setClipRect(rect, Qt::IntersectClip);
    QRect inner = rect.adjusted(kTextPadding, 0, -kTextPadding, 0);
    if (item.GetImage() >= 0 && m_pImageList) {
        const CSize size = m_pImageList->GetImageSize();
        const QIcon icon = m_pImageList->GetIcon(item.GetImage());
        if (!icon.isNull())
            icon.paint(&p, QRect(inner.left(), inner.top() + (inner.height() - size.cy) / 2, size.cx, size.cy));
        // Room for the image is kept even when the icon is null, so text in the column stays
        // aligned.
        inner.setLeft(inner.left() + size.cx + kTextPadding);
    }
    p.setPen(textColor);
    const DWORD flags = item.GetFlags();
    const bool multiLine = (flags & BCGP_GRID_ITEM_MULTILINE) != 0;
    // Word wrap applies only to multi-line items.
    DrawItemText(p, inner, item.GetLabel().q(), multiLine, multiLine && (flags & BCGP_GRID_ITEM_WORDWRAP));
    p.restore();
}
