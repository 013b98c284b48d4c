/*
 * Implements the framework's list control on a QTableWidget subclass that dialogs create for the
 * "SysListView32" class. The view draws every cell through CellDelegate after
 * CListCtrl::OnPrePaintSubItem has had a chance to change its colours and font. It passes its
 * viewport's mouse events to CListCtrl::OnViewportEvent, which sends them on as window messages.
 * Most CListCtrl methods work on the view through AfxRunOnUiThread. Item text and counts asked for
 * from other threads come instead from a TextMirror: a mutex-guarded copy of every cell's text,
 * which the model's signals keep current once FollowView has run. The mirror is shared by the
 * control, the signal lambdas and the view's farewell callbacks, so it lives until the last of
 * them is gone.
 */
#include "platform/ui/listctrl.h"

#include "platform/ui/dialog.h"
#include "platform/ui/header.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace {

// Holds the nFormat that InsertColumn stored; CellDelegate reads its low two bits for alignment.
constexpr int kFormatRole = Qt::UserRole + 1;  // column format, on the header item
// Holds the lParam that InsertItem stored; CellDelegate passes it to the custom-draw step for
// every cell of the row.
constexpr int kParamRole = Qt::UserRole + 2;   // item data, on sub-item 0

// Runs on the first header and on any header that SetHeaderView installs later, so that a
// replacement header behaves the same way. A minimum size of 0 lets a column be made zero pixels
// wide.
void ConfigureHeader(QHeaderView* header)
{
    // A click on a heading selects nothing, as on Windows.
    header->setSectionsClickable(false);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(0);
}

// Draws each cell after asking the control how, as its custom-draw
// notification lets the owner do for every sub-item.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace

// The control's window: a table whose rows' area reports its mouse events to
// the CListCtrl attached to it.
class ListViewWidget : public QTableWidget {
public:
    // The mouse tracking at the end makes moves without a pressed button reach viewportEvent,
    // which the control needs for WM_MOUSEMOVE and for its cursor.
    explicit ListViewWidget(QWidget* parent)
        : QTableWidget(parent)
    {
        setItemDelegate(new CellDelegate(this));
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setSelectionBehavior(QAbstractItemView::SelectItems);
        setShowGrid(false);
        setWordWrap(false);
        setCornerButtonEnabled(false);
        // Tab belongs to the dialog: it moves to the next control, not cell.
        setTabKeyNavigation(false);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        verticalHeader()->hide();
        // A fixed row height of the font height plus 4: a 16-pixel font gives 20-pixel rows.
        const int rowHeight = fontMetrics().height() + 4;
        verticalHeader()->setMinimumSectionSize(rowHeight);
        verticalHeader()->setDefaultSectionSize(rowHeight);
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        ConfigureHeader(horizontalHeader());
        viewport()->setMouseTracking(true);
    }

    ~ListViewWidget() override
    {
        // These run in the derived destructor, before the QTableWidget base tears down its model.
        // This is when the mirror stops following the view.
        for (const std::function<void()>& farewell : m_farewells)
            farewell();
    }

    // Null when no framework window is attached, or when the attached one is not a CListCtrl.
    CListCtrl* Control() const { return dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(const_cast<ListViewWidget*>(this))); }
    void PrePaint(LVCELLDRAW* draw) const
    {
        if (CListCtrl* ctrl = Control())
            ctrl->OnPrePaintSubItem(draw);
    }

    std::vector<std::function<void()>> m_farewells;  // run as the view goes

protected:
    bool viewportEvent(QEvent* event) override
    {
        // An event the control consumes skips the table's own handling, such as selection and
        // scrolling.
        if (CListCtrl* ctrl = Control())
            if (ctrl->OnViewportEvent(event))
                return true;
        return QTableWidget::viewportEvent(event);
    }

    // The focused row carries the focus rectangle, once the keyboard is in use.
    void paintEvent(QPaintEvent* event) override
    {
        QTableWidget::paintEvent(event);
        const QModelIndex current = currentIndex();
        if (!hasFocus() || !current.isValid() || !AfxKeyboardCuesShown(this))
            return;
        // The rectangle starts as column 0's cell; with whole-row selection it is widened to the
        // last column.
        QRect r = visualRect(current.siblingAtColumn(0));
        if (selectionBehavior() == QAbstractItemView::SelectRows)
            r.setRight(visualRect(current.siblingAtColumn(columnCount() - 1)).right());
        QPainter painter(viewport());
        CDC dc(&painter);
        // QRect's right and bottom edges are inclusive and CRect's are exclusive, hence the +1: a
        // cell from x 0 to 99 becomes CRect 0 to 100, which is 100 pixels wide.
        dc.DrawFocusRect(CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1));
    }
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        QTableWidget::currentChanged(current, previous);
        // Repaints the whole viewport so that the old focus rectangle is erased and the new one is
        // drawn. The focus-in and focus-out handlers below do the same.
        viewport()->update();
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QTableWidget::focusInEvent(event);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QTableWidget::focusOutEvent(event);
        viewport()->update();
    }
};

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The delegate is always created with the view as its parent, which makes the static cast
    // hold.
    auto* view = static_cast<ListViewWidget*>(parent());
    CListCtrl* ctrl = view->Control();
    if (!ctrl) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QModelIndex first = index.siblingAtColumn(0);
    // Every cell starts with the control's text and background colours, no font, and the lParam
    // stored on its row's column 0. PrePaint lets the control change any of these.
    LVCELLDRAW draw{index.row(), index.column(), LPARAM(first.data(kParamRole).toLongLong()), ctrl->GetTextColor(), ctrl->GetBkColor(), nullptr};
    view->PrePaint(&draw);

    QColor back = AfxColorFromRef(draw.clrTextBk);
    QColor text = AfxColorFromRef(draw.clrText);
    // The selection shows over custom colours while the list has the focus.
    if ((option.state & QStyle::State_Selected) && view->hasFocus()) {
        back = option.palette.color(QPalette::Active, QPalette::Highlight);
        text = option.palette.color(QPalette::Active, QPalette::HighlightedText);
    }
    painter->save();
    painter->fillRect(option.rect, back);
    painter->setFont(draw.hFont ? draw.hFont->font : option.font);
    painter->setPen(text);
    int format = LVCFMT_LEFT;
    if (QTableWidgetItem* header = view->horizontalHeaderItem(index.column()))
        format = header->data(kFormatRole).toInt();
    // Only the low two bits of the column format choose the alignment; any other value gives left
    // alignment.
    const Qt::Alignment align = (format & 0x3) == LVCFMT_RIGHT ? Qt::AlignRight : (format & 0x3) == LVCFMT_CENTER ? Qt::AlignHCenter
                                                                                                                  : Qt::AlignLeft;
    // Padding of 2 pixels on the left of column 0, 6 on the left of other columns, and 6 on the
    // right. Text wider than what remains is cut off with an ellipsis.
    const QRect r = option.rect.adjusted(index.column() == 0 ? 2 : 6, 0, -6, 0);
    const QString label = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, r.width());
    painter->drawText(r, int(align | Qt::AlignVCenter) | Qt::TextSingleLine, label);
    painter->restore();
}

namespace {

QWidget* CreateListView(QWidget* parent, const DLGITEM& item)
{
    auto* view = new ListViewWidget(parent);
    // Without WS_BORDER in the dialog item's style, the view has no frame.
    if (!(item.style & WS_BORDER))
        view->setFrameShape(QFrame::NoFrame);
    return view;
}

struct Registrar {
    // Registration runs while the program's static objects are constructed, so the class exists
    // before any dialog is built.
    Registrar() { AfxRegisterControlClass(L"SysListView32", &CreateListView); }
};
const Registrar g_registrar;

}  // namespace

// While live, the mirror's row count follows the view's. Once gone, the rows are empty, and worker
// threads get empty text and a count of 0 without touching the view.
struct CListCtrl::TextMirror {
    std::mutex mutex;
    bool live = false;  // follows a view
    bool gone = false;  // the view it followed is no more: nothing to read
    std::vector<std::vector<QString>> rows;
    std::vector<QMetaObject::Connection> connections;  // user-interface thread only

    // Copies the rows [first, last] from the view; the lock is held.
    void Fill(const QTableWidget* v, int first, int last)
    {
        // A negative first row is clamped to 0, and rows past the mirror's end are skipped. Each
        // copied row is resized to the column count, and cells without an item stay empty.
        for (int r = std::max(first, 0); r <= last && r < int(rows.size()); ++r) {
            rows[size_t(r)].assign(size_t(v->columnCount()), QString());
            for (int c = 0; c < v->columnCount(); ++c)
                if (const QTableWidgetItem* item = v->item(r, c))
                    rows[size_t(r)][size_t(c)] = item->text();
        }
    }
    void Rebuild(const QTableWidget* v)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // After the view has gone, its rows are never read again.
        if (gone)
            return;
        rows.assign(size_t(v->rowCount()), {});
        Fill(v, 0, v->rowCount() - 1);
    }
};

CListCtrl::CListCtrl()
    : m_pMirror(std::make_shared<TextMirror>()) {}

// The signal lambdas stop touching the mirror for this control. The mirror itself can outlive the
// control through the farewell callback's copy.
CListCtrl::~CListCtrl()
{
    // The view may outlive this object: it must stop reporting to it.
    for (const QMetaObject::Connection& connection : m_pMirror->connections)
        QObject::disconnect(connection);
}

// Starts following the view once the window is attached.
void CListCtrl::PreSubclassWindow()
{
    CWnd::PreSubclassWindow();
    FollowView();
}

void CListCtrl::FollowView()
{
    ListViewWidget* v = View();
    // Following starts once per view; a second call while live does nothing.
    if (!v || m_pMirror->live)
        return;
    {
        std::lock_guard<std::mutex> lock(m_pMirror->mutex);
        // Clears the mark left by an earlier view, so that a newly attached view is followed.
        m_pMirror->gone = false;
    }
    std::shared_ptr<TextMirror> mirror = m_pMirror;
    QAbstractItemModel* model = v->model();
    std::vector<QMetaObject::Connection>& c = mirror->connections;
    // Every change of the view, whoever makes it, reaches the mirror on the
    // user-interface thread before that thread does anything else.
    c.push_back(QObject::connect(model, &QAbstractItemModel::dataChanged, v, [mirror, v](const QModelIndex& from, const QModelIndex& to) {
        std::lock_guard<std::mutex> lock(mirror->mutex);
        if (mirror->gone)
            return;
        mirror->Fill(v, from.row(), to.row());
    }));
    c.push_back(QObject::connect(model, &QAbstractItemModel::rowsInserted, v, [mirror, v](const QModelIndex&, int first, int last) {
        std::lock_guard<std::mutex> lock(mirror->mutex);
        if (mirror->gone || first < 0 || last < first)
            return;
        // Inserts empty rows at first, clamped to the mirror's end, then fills them: first 2 and
        // last 4 insert 3 rows at index 2.
        mirror->rows.insert(mirror->rows.begin() + std::min<qsizetype>(first, qsizetype(mirror->rows.size())), size_t(last - first + 1), {});
        mirror->Fill(v, first, last);
    }));
    c.push_back(QObject::connect(model, &QAbstractItemModel::rowsRemoved, v, [mirror, v](const QModelIndex&, int first, int last) {
        std::lock_guard<std::mutex> lock(mirror->mutex);
        // Removes the rows first to last, cut at the mirror's end; a range that starts past the
        // end changes nothing.
        if (!mirror->gone && first >= 0 && last >= first && first < int(mirror->rows.size()))
            mirror->rows.erase(mirror->rows.begin() + first, mirror->rows.begin() + std::min<qsizetype>(last + 1, qsizetype(mirror->rows.size())));
    }));
    // Moves, column changes, layout changes and resets cannot be applied row by row, so they copy
    // everything again.
    auto rebuild = [mirror, v] { mirror->Rebuild(v); };
    c.push_back(QObject::connect(model, &QAbstractItemModel::columnsInserted, v, rebuild));
    c.push_back(QObject::connect(model, &QAbstractItemModel::columnsRemoved, v, rebuild));
    c.push_back(QObject::connect(model, &QAbstractItemModel::rowsMoved, v, rebuild));
    c.push_back(QObject::connect(model, &QAbstractItemModel::columnsMoved, v, rebuild));
    c.push_back(QObject::connect(model, &QAbstractItemModel::layoutChanged, v, rebuild));
    c.push_back(QObject::connect(model, &QAbstractItemModel::modelReset, v, rebuild));
    // Told while the view is still whole, before its model goes.
    v->m_farewells.push_back([mirror] {
        std::lock_guard<std::mutex> lock(mirror->mutex);
        mirror->live = false;
        mirror->gone = true;
        mirror->rows.clear();
    });
    // The rebuild comes before live is set. Until then, worker threads see live as false and go
    // through the user-interface thread.
    mirror->Rebuild(v);
    std::lock_guard<std::mutex> lock(mirror->mutex);
    mirror->live = true;
}

ListViewWidget* CListCtrl::View() const
{
    return dynamic_cast<ListViewWidget*>(m_hWnd);
}

// A position past the end appends: with 3 columns, nCol 10 inserts at 3. A negative position gives
// -1, a negative width keeps the default width, and the last argument is ignored.
int CListCtrl::InsertColumn(int nCol, const wchar_t* lpszColumnHeading, int nFormat, int nWidth, int)
{
    const CString heading(lpszColumnHeading);
    int result = -1;
    AfxRunOnUiThread([&] {
        ListViewWidget* v = View();
        if (!v || nCol < 0)
            return;
        const int pos = std::min(nCol, v->columnCount());
        v->insertColumn(pos);
        auto* header = new QTableWidgetItem(heading.q());
        header->setData(kFormatRole, nFormat);
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        v->setHorizontalHeaderItem(pos, header);
        if (nWidth >= 0)
            v->setColumnWidth(pos, nWidth);
        result = pos;
    });
    return result;
}

// Only the column 0 cell is created; other cells stay without items until SetItemText fills them.
// Without LVIF_PARAM the stored item data is 0, and the state, image and other arguments are
// ignored.
int CListCtrl::InsertItem(UINT nMask, int nItem, const wchar_t* lpszItem, UINT, UINT, int, LPARAM lParam)
{
    const CString text(lpszItem);
    int result = -1;
    AfxRunOnUiThread([&] {
        ListViewWidget* v = View();
        if (!v || nItem < 0)
            return;
        const int row = std::min(nItem, v->rowCount());
        v->insertRow(row);
        auto* item = new QTableWidgetItem((nMask & LVIF_TEXT) ? text.q() : QString());
        item->setData(kParamRole, qlonglong((nMask & LVIF_PARAM) ? lParam : 0));
        v->setItem(row, 0, item);
        result = row;
    });
    return result;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const wchar_t* lpszText)
{
    const CString text(lpszText);
    // A worker does not wait: the copy answers whether the cell is there and
    // takes the text at once, so the worker reads back what it wrote.
    if (!AfxIsUiThread()) {
        bool live = false;
        {
            std::lock_guard<std::mutex> lock(m_pMirror->mutex);
            live = m_pMirror->live;
            // The bounds come from the mirror, which matches the view as of its last signal.
            if (live) {
                if (nItem < 0 || nItem >= int(m_pMirror->rows.size()) || nSubItem < 0 || nSubItem >= int(m_pMirror->rows[size_t(nItem)].size()))
                    return FALSE;
                m_pMirror->rows[size_t(nItem)][size_t(nSubItem)] = text.q();
            }
        }
        if (live) {
            // The row count may have changed before this runs, so the view's bounds are checked
            // again and a missing cell is created. The mirror already holds the new text.
            AfxPostToUiThread([this, nItem, nSubItem, text] {
                ListViewWidget* v = View();
                if (!v || nItem >= v->rowCount() || nSubItem >= v->columnCount())
                    return;
                if (QTableWidgetItem* item = v->item(nItem, nSubItem))
                    item->setText(text.q());
                else
                    v->setItem(nItem, nSubItem, new QTableWidgetItem(text.q()));
            });
            return TRUE;
        }
    }
    // Used on the user-interface thread, and by workers before the mirror follows a view.
    BOOL ok = FALSE;
    AfxRunOnUiThread([&] {
        ListViewWidget* v = View();
        if (!v || nItem < 0 || nItem >= v->rowCount() || nSubItem < 0 || nSubItem >= v->columnCount())
            return;
        if (QTableWidgetItem* item = v->item(nItem, nSubItem))
            item->setText(text.q());
        else
            v->setItem(nItem, nSubItem, new QTableWidgetItem(text.q()));
        ok = TRUE;
    });
    return ok;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    CString text;
    if (!AfxIsUiThread()) {
        std::lock_guard<std::mutex> lock(m_pMirror->mutex);
        // After the view is gone, the mirror's rows are empty, so workers get empty text.
        if (m_pMirror->live || m_pMirror->gone) {
            if (nItem >= 0 && nItem < int(m_pMirror->rows.size()) && nSubItem >= 0 && nSubItem < int(m_pMirror->rows[size_t(nItem)].size()))
                text = CString(m_pMirror->rows[size_t(nItem)][size_t(nSubItem)]);
            return text;
        }
    }
    AfxRunOnUiThread([&] {
        ListViewWidget* v = View();
        if (!v)
            return;
        // Out-of-range indexes give no item and so empty text.
        if (QTableWidgetItem* item = v->item(nItem, nSubItem))
            text = CString(item->text());
    });
    return text;
}

int CListCtrl::GetItemCount() const
{
    int n = 0;
    if (!AfxIsUiThread()) {
        std::lock_guard<std::mutex> lock(m_pMirror->mutex);
        // Gives 0 once the view is gone.
        if (m_pMirror->live || m_pMirror->gone)
            return int(m_pMirror->rows.size());
    }
    AfxRunOnUiThread([&] {
        if (ListViewWidget* v = View())
            n = v->rowCount();
    });
    return n;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const
{
    UINT state = 0;
    AfxRunOnUiThread([&] {
        ListViewWidget* v = View();
        if (!v || nItem < 0 || nItem >= v->rowCount())
            return;
        // In cell-selection mode, a row counts as selected when any of its cells is selected.
        for (int c = 0; c < v->columnCount(); ++c) {
            if (v->selectionModel()->isSelected(v->model()->index(nItem, c))) {
                state |= LVIS_SELECTED;
                break;
            }
        }
        if (v->currentIndex().isValid() && v->currentIndex().row() == nItem)
            state |= LVIS_FOCUSED;
    });
    // The mask is applied last: with only LVIS_SELECTED asked for, a focused row's LVIS_FOCUSED is
    // dropped.
    return state & nMask;
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle)
{
    const DWORD old = m_dwExStyle;
    // The whole style is stored, but only grid lines and full-row selection change the view. They
    // are applied to the view present at the time of the call.
    m_dwExStyle = dwNewStyle;
    AfxRunOnUiThread([&] {
        if (ListViewWidget* v = View()) {
            v->setShowGrid((dwNewStyle & LVS_EX_GRIDLINES) != 0);
            v->setSelectionBehavior((dwNewStyle & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
        }
    });
    return old;
}

DWORD CListCtrl::GetExtendedStyle() const
{
    return m_dwExStyle;
}

int CListCtrl::SubItemHitTest(LVHITTESTINFO* pInfo)
{
    if (!pInfo)
        return -1;
    AfxRunOnUiThread([&] {
        pInfo->iItem = -1;
        pInfo->iSubItem = -1;
        pInfo->flags = LVHT_NOWHERE;
        ListViewWidget* v = View();
        if (!v)
            return;
        // pt is in control coordinates, header included. A point over the header, or outside the
        // viewport, reports nowhere.
        const QPoint p = v->viewport()->mapFrom(v, QPoint(pInfo->pt.x, pInfo->pt.y));
        if (!v->viewport()->rect().contains(p))
            return;
        // Over the empty area below the last row, the column under x is still reported, while
        // iItem stays -1 and flags stays LVHT_NOWHERE.
        pInfo->iSubItem = v->columnAt(p.x());
        const QModelIndex index = v->indexAt(p);
        if (index.isValid()) {
            pInfo->iItem = index.row();
            pInfo->iSubItem = index.column();
            pInfo->flags = LVHT_ONITEMLABEL;
        }
    });
    return pInfo->iItem;
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const
{
    CHeaderCtrl* header = nullptr;
    AfxRunOnUiThread([&] {
        ListViewWidget* v = View();
        if (!v)
            return;
        QHeaderView* view = v->horizontalHeader();
        // A CHeaderCtrl already attached to the header widget takes precedence over the control's
        // own wrapper.
        if (auto* attached = dynamic_cast<CHeaderCtrl*>(CWnd::FromHandlePermanent(view))) {
            header = attached;
            return;
        }
        if (!m_pHeaderWrapper)
            m_pHeaderWrapper = std::make_unique<CHeaderCtrl>();
        // After SetHeaderView the wrapper is moved to the new header. Each call returns the same
        // wrapper object.
        if (m_pHeaderWrapper->m_hWnd != view) {
            m_pHeaderWrapper->Detach();
            m_pHeaderWrapper->Attach(view);
        }
        header = m_pHeaderWrapper.get();
    });
    return header;
}

COLORREF CListCtrl::GetTextColor() const
{
    // Black without a window, otherwise the palette's active text colour.
    COLORREF c = RGB(0, 0, 0);
    AfxRunOnUiThread([&] {
        if (m_hWnd)
            c = AfxRefFromColor(m_hWnd->palette().color(QPalette::Active, QPalette::Text));
    });
    return c;
}

COLORREF CListCtrl::GetBkColor() const
{
    // White without a window, otherwise the palette's active base colour.
    COLORREF c = RGB(255, 255, 255);
    AfxRunOnUiThread([&] {
        if (m_hWnd)
            c = AfxRefFromColor(m_hWnd->palette().color(QPalette::Active, QPalette::Base));
    });
    return c;
}

void CListCtrl::SetHeaderView(QHeaderView* header)
{
    AfxRunOnUiThread([&] {
        ListViewWidget* v = View();
        if (!v || !header || v->horizontalHeader() == header)
            return;
        // The widths are saved first, because the new header brings its own section sizes.
        std::vector<int> widths;
        for (int c = 0; c < v->columnCount(); ++c)
            widths.push_back(v->columnWidth(c));
        // Detaching the wrapper makes GetHeaderCtrl attach it to the new header on its next call.
        if (m_pHeaderWrapper)
            m_pHeaderWrapper->Detach();
        v->setHorizontalHeader(header);
        ConfigureHeader(header);
        for (int c = 0; c < int(widths.size()); ++c)
            v->setColumnWidth(c, widths[size_t(c)]);
    });
}

bool CListCtrl::OnViewportEvent(QEvent* event)
{
    ListViewWidget* v = View();
    if (!v)
        return false;
    UINT message = 0;
    switch (event->type()) {
    case QEvent::MouseMove:
        message = WM_MOUSEMOVE;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto* me = static_cast<QMouseEvent*>(event);
        const bool left = me->button() == Qt::LeftButton;
        // Only the left and right buttons are reported, and a right double-click is not reported
        // at all.
        if (!left && me->button() != Qt::RightButton)
            return false;
        if (event->type() == QEvent::MouseButtonPress)
            message = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
        else if (event->type() == QEvent::MouseButtonRelease)
            message = left ? WM_LBUTTONUP : WM_RBUTTONUP;
        else if (left)
            message = WM_LBUTTONDBLCLK;
        else
            return false;
        break;
    }
    default:
        return false;
    }
    // Every event type that reaches here is a mouse event.
    const auto* me = static_cast<QMouseEvent*>(event);
    WPARAM keys = 0;
    if (me->buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
    if (me->buttons() & Qt::RightButton) keys |= MK_RBUTTON;
    if (me->buttons() & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (me->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (me->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
    // Client coordinates are the control's, header included.
    const QPoint client = v->viewport()->mapTo(v, me->position().toPoint());

    // Every move starts from the class cursor, as the default handling of
    // the cursor query does before the move reaches the window.
    if (message == WM_MOUSEMOVE)
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    bool consumed = false;
    DispatchEventMessage(message, keys, MAKELPARAM(client.x(), client.y()), &consumed);
    // The handler may have set the hand cursor during dispatch. The viewport then shows a pointing
    // hand, and any other cursor shows as an arrow.
    if (message == WM_MOUSEMOVE)
        v->viewport()->setCursor(AfxGetCurrentCursor() == LoadCursorW(nullptr, IDC_HAND) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A consumed event makes viewportEvent skip the table's own handling.
    return consumed;
}
