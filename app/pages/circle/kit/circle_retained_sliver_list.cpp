/*
 * Shows a header, rows and a footer in one scrolling viewport, with visible widgets just for the
 * rows in or near view. A layout pass measures the rows, sets the scroll range, restores the
 * reading place after an announced change and then places the widgets; a plain scroll reuses the
 * measured offsets and does the placing alone. With retention on, both passes record the keyed
 * rows in view as anchors, and configure() hands these to the next layout together with what the
 * new keys say about moved or removed rows. m_inLayout keeps the passes from nesting when they
 * move the scroll bar.
 */
#include "pages/circle/kit/circle_retained_sliver_list.h"

#include "core/clock.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Without a usable height for this width the size hint decides; the minimum height replaces an
// invalid hint of -1, so the result is not negative and row offsets stay in ascending order.
int heightForWidthOf(QWidget *widget, int width)
{
    if (!widget) return 0;
    if (widget->hasHeightForWidth()) {
        const int h = widget->heightForWidth(width);
        if (h >= 0) return h;
    }
    return std::max(widget->sizeHint().height(), widget->minimumHeight());
}

} // namespace

CircleRetainedSliverList::CircleRetainedSliverList(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (onScrolled) onScrolled(value, verticalScrollBar()->maximum());
    });
}

CircleRetainedSliverList::~CircleRetainedSliverList()
{
    dispose();
}

void CircleRetainedSliverList::dispose()
{
    m_anchors.clear();
    m_pending.reset();
    m_removedAnchorOffset.reset();
    m_relocated.clear();
}

// Null leaves an empty list. Widgets and cached heights are dropped because another source may use
// the same kinds and keys for different content. The source is not deleted here and has to stay
// valid while it is set.
void CircleRetainedSliverList::setRows(CircleRetainedRows *rows)
{
    for (const Live &live : std::as_const(m_live)) delete live.widget;
    m_live.clear();
    for (auto &list : m_pool) qDeleteAll(list);
    m_pool.clear();
    qDeleteAll(m_measurers);
    m_measurers.clear();
    m_heightCache.clear();
    m_rows = rows;
    m_keys.clear();
    if (m_rows)
        for (int i = 0; i < m_rows->rowCount(); ++i) m_keys.append(m_rows->rowKey(i));
    layoutNow(false);
}

// Takes ownership: the previous header is deleted, and null just removes it. Passing the current
// header again does nothing; a change of size inside it reaches the layout through the event
// filter.
void CircleRetainedSliverList::setHeader(QWidget *header)
{
    if (m_header == header) return;
    delete m_header;
    m_header = header;
    if (header) {
        header->setParent(viewport());
        header->installEventFilter(this);
        header->show();
    }
    layoutNow(false);
}

void CircleRetainedSliverList::setFooter(QWidget *footer)
{
    if (m_footer == footer) return;
    delete m_footer;
    m_footer = footer;
    if (footer) {
        footer->setParent(viewport());
        footer->installEventFilter(this);
        footer->show();
    }
    layoutNow(false);
}

void CircleRetainedSliverList::setInsets(const QMargins &header, const QMargins &rows, const QMargins &footer)
{
    m_headerInsets = header;
    m_rowInsets = rows;
    m_footerInsets = footer;
    layoutNow(false);
}

// A wheel turn counts as scrolling for kWheelScrollingMs after its last event. While this holds,
// place corrections are left out so that they do not work against the user's movement.
bool CircleRetainedSliverList::isUserScrolling() const
{
    if (verticalScrollBar()->isSliderDown() || m_animating) return true;
    return core::Clock::instance().monotonicMs() - m_lastWheelMs < kWheelScrollingMs;
}

void CircleRetainedSliverList::scrollToTop()
{
    verticalScrollBar()->setValue(0);
}

QList<CircleRetainedSliverList::Key> CircleRetainedSliverList::flatKeys(const QList<std::optional<Key>> &keys) const
{
    QList<Key> out;
    out.reserve(keys.size());
    for (const auto &key : keys) out.append(key.value_or(QString()));
    return out;
}

// Call this once the row source holds the changed rows, as the layout at the end reads their
// heights. A new identity forgets the old place; a new revision under the same identity turns the
// anchors of the last layout or scroll into a pending correction. The previous m_keys are needed
// for that comparison, so they are replaced after it.
void CircleRetainedSliverList::configure(qint64 revision, const QVariant &identity,
                                         const QList<std::optional<Key>> &keys, const QSet<Key> &candidates)
{
    if (identity != m_identity) {
        m_anchors.clear();
        m_pending.reset();
        m_removedAnchorOffset.reset();
        m_relocated.clear();
    } else if (revision != m_revision && m_retain) {
        QSet<Key> usable = candidates;
        usable.remove(QString()); // an empty text is no key
        m_relocated = circleListRelocatedItems(usable, flatKeys(keys), flatKeys(m_keys));
        if (isUserScrolling()) m_pending.reset();
        else m_pending = m_anchors;
        if (m_pending && !m_pending->isEmpty()) {
            QList<Key> present;
            for (const auto &key : keys)
                if (key) present.append(*key);
            m_removedAnchorOffset =
                circleListRemovedAnchorOffset(*m_pending, m_relocated, present, m_lastSegmentOffset);
        } else {
            m_removedAnchorOffset.reset();
        }
    }
    m_keys = keys;
    m_identity = identity;
    m_revision = revision;
    layoutNow(true);
}

void CircleRetainedSliverList::relayout()
{
    m_keys.clear();
    if (m_rows)
        for (int i = 0; i < m_rows->rowCount(); ++i) m_keys.append(m_rows->rowKey(i));
    layoutNow(false);
}

// Needed when row heights change for a reason outside the cache key, which holds identity, kind,
// revision and width.
void CircleRetainedSliverList::invalidateHeights()
{
    m_heightCache.clear();
    layoutNow(false);
}

// A row without a key is known by its position, such as "#3" for row 3, so its identity shifts
// when rows above it come or go.
QString CircleRetainedSliverList::identityOf(int row) const
{
    if (row >= 0 && row < m_keys.size() && m_keys[row]) return *m_keys[row];
    return QStringLiteral("#") + QString::number(row);
}

// A negative measureRow() result asks for measuring by widget: one hidden widget per kind is bound
// to the row and asked for its height, which leaves the visible widgets alone. A row's revision
// must change with its content, or the cached height stays in use.
int CircleRetainedSliverList::heightOf(int row, int width)
{
    const QString kind = m_rows->rowKind(row);
    const qint64 revision = m_rows->rowRevision(row);
    const QString cacheKey = identityOf(row) + QLatin1Char('|') + kind + QLatin1Char('|') + QString::number(revision)
                             + QLatin1Char('|') + QString::number(width);
    const auto it = m_heightCache.constFind(cacheKey);
    if (it != m_heightCache.constEnd()) return *it;
    int h = m_rows->measureRow(row, width);
    if (h < 0) {
        QWidget *&measurer = m_measurers[kind];
        if (!measurer) {
            measurer = m_rows->createRow(kind);
            measurer->setParent(this);
            measurer->hide();
        }
        m_rows->bindRow(measurer, row);
        h = heightForWidthOf(measurer, width);
    }
    // Old revisions and widths leave entries behind, so the cache is emptied past a limit: 1024
    // entries for up to 256 rows, 4000 for 1000 rows. Clearing before the insert keeps the new
    // height.
    if (m_heightCache.size() > 4 * std::max(256, m_rows->rowCount())) m_heightCache.clear();
    m_heightCache.insert(cacheKey, h);
    return h;
}

// Measuring, range, correction and placing run in this order because each needs the numbers of the
// step before. Setting the range or value can call scrollContentsBy(), which returns at once while
// m_inLayout is set. Without `allowCorrection` pending anchors are dropped unused.
void CircleRetainedSliverList::layoutNow(bool allowCorrection)
{
    if (m_inLayout) return;
    m_inLayout = true;
    ++m_layoutCount;
    const int width = viewport()->width();
    const int vh = viewport()->height();
    const int rowsWidth = std::max(0, width - m_rowInsets.left() - m_rowInsets.right());

    m_headerHeight = m_header ? heightForWidthOf(m_header, std::max(0, width - m_headerInsets.left() - m_headerInsets.right())) : 0;
    const int headerBlock = m_header ? m_headerInsets.top() + m_headerHeight + m_headerInsets.bottom() : 0;
    m_rowsTop = headerBlock + m_rowInsets.top();

    const int count = m_rows ? m_rows->rowCount() : 0;
    if (m_keys.size() != count) {
        m_keys.clear();
        for (int i = 0; i < count; ++i) m_keys.append(m_rows->rowKey(i));
    }
    m_offsets.assign(size_t(count), 0);
    m_heights.assign(size_t(count), 0);
    int y = 0;
    for (int i = 0; i < count; ++i) {
        // Offsets count from the first row's top, not from the content's: heights 50 and 70 give
        // offsets 0 and 50, and m_rowsHeight 120.
        m_offsets[size_t(i)] = y;
        m_heights[size_t(i)] = heightOf(i, rowsWidth);
        y += m_heights[size_t(i)];
    }
    m_rowsHeight = y;
    m_footerHeight = m_footer ? heightForWidthOf(m_footer, std::max(0, width - m_footerInsets.left() - m_footerInsets.right())) : 0;
    const int footerBlock = m_footer ? m_footerInsets.top() + m_footerHeight + m_footerInsets.bottom() : 0;
    m_contentHeight = m_rowsTop + m_rowsHeight + m_rowInsets.bottom() + footerBlock;

    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(vh);
    bar->setRange(0, std::max(0, m_contentHeight - vh));

    // The place keeping of an announced change, before anything is placed or painted.
    const auto pending = std::move(m_pending);
    const auto removed = m_removedAnchorOffset;
    // A moved-from optional still counts as set, so it is reset by hand; otherwise the next layout
    // would take it for a new request.
    m_pending.reset();
    m_removedAnchorOffset.reset();
    if (allowCorrection && pending && !isUserScrolling()) {
        const double segmentOffset = std::max(0, bar->value() - m_rowsTop);
        std::optional<double> correction;
        if (removed) {
            // A target of 340 against a current offset of 300 scrolls 40 px further down.
            correction = *removed - segmentOffset;
        } else {
            QHash<Key, double> current;
            current.reserve(count);
            for (int i = 0; i < count; ++i)
                if (m_keys[i]) current.insert(*m_keys[i], m_offsets[size_t(i)]);
            correction = circleListAnchorCorrection(*pending, m_relocated, current, segmentOffset);
        }
        if (correction && std::abs(*correction) > 0.5) {
            ++m_correctionCount;
            bar->setValue(bar->value() + int(std::lround(*correction)));
        }
    }

    const int value = bar->value();
    if (m_header)
        m_header->setGeometry(m_headerInsets.left(), m_headerInsets.top() - value,
                              std::max(0, width - m_headerInsets.left() - m_headerInsets.right()), m_headerHeight);
    if (m_footer)
        m_footer->setGeometry(m_footerInsets.left(),
                              m_rowsTop + m_rowsHeight + m_rowInsets.bottom() + m_footerInsets.top() - value,
                              std::max(0, width - m_footerInsets.left() - m_footerInsets.right()), m_footerHeight);
    placeRows(value, vh, rowsWidth);
    if (m_retain) captureAnchors(value, vh);
    m_lastSegmentOffset = std::max(0, value - m_rowsTop);
    m_layoutWidth = width;
    m_layoutHeight = vh;
    viewport()->update();
    m_inLayout = false;
}

// The window is the viewport plus one viewport height above and below: value 1000, vh 400 and
// m_rowsTop 50 give 550 to 1750 in row offsets. m_live holds one widget per identity, so keys have
// to be unique within the window.
void CircleRetainedSliverList::placeRows(int value, int vh, int rowsWidth)
{
    const int count = int(m_offsets.size());
    const int windowTop = value - vh - m_rowsTop;
    const int windowBottom = value + 2 * vh - m_rowsTop;
    // The first row whose end lies below the window's top.
    int first = int(std::upper_bound(m_offsets.begin(), m_offsets.end(), windowTop) - m_offsets.begin()) - 1;
    // Offsets 0, 100 and 200 with a window top of 150 give row 1; a window top above the first row
    // gives -1, raised to 0 here.
    first = std::max(0, first);
    QHash<QString, Live> kept;
    QList<int> wanted;
    for (int i = first; i < count && m_offsets[size_t(i)] < windowBottom; ++i)
        if (m_offsets[size_t(i)] + m_heights[size_t(i)] > windowTop) wanted.append(i);

    QHash<QString, Live> previous = std::move(m_live);
    m_live.clear();
    // Rows that keep their widget first, so released widgets can serve the new rows.
    QList<int> needing;
    for (int row : std::as_const(wanted)) {
        const QString id = identityOf(row);
        auto it = previous.find(id);
        if (it != previous.end() && it->kind == m_rows->rowKind(row)) {
            Live live = *it;
            previous.erase(it);
            const qint64 revision = m_rows->rowRevision(row);
            // An unchanged revision saves the binding, except for keyless rows: their identity is
            // a position, which may now hold another row.
            if (live.revision != revision || id.startsWith(QLatin1Char('#'))) {
                m_rows->bindRow(live.widget, row);
                live.revision = revision;
            }
            m_live.insert(id, live);
        } else {
            needing.append(row);
        }
    }
    // What is left has moved out of the window, lost its row or changed kind. It is pooled by
    // kind, since a widget can be bound again just for the kind it was created for.
    for (const Live &live : std::as_const(previous)) {
        live.widget->hide();
        m_pool[live.kind].append(live.widget);
    }
    for (int row : std::as_const(needing)) {
        const QString kind = m_rows->rowKind(row);
        QList<QWidget *> &pool = m_pool[kind];
        QWidget *widget = pool.isEmpty() ? nullptr : pool.takeLast();
        if (!widget) {
            widget = m_rows->createRow(kind);
            widget->setParent(viewport());
        }
        m_rows->bindRow(widget, row);
        m_live.insert(identityOf(row), Live{widget, kind, identityOf(row), m_rows->rowRevision(row)});
    }
    for (int row : std::as_const(wanted)) {
        const Live &live = m_live[identityOf(row)];
        live.widget->setGeometry(m_rowInsets.left(), m_rowsTop + m_offsets[size_t(row)] - value, rowsWidth,
                                 m_heights[size_t(row)]);
        if (!live.widget->isVisible()) live.widget->show();
    }
}

// Stores keyed rows in view with the distance of their top from the viewport's top: value 150 and
// m_rowsTop 20 give 130, so a row from 100 to 180 is stored at -30. There are no anchors until the
// first row's top has scrolled out. Rows without a key could not be found again after a change and
// are passed over.
void CircleRetainedSliverList::captureAnchors(int value, int vh)
{
    m_anchors.clear();
    const double segmentOffset = value - m_rowsTop;
    const double remaining = vh;
    if (segmentOffset <= 0 || remaining <= 0) return;
    const int count = int(m_offsets.size());
    for (int i = 0; i < count; ++i) {
        const double start = m_offsets[size_t(i)];
        const double end = start + m_heights[size_t(i)];
        if (end <= segmentOffset) continue;
        if (start >= segmentOffset + remaining) break;
        if (m_keys[i]) m_anchors.append(CircleListAnchor<Key>{*m_keys[i], start - segmentOffset});
    }
}

QWidget *CircleRetainedSliverList::rowWidget(int row) const
{
    const auto it = m_live.constFind(identityOf(row));
    return it == m_live.constEnd() ? nullptr : it->widget;
}

int CircleRetainedSliverList::liveRowWidgetCount() const
{
    return int(m_live.size());
}

int CircleRetainedSliverList::pooledRowWidgetCount() const
{
    int n = 0;
    for (const auto &list : m_pool) n += int(list.size());
    return n;
}

// In viewport coordinates and taken from the last layout's offsets, so it also answers for rows
// that have no widget; a row out of range gives an empty rectangle.
QRect CircleRetainedSliverList::rowRect(int row) const
{
    if (row < 0 || row >= int(m_offsets.size())) return QRect();
    return QRect(m_rowInsets.left(), m_rowsTop + m_offsets[size_t(row)] - verticalScrollBar()->value(),
                 std::max(0, viewport()->width() - m_rowInsets.left() - m_rowInsets.right()), m_heights[size_t(row)]);
}

void CircleRetainedSliverList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutNow(false);
}

void CircleRetainedSliverList::scrollContentsBy(int, int)
{
    if (m_inLayout) return;
    // A scroll alone moves nothing but the window: the heights of the last layout still
    // hold (the owner lays out again after every change), so only the widgets are placed.
    const int count = m_rows ? m_rows->rowCount() : 0;
    const bool sameLayout = m_layoutWidth == viewport()->width() && m_layoutHeight == viewport()->height()
                            && int(m_offsets.size()) == count && !m_pending;
    if (!sameLayout) {
        layoutNow(false);
        return;
    }
    m_inLayout = true;
    const int width = viewport()->width();
    const int vh = viewport()->height();
    const int value = verticalScrollBar()->value();
    if (m_header) m_header->move(m_headerInsets.left(), m_headerInsets.top() - value);
    if (m_footer)
        m_footer->move(m_footerInsets.left(), m_rowsTop + m_rowsHeight + m_rowInsets.bottom() + m_footerInsets.top() - value);
    placeRows(value, vh, std::max(0, width - m_rowInsets.left() - m_rowInsets.right()));
    if (m_retain) captureAnchors(value, vh);
    m_lastSegmentOffset = std::max(0, value - m_rowsTop);
    viewport()->update();
    m_inLayout = false;
}

void CircleRetainedSliverList::wheelEvent(QWheelEvent *event)
{
    // Stamped before the base class scrolls, so code reached from that scroll already sees
    // isUserScrolling() as true.
    m_lastWheelMs = core::Clock::instance().monotonicMs();
    QAbstractScrollArea::wheelEvent(event);
}

bool CircleRetainedSliverList::eventFilter(QObject *watched, QEvent *event)
{
    // A header or footer gets a LayoutRequest when its contents change size, and its height
    // affects the scroll range, so the whole list is laid out again.
    if ((watched == m_header || watched == m_footer) && event->type() == QEvent::LayoutRequest && !m_inLayout)
        layoutNow(false);
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool CircleRetainedSliverList::viewportEvent(QEvent *event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

CirclePostDetailScrollView::CirclePostDetailScrollView(QWidget *parent) : CircleRetainedSliverList(parent)
{
    // The shared 28 px at the sides lines up header, rows and footer: a 600 px viewport gives each
    // 544. The 22 above the header and the 26 below the footer count just while those widgets are
    // set.
    setInsets(QMargins(28, 22, 28, 0), QMargins(28, 0, 28, 0), QMargins(28, 0, 28, 26));
}
