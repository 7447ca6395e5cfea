/*
 * Shows the chapters of a proposed split as a scrolling list with titles and word counts, and
 * keeps the selected one in view. The shared logic object holds the segments and the selection;
 * model, delegate and widget read from it and store only what they need to notice a change. Each
 * change notice runs rebuild, which refreshes the model and, if the selection or row height
 * differs, asks for a reveal on the next frame. A click is only passed to the callback, and the
 * highlight follows once the logic reports the new selection.
 */
#include "pages/book/split/chapter_split_catalog.h"
#include "widget/separator_line.h"

#include "core/clock.h"
#include "pages/book/split/chapter_split_buttons.h"
#include "pages/book/split/chapter_split_logic.h"
#include "pages/book/split/chapter_split_view_util.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

using namespace chapter_split_view;

namespace {

// One scale for all catalogs, created on first use.
double &scaleSlot()
{
    static double scale = 1.0;
    return scale;
}

} // namespace

// Keeps its own row count, because Qt must hear of a changed count through a reset, while the
// logic's list may already have changed.
class ChapterSplitCatalogModel : public QAbstractListModel {
public:
    explicit ChapterSplitCatalogModel(std::shared_ptr<ChapterSplitLogic> logic) : m_logic(std::move(logic)) {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_count;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The segments can be fewer than m_count until touch has run, so the row is checked
        // against the live list.
        if (!index.isValid() || index.row() >= m_logic->segments().size()) return {};
        const ChapterSplitSegment &segment = m_logic->segments()[index.row()];
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return segment.title;
        if (role == Qt::ToolTipRole) return PlainTextLabel::toolTip(segment.title);
        return {};
    }
    void reset()
    {
        beginResetModel();
        m_count = int(m_logic->segments().size());
        endResetModel();
    }
    // With an unchanged count only the contents are announced, which spares the view a full reset
    // and keeps its scroll position.
    void touch()
    {
        if (m_count != m_logic->segments().size()) {
            reset();
            return;
        }
        if (m_count > 0) emit dataChanged(index(0), index(m_count - 1));
    }

private:
    std::shared_ptr<ChapterSplitLogic> m_logic;
    int m_count = 0;
};

namespace {

// Six pixels of space above the first and below the last row.
class CatalogList : public QListView {
public:
    explicit CatalogList(QWidget *parent) : QListView(parent)
    {
        // Viewport margins lie outside the scrolled area, so row 0 still begins at scroll position
        // 0, as revealNow assumes.
        setViewportMargins(0, ChapterSplitCatalog::kListPadding, 0, ChapterSplitCatalog::kListPadding);
    }
};

class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(std::shared_ptr<ChapterSplitLogic> logic, ChapterSplitCatalog *catalog)
        : m_logic(std::move(logic)), m_catalog(catalog)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {ChapterSplitCatalog::kWidth, m_catalog->rowExtent()};
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int row = index.row();
        if (row >= m_logic->segments().size()) return;
        const ChapterSplitSegment &segment = m_logic->segments()[row];
        const bool selected = row == m_logic->selectedIndex();
        // Rows react to the mouse only while the split can be edited, matching the click handler.
        const bool hover = m_logic->canEdit() && (option.state & QStyle::State_MouseOver);
        const QRect r = option.rect;
        p->save();
        if (selected || hover) p->fillRect(r, ThemeUtil::pageBgColor());
        if (selected) p->fillRect(QRect(r.left(), r.top(), 2, r.height()), ThemeUtil::titleColor());
        const double scale = ChapterSplitCatalog::textScaleFactor();
        const QFont titleFont = ThemeUtil::uiFont(int(std::lround(14 * scale)), selected ? QFont::DemiBold : QFont::Normal);
        const QFont detailFont = ThemeUtil::uiFont(int(std::lround(12 * scale)));
        const QRect text = r.adjusted(16, 12, -12, -12);
        // A line takes 1.3 times its font size: 14 pixels at scale 1 give 18.2, rounded up to 19.
        const int titleHeight = int(std::ceil(14 * scale * 1.3));
        p->setFont(titleFont);
        p->setPen(ThemeUtil::titleColor());
        p->drawText(QRect(text.left(), text.top(), text.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(titleFont).elidedText(segment.title, Qt::ElideRight, text.width()));
        p->setFont(detailFont);
        p->setPen(m_catalog->isRowWarning(row) ? ThemeUtil::warningColor() : ThemeUtil::mutedTextColor());
        // Placed from the bottom edge upwards. In a 64 pixel row starting at 0 the text area is 12
        // to 51, the title takes 12 to 30 and the detail 35 to 51.
        p->drawText(QRect(text.left(), text.bottom() - int(std::ceil(12 * scale * 1.3)), text.width(),
                          int(std::ceil(12 * scale * 1.3)) + 1),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(detailFont).elidedText(m_catalog->rowDetail(row), Qt::ElideRight, text.width()));
        p->restore();
    }

private:
    std::shared_ptr<ChapterSplitLogic> m_logic;
    ChapterSplitCatalog *m_catalog;
};

} // namespace

// Nothing is redrawn here; an existing catalog picks up the new row height at its next rebuild.
void ChapterSplitCatalog::setTextScaleFactor(double factor)
{
    scaleSlot() = factor;
}

double ChapterSplitCatalog::textScaleFactor()
{
    return scaleSlot();
}

int ChapterSplitCatalog::rowExtentFor(double scale)
{
    // Title line, two margins of 12 and detail line, but at least 64. Scale 1 gives 58 and becomes
    // 64; scale 1.5 gives 74.7 and becomes 75.
    return std::max(64, int(std::ceil(1.3 * 14 * scale + 24 + 1.3 * 12 * scale)));
}

ChapterSplitCatalog::ChapterSplitCatalog(std::shared_ptr<ChapterSplitLogic> logic, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    // Promises Qt that paintEvent covers the whole widget, so that method has to keep filling its
    // full rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *column = new QVBoxLayout(this);
    // The free pixel on the right is where paintEvent draws the separator.
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    header->setFixedHeight(44);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 4, 0);
    row->setSpacing(8);
    row->addWidget(textLabel(QStringLiteral("拆分目录"), ThemeUtil::uiFont(13, QFont::Medium), ThemeUtil::titleColor(), header));
    m_count = textLabel(QString(), ThemeUtil::uiFont(12), ThemeUtil::mutedTextColor(), header);
    row->addWidget(m_count, 1);
    m_collapse = new ChapterSplitIconAction(QStringLiteral("收起目录"), QStringLiteral("assets/svgs/arrow_left.svg"), header);
    row->addWidget(m_collapse);
    column->addWidget(header);
    column->addWidget(separatorLine(this));

    m_model = new ChapterSplitCatalogModel(m_logic);
    // setModel does not take ownership, so the parent is what deletes the model.
    m_model->setParent(this);
    m_list = new CatalogList(this);
    m_list->setFrameShape(QFrame::NoFrame);
    // The view measures one row and uses that height for all, so a new height needs the model
    // reset in rebuild.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    // Qt's own selection is off because the delegate draws the logic's selectedIndex instead.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // revealNow calculates the scroll bar value in pixels, which would be wrong if the bar counted
    // rows.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RowDelegate(m_logic, this));
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, ThemeUtil::containerColor());
    m_list->setPalette(listPalette);
    // A resize of the list area arrives at the viewport and not at this widget, so it is watched
    // there.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!m_logic->canEdit() || !m_onSelect) return;
        m_onSelect(index.row());
    });
    column->addWidget(m_list, 1);
    m_subscription = m_logic->changes().listen([this] { rebuild(); });
    rebuild();
}

// A reveal may still be waiting for the next frame. It holds its own reference to this flag and
// does nothing once it is false.
ChapterSplitCatalog::~ChapterSplitCatalog()
{
    *m_alive = false;
}

void ChapterSplitCatalog::setOnCollapse(std::function<void()> onCollapse)
{
    m_collapse->setOnPressed(std::move(onCollapse));
}

// Gives an empty text without a document or for a row out of range. 99 words get the short chapter
// hint, 100 do not.
QString ChapterSplitCatalog::rowDetail(int row) const
{
    if (!m_logic->document() || row < 0 || row >= m_logic->segments().size()) return {};
    const qint64 words = m_logic->segments()[row].wordCount(*m_logic->document());
    return QStringLiteral("%1字").arg(words) + (words < 100 ? QStringLiteral(" · 请检查短章") : QString());
}

bool ChapterSplitCatalog::isRowWarning(int row) const
{
    if (!m_logic->document() || row < 0 || row >= m_logic->segments().size()) return false;
    // The limit has to stay equal to the one in rowDetail, or the colour and the hint would
    // disagree.
    return m_logic->segments()[row].wordCount(*m_logic->document()) < 100;
}

void ChapterSplitCatalog::setExpanded(bool expanded)
{
    const bool opened = expanded && !m_expanded;
    m_expanded = expanded;
    // Requests made while collapsed are dropped, so opening catches up with a selection that moved
    // meanwhile.
    if (opened) requestReveal();
}

void ChapterSplitCatalog::rebuild()
{
    m_count->setText(QStringLiteral("%1章").arg(m_logic->segments().size()));
    m_model->touch();
    m_list->setCursor(m_logic->canEdit() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const int extent = rowExtentFor(textScaleFactor());
    const int selected = m_logic->selectedIndex();
    // The start position catches the case where the index stays the same but another chapter now
    // sits there, for example after an earlier chapter was split or merged.
    const std::optional<int> start = m_logic->segments().isEmpty()
                                         ? std::nullopt
                                         : std::optional<int>(m_logic->segments().value(selected).start);
    // Other changes, such as a new title, do not move the list away from where the user scrolled
    // it.
    if (m_lastSelected != selected || m_lastSelectedStart != start || m_rowExtent != extent) {
        // Compared before m_rowExtent is overwritten below; afterwards the difference would be
        // lost.
        const bool sized = m_rowExtent != extent;
        m_lastSelected = selected;
        m_lastSelectedStart = start;
        m_rowExtent = extent;
        if (sized) m_model->reset();
        requestReveal();
    }
    m_list->viewport()->update();
}

bool ChapterSplitCatalog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        const int height = m_list->viewport()->height();
        // Only the height decides which rows are visible, so a change of width alone does not
        // scroll. The event is passed on in either case.
        if (m_lastViewportHeight != height) {
            m_lastViewportHeight = height;
            requestReveal();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChapterSplitCatalog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
    p.fillRect(QRect(width() - 1, 0, 1, height()), ThemeUtil::containerSeparatorColor());
}

void ChapterSplitCatalog::requestReveal()
{
    // Several requests within one frame lead to a single reveal.
    if (!m_expanded || m_revealScheduled) return;
    m_revealScheduled = true;
    auto alive = m_alive;
    // Waiting a frame gives the view time to lay out its rows after a reset, so the scroll range
    // fits the new content.
    core::Scheduler::instance().nextFrame([this, alive] {
        if (!*alive) return;
        revealNow();
    });
}

void ChapterSplitCatalog::revealNow()
{
    // Cleared before the early returns; otherwise one skipped reveal would block all later ones.
    m_revealScheduled = false;
    if (!m_expanded || m_logic->segments().isEmpty()) return;
    QScrollBar *bar = m_list->verticalScrollBar();
    const int v = m_list->viewport()->height();
    if (v <= 0) return;
    const int h = m_rowExtent;
    const int p = bar->value();
    // Rows are laid out from the viewport's top; the 6-pixel space lies outside it.
    const int t = m_logic->selectedIndex() * h;
    // Scrolls as little as possible. With rows of 64 and a view of 320 at position 0, row 9 starts
    // at 576 and ends at 640, so the target is 320. From there row 2 lies above the view and the
    // target is its start, 128. A row already fully visible leaves the position alone.
    int target = p;
    if (t < p || v <= h) target = t;
    else if (t + h > p + v) target = t + h - v;
    // Near the end of the list, or with a view lower than one row, the wanted position can exceed
    // the scroll range.
    target = std::clamp(target, 0, bar->maximum());
    if (std::abs(target - p) > 0) bar->setValue(target);
}
