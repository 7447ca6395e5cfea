/*
 * Shows one history view as a scrolling list of entries grouped by local day, and turns a click
 * into a selection on the shared controller. Controller notifications run apply(), which formats
 * the entries, computes row offsets, updates the item model in place where it can, and then
 * settles the scroll position. The delegate paints from the model while scrolling relies on
 * HistoryEntryGeometry, so size hints, painting and scroll sums must use the same heights. Two
 * pieces of state decide who moves the list: a flag for the opening scroll, and a request counter
 * that user scrolling raises to cancel a pending reveal.
 */
#include "pages/book/history/history_entry_list.h"

#include "core/async.h"
#include "core/clock.h"
#include "pages/book/history/chapter_history_controller.h"
#include "pages/book/history/history_dialog_controls.h"
#include "pages/book/history/history_format.h"
#include "utils/theme_util.h"

#include <QAbstractListModel>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

// ---- geometry -----------------------------------------------------------------------------

int HistoryEntryGeometry::rowHeightFor(double textScale)
{
    // The 24 is the 6 px gap plus 18 px of room. At scale 1 the sum is 16.25 + 24 + 13.75 = 54;
    // the tiny subtraction keeps floating-point noise just above a whole number from rounding up
    // to 55.
    return int(std::ceil(13 * textScale * 1.25 + 24 + 11 * textScale * 1.25 - 1e-9));
}

int HistoryEntryGeometry::headerHeightFor(double textScale)
{
    return int(std::ceil(11 * textScale * 1.25 + 18 - 1e-9));
}

HistoryEntryGeometry HistoryEntryGeometry::build(const QList<qint64> &times, bool hasMore, double textScale)
{
    // Walks the entries once, adding a header's height before an entry whose local day differs
    // from the one before it. At scale 1 a row is 54 and a header 32, so two entries of one day
    // and a third of another get tops 32, 86 and 172; the total is 226, or 268 with the load-more
    // row.
    HistoryEntryGeometry g;
    g.rowHeight = rowHeightFor(textScale);
    g.headerHeight = headerHeightFor(textScale);
    g.newDay.reserve(times.size());
    g.rowTops.reserve(times.size());
    int offset = 0;
    for (qsizetype i = 0; i < times.size(); ++i) {
        const bool newDay = i == 0 || !HistoryFormat::sameDay(times[i - 1], times[i]);
        if (newDay) offset += g.headerHeight;
        g.newDay.append(newDay);
        g.rowTops.append(offset);
        offset += g.rowHeight;
    }
    g.total = offset + (hasMore ? kLoadMoreHeight : 0);
    return g;
}

int HistoryEntryGeometry::rowTop(qsizetype index) const
{
    // The -1 that rowOf() gives for a missing entry ends up here too, so a list without a
    // selection opens at its top.
    return index >= 0 && index < rowTops.size() ? rowTops[index] : 0;
}

int HistoryEntryGeometry::centredScroll(int top, int viewport) const
{
    // With rows 54 high, a top of 500 in a 400 high viewport gives 500 - 173 = 327. The clamp
    // keeps rows near either end from asking for a position past the scroll range, and gives 0
    // when the whole list fits.
    const int wanted = int(std::lround(top - (viewport - rowHeight) / 2.0));
    return std::clamp(wanted, 0, std::max(0, total - viewport));
}

int HistoryEntryGeometry::revealScroll(int current, int top, int viewport) const
{
    // A row above the view is aligned to its top edge, one below to its bottom edge, and a visible
    // one moves nothing. From 100 in a 400 high viewport, a 54 high row at 480 ends at 534, so the
    // position becomes 134.
    int next = current;
    if (top < current) next = top;
    else if (top + rowHeight > current + viewport) next = top + rowHeight - viewport;
    return std::clamp(next, 0, std::max(0, total - viewport));
}

// ---- model and painting -------------------------------------------------------------------

struct HistoryEntryItem {
    QString id;
    qint64 time = 0;
    QString firstLine;
    QString secondLine;
    bool newDay = false;
};

// One item per entry (its day header painted above the row when the day changes), and
// the load-more row last while more can be loaded.
class HistoryEntryModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    QList<HistoryEntryItem> items;
    bool hasMore = false;
    bool busy = false;
    QString selectedId;
    int rowHeight = 0;
    int headerHeight = 0;

    // Sits one past the entries: with 3 entries it is row 3, so its number moves as pages arrive.
    bool isLoadMoreRow(int row) const { return hasMore && row == items.size(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(items.size()) + (hasMore ? 1 : 0);
    }

    QString accessibleText(int row) const
    {
        if (row < 0 || row >= items.size()) return QStringLiteral("加载更早记录");
        const HistoryEntryItem &item = items[row];
        return HistoryFormat::day(item.time) + QLatin1Char(' ') + item.firstLine + QStringLiteral("，")
               + item.secondLine;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid()) return {};
        const int row = index.row();
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return accessibleText(row);
        if (role == Qt::SizeHintRole) {
            if (isLoadMoreRow(row)) return QSize(0, HistoryEntryGeometry::kLoadMoreHeight);
            // A day's first entry is taller by the header, which shares its item rather than being
            // a row of its own.
            if (row < items.size()) return QSize(0, rowHeight + (items[row].newDay ? headerHeight : 0));
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid() || isLoadMoreRow(index.row())) return Qt::NoItemFlags;
        return busy ? Qt::ItemIsSelectable : Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    }

    // Entries: the same ones, more of them at the end (a page loaded: the rows are
    // inserted, so the scroll position stays), or new ones (a reset).
    void update(QList<HistoryEntryItem> next, bool nextHasMore, bool nextBusy, const QString &nextSelectedId,
                const HistoryEntryGeometry &geometry)
    {
        busy = nextBusy;
        selectedId = nextSelectedId;
        // New heights make the known item sizes stale, so they force a reset even when the entries
        // are the same.
        const bool heightsChanged = rowHeight != geometry.rowHeight || headerHeight != geometry.headerHeight;
        rowHeight = geometry.rowHeight;
        headerHeight = geometry.headerHeight;
        // The old items must be a prefix of the new ones. newDay counts because it changes an
        // item's height; texts don't, and reach the view through dataChanged below. Going from ids
        // 3, 2 to 3, 2, 1 inserts one row, while 4, 3, 2 fails at the first comparison and resets.
        bool sameStart = next.size() >= items.size();
        for (qsizetype i = 0; sameStart && i < items.size(); ++i)
            sameStart = items[i].id == next[i].id && items[i].newDay == next[i].newDay;
        if (heightsChanged || !sameStart) {
            beginResetModel();
            items = std::move(next);
            hasMore = nextHasMore;
            endResetModel();
            return;
        }
        // New entries go in before the load-more row: growing from 3 to 5 inserts rows 3 and 4,
        // and an existing load-more row moves from 3 to 5.
        if (next.size() > items.size()) {
            beginInsertRows(QModelIndex(), int(items.size()), int(next.size()) - 1);
            items = std::move(next);
            endInsertRows();
        } else {
            items = std::move(next);
        }
        // hasMore is itself one row of rowCount(), so it flips between its own begin and end
        // calls, after the items have settled and items.size() is that row's number.
        if (hasMore && !nextHasMore) {
            beginRemoveRows(QModelIndex(), int(items.size()), int(items.size()));
            hasMore = false;
            endRemoveRows();
        } else if (!hasMore && nextHasMore) {
            beginInsertRows(QModelIndex(), int(items.size()), int(items.size()));
            hasMore = true;
            endInsertRows();
        }
        // Covers changed texts, the selection and the busy state, none of which alters the row
        // count. An empty list is skipped because it has no first index.
        if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
    }
};

namespace {

class HistoryEntryDelegate final : public QStyledItemDelegate {
public:
    HistoryEntryDelegate(const HistoryEntryModel *model, std::function<int()> hoverRow, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model), m_hoverRow(std::move(hoverRow))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return index.data(Qt::SizeHintRole).toSize();
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int row = index.row();
        if (row < 0 || row >= m_model->items.size()) return;
        const HistoryEntryItem &item = m_model->items[row];
        const double scale = HistoryTextScale::factor();
        QRect rowRect = option.rect;
        p->save();
        if (item.newDay) {
            const QRect header(rowRect.left() + 20, rowRect.top(), rowRect.width() - 40, m_model->headerHeight);
            const QFont font = ThemeUtil::uiFont(int(std::lround(11 * scale)));
            p->setFont(font);
            p->setPen(ThemeUtil::mutedTextColor());
            p->drawText(header, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        QFontMetrics(font).elidedText(HistoryFormat::day(item.time), Qt::ElideRight, header.width()));
            // What is left after the header is the entry itself, so the hover and selection fills
            // below don't cover the day.
            rowRect.setTop(rowRect.top() + m_model->headerHeight);
        }
        rowRect.setHeight(m_model->rowHeight);
        const bool selected = !m_model->selectedId.isEmpty() && item.id == m_model->selectedId;
        if (selected || m_hoverRow() == row) p->fillRect(rowRect, ThemeUtil::pageBgColor());
        if (selected) p->fillRect(QRect(rowRect.left(), rowRect.top(), 2, rowRect.height()), historyAccentBlue());

        const double firstHeight = 13 * scale * 1.25;
        const double secondHeight = 11 * scale * 1.25;
        // Centres both lines and their 6 px gap: at scale 1 that is 16.25 + 6 + 13.75 = 36 in a 54
        // high row, leaving 9 px above.
        const double top = rowRect.top() + (rowRect.height() - firstHeight - 6 - secondHeight) / 2;
        const int left = rowRect.left() + 18;
        const int width = std::max(0, rowRect.width() - 36);
        const QFont firstFont = ThemeUtil::uiFont(int(std::lround(13 * scale)), selected ? QFont::DemiBold : QFont::Normal);
        p->setFont(firstFont);
        p->setPen(ThemeUtil::titleColor());
        p->drawText(QRectF(left, top, width, firstHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetrics(firstFont).elidedText(item.firstLine, Qt::ElideRight, width));
        const QFont secondFont = ThemeUtil::uiFont(int(std::lround(11 * scale)));
        p->setFont(secondFont);
        p->setPen(ThemeUtil::mutedTextColor());
        p->drawText(QRectF(left, top + firstHeight + 6, width, secondHeight),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetrics(secondFont).elidedText(item.secondLine, Qt::ElideRight, width));
        p->restore();
    }

private:
    const HistoryEntryModel *m_model;
    std::function<int()> m_hoverRow;
};

// Selects through the controller and, when that worked and the list is still shown,
// runs the after-selection action (the picker closes).
QCoro::Task<> selectHistoryEntry(QPointer<HistoryEntryList> list, std::shared_ptr<ChapterHistoryController> controller,
                                 std::optional<HistoryEntity> backup, std::optional<ReplaySegment> segment,
                                 std::function<void()> afterSelection)
{
    // activateRow() fills exactly one of the two. The controller is held by value, so it outlives
    // the wait even if the list doesn't.
    if (backup) {
        QCoro::Task<> selecting = controller->selectBackup(*backup);
        co_await std::move(selecting);
    } else if (segment) {
        QCoro::Task<> selecting = controller->selectSegment(*segment);
        co_await std::move(selecting);
    }
    // The list may have been destroyed during the wait, so its QPointer and the controller's state
    // are read only now.
    if (list && controller->isCurrent() && !controller->error() && afterSelection) afterSelection();
}

} // namespace

// ---- the list -----------------------------------------------------------------------------

HistoryEntryList::HistoryEntryList(std::shared_ptr<ChapterHistoryController> controller,
                                   std::function<void()> afterSelection, QWidget *parent)
    : QListView(parent), m_controller(std::move(controller)), m_view(m_controller->view()),
      m_afterSelection(std::move(afterSelection))
{
    setFrameShape(QFrame::NoFrame);
    // Clicks go through the mouse handlers below and the controller; the selection model is
    // written by apply().
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Makes scroll bar values pixels, the unit of HistoryEntryGeometry; per-item scrolling would
    // give them another meaning.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUniformItemSizes(false);
    // Any spacing would push the real rows away from the computed offsets.
    setSpacing(0);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_model = new HistoryEntryModel(this);
    setModel(m_model);
    setItemDelegate(new HistoryEntryDelegate(m_model, [this] { return m_hoverRow; }, this));
    // Dragging the scroll bar is the author's own scrolling: a pending reveal gives way.
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { ++m_scrollRequest; });
    m_subscription = m_controller->changes().listen([this] { apply(); });
    apply();
}

HistoryEntryList::~HistoryEntryList() = default;

HistoryTextButton *HistoryEntryList::loadMoreButton() const
{
    return m_loadMore.data();
}

QString HistoryEntryList::placeholderText() const
{
    if (!m_model->items.isEmpty()) return {};
    return m_controller->isBusy() ? QStringLiteral("正在读取…") : QStringLiteral("暂无记录");
}

int HistoryEntryList::rowOf(const QString &id) const
{
    if (id.isEmpty()) return -1;
    for (qsizetype i = 0; i < m_model->items.size(); ++i)
        if (m_model->items[i].id == id) return int(i);
    return -1;
}

int HistoryEntryList::scrollPosition() const
{
    return verticalScrollBar()->value();
}

void HistoryEntryList::apply()
{
    const ChapterHistoryController &c = *m_controller;
    const bool backups = m_view == ChapterHistoryView::backups;
    const bool hasMore = backups ? c.hasMoreBackups() : c.hasMoreSegments();
    QString selectedId;
    if (backups && c.selectedBackup()) selectedId = QString::number(c.selectedBackup()->id);
    if (!backups && c.selectedSegment()) selectedId = c.selectedSegment()->id;

    // The rows are made again only when the controller's list is another one: playback
    // notifies on every step, and a long list is not formatted again for each.
    const double scale = HistoryTextScale::factor();
    // isSharedWith() compares the lists' shared storage, not their contents, so it costs the same
    // for any length. The copies kept in m_builtBackups and m_builtSegments hold that storage
    // alive, so a different list can't turn up at the same address, and a change made to the
    // controller's list detaches it from them.
    const bool sameList = m_builtOnce && scale == m_builtScale && hasMore == m_builtHasMore
                          && (backups ? c.backups().isSharedWith(m_builtBackups)
                                      : c.segments().isSharedWith(m_builtSegments));
    QList<HistoryEntryItem> items;
    if (sameList) {
        items = m_model->items;
    } else {
        QList<qint64> times;
        if (backups) {
            items.reserve(c.backups().size());
            for (const HistoryEntity &entry : c.backups()) {
                items.append({QString::number(entry.id), entry.createdAt, HistoryFormat::clock(entry.createdAt),
                              QString::number(entry.wordCount) + QStringLiteral(" 字"), false});
                times.append(entry.createdAt);
            }
        } else {
            items.reserve(c.segments().size());
            for (const ReplaySegment &segment : c.segments()) {
                const QString first = segment.createdAt == segment.updatedAt
                                          ? HistoryFormat::clock(segment.createdAt)
                                          : HistoryFormat::clock(segment.createdAt) + QStringLiteral(" – ")
                                                + HistoryFormat::clock(segment.updatedAt);
                items.append({segment.id, segment.createdAt, first,
                              QString::number(segment.stepCount) + QStringLiteral(" 步 · ")
                                  + QString::number(segment.wordCount) + QStringLiteral(" 字"),
                              false});
                times.append(segment.createdAt);
            }
        }
        m_geometry = HistoryEntryGeometry::build(times, hasMore, scale);
        for (qsizetype i = 0; i < items.size(); ++i) items[i].newDay = m_geometry.newDay[i];
        m_builtOnce = true;
        m_builtScale = scale;
        m_builtHasMore = hasMore;
        m_builtBackups = c.backups();
        m_builtSegments = c.segments();
    }

    m_model->update(std::move(items), hasMore, c.isBusy(), selectedId, m_geometry);
    const HistoryEntryModel &model = *m_model;
    placeLoadMore();

    // The selection as assistive technology reads it.
    const int selectedRow = rowOf(selectedId);
    if (selectedRow >= 0) selectionModel()->select(model.index(selectedRow), QItemSelectionModel::ClearAndSelect);
    else selectionModel()->clearSelection();

    // Arms the opening scroll once, when entries first appear, which may be several notifications
    // after construction.
    if (!model.items.isEmpty() && !m_seenEntries) {
        m_seenEntries = true;
        m_initialScrollPending = true;
    }
    // A reveal is for a selection that moved from one entry to another; a first selection, or one
    // not among the loaded rows, doesn't schedule it.
    const QString previous = m_selectedId;
    m_selectedId = selectedId;
    if (m_initialScrollPending) applyInitialScroll();
    else if (!previous.isEmpty() && previous != selectedId && selectedRow >= 0) scheduleReveal();
    if (m_controller->isBusy()) viewport()->setCursor(Qt::ArrowCursor);
    viewport()->update();
}

void HistoryEntryList::placeLoadMore()
{
    if (!m_model->hasMore) {
        delete m_loadMore.data();
        return;
    }
    const QModelIndex index = m_model->index(int(m_model->items.size()));
    // A model reset drops the widgets set on its indexes, so the button is made again whenever the
    // row no longer carries it. setIndexWidget() gives the view ownership.
    if (!m_loadMore || indexWidget(index) != m_loadMore) {
        m_loadMore = new HistoryTextButton({.label = QStringLiteral("加载更早记录")});
        setIndexWidget(index, m_loadMore);
    }
    const bool loading = m_controller->isLoadingMore();
    m_loadMore->setLabel(loading ? QStringLiteral("正在读取…") : QStringLiteral("加载更早记录"));
    std::function<void()> action;
    // While busy the action stays empty. Otherwise it holds the controller weakly, so the button
    // doesn't keep it alive.
    if (!m_controller->isBusy()) {
        const std::weak_ptr<ChapterHistoryController> weak = m_controller;
        action = [weak] {
            if (auto controller = weak.lock()) core::spawnDetached(controller->loadMore(), QStringLiteral("HistoryEntryList.loadMore"));
        };
    }
    m_loadMore->setAction(std::move(action));
}

void HistoryEntryList::applyInitialScroll()
{
    const int viewportHeight = viewport()->height();
    // Before the first layout there is no height to centre in; the flag stays set and
    // resizeEvent() tries again.
    if (viewportHeight <= 0) return;
    // The scroll bar clamps to its range, so the rows must be laid out before the value is set.
    doItemsLayout();
    const int top = m_geometry.rowTop(rowOf(m_selectedId));
    verticalScrollBar()->setValue(m_geometry.centredScroll(top, viewportHeight));
}

void HistoryEntryList::scheduleReveal()
{
    // Only the newest request acts: another reveal, a press, the wheel or the scroll bar raises
    // the counter and makes this one stale.
    const quint64 request = ++m_scrollRequest;
    core::Scheduler::instance().nextFrame(
        [this, request] {
            if (request != m_scrollRequest) return;
            const int row = rowOf(m_selectedId);
            if (row < 0) return;
            const int next = m_geometry.revealScroll(verticalScrollBar()->value(), m_geometry.rowTop(row),
                                                     viewport()->height());
            verticalScrollBar()->setValue(next);
        },
        this);
}

void HistoryEntryList::activateRow(int row)
{
    const auto &c = m_controller;
    if (c->isBusy() || !c->isCurrent() || c->view() != m_view) return;
    std::optional<HistoryEntity> backup;
    std::optional<ReplaySegment> segment;
    if (m_view == ChapterHistoryView::backups) {
        if (row < 0 || row >= c->backups().size()) return;
        // Rows follow the order of the controller's list. The entry is copied because the
        // selection can run on after this call.
        backup = c->backups()[row];
    } else {
        if (row < 0 || row >= c->segments().size()) return;
        segment = c->segments()[row];
    }
    core::spawnDetached(selectHistoryEntry(QPointer<HistoryEntryList>(this), c, std::move(backup), std::move(segment),
                                           m_afterSelection),
                        QStringLiteral("HistoryEntryList.select"));
}

int HistoryEntryList::entryRowAt(QPoint point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || index.row() >= m_model->items.size()) return -1;
    const QRect rect = visualRect(index);
    const int headerHeight = m_model->items[index.row()].newDay ? m_model->headerHeight : 0;
    // The item's rectangle includes its header. With a top of 100 and a 32 high header, y 120
    // gives -1 and y 132 gives the row.
    return point.y() >= rect.top() + headerHeight ? index.row() : -1;
}

void HistoryEntryList::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (m_model->items.isEmpty()) {
        QPainter p(viewport());
        p.setFont(ThemeUtil::uiFont(12));
        p.setPen(ThemeUtil::mutedTextColor());
        p.drawText(viewport()->rect(), Qt::AlignCenter, placeholderText());
    } else {
        // From the first frame on, the list belongs to the author's scrolling.
        m_initialScrollPending = false;
    }
}

void HistoryEntryList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    if (m_initialScrollPending) applyInitialScroll();
}

void HistoryEntryList::mouseMoveEvent(QMouseEvent *event)
{
    const int row = entryRowAt(event->position().toPoint());
    if (row != m_hoverRow) {
        m_hoverRow = row;
        viewport()->update();
    }
    viewport()->setCursor(row >= 0 && !m_controller->isBusy() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HistoryEntryList::leaveEvent(QEvent *event)
{
    QListView::leaveEvent(event);
    if (m_hoverRow != -1) {
        m_hoverRow = -1;
        viewport()->update();
    }
}

void HistoryEntryList::mousePressEvent(QMouseEvent *event)
{
    // The base handler isn't called, so focus is taken here by hand; the press also ends both
    // kinds of automatic scrolling.
    ++m_scrollRequest;
    m_initialScrollPending = false;
    m_pressRow = event->button() == Qt::LeftButton ? entryRowAt(event->position().toPoint()) : -1;
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void HistoryEntryList::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = entryRowAt(event->position().toPoint());
    // Cleared before activation, so one press can select at most once. Dragging off the pressed
    // row, or onto its day header, cancels the click.
    const int pressed = m_pressRow;
    m_pressRow = -1;
    event->accept();
    if (event->button() == Qt::LeftButton && row >= 0 && row == pressed) activateRow(row);
}

void HistoryEntryList::wheelEvent(QWheelEvent *event)
{
    // Cancelled before the base class scrolls, so a queued reveal can't pull the list back.
    ++m_scrollRequest;
    m_initialScrollPending = false;
    QListView::wheelEvent(event);
}
