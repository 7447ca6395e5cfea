/*
 * Shows the groups and targets of a binding catalogue as one flat, scrollable list that can be
 * searched, folded and clicked. New inputs arrive through setInputs(); rebuild() turns them into
 * rows with visibleRows(), gives the rows to the model and swaps in a message when there are none.
 * The delegate paints each row from the model's roles. A click goes to activateRow(), which folds
 * a group itself but reports a target through onSelected and waits for new inputs to mark it. The
 * rows are raw pointers into the catalogue, so the shared catalogue must outlive them.
 */
#include "pages/book/mind_maps/dialogs/book_mind_map_binding_target_list.h"

#include "core/clock.h"
#include "pages/book/mind_maps/dialogs/mind_map_dialog_parts.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"
#include "widget/ui_style.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>

#include <algorithm>

using namespace mind_map_dialogs;

namespace {

constexpr int kTargetLeftInset = 24;
constexpr int kRowRightInset = 13;
constexpr int kGroupLeftInset = 13;

// A chapter group "第一卷" with 3 targets reads as "第一卷，3章"; an outline group ends in "项" instead.
QString groupAccessibleLabel(const MindMapBindingGroup &group, MindMapBindingTargetKind kind)
{
    return group.label + QStringLiteral("，") + QString::number(group.targets.size())
        + (kind == MindMapBindingTargetKind::chapter ? QStringLiteral("章") : QStringLiteral("项"));
}

QColor selectedTargetFill()
{
    return withOpacity(UiStyle::accentColor(), ThemeUtil::isDarkMode() ? 0.11 : 0.055);
}

// A subclass is needed because setViewportMargins() is protected in QAbstractScrollArea.
class BindingTargetListView : public QListView {
public:
    explicit BindingTargetListView(int verticalInset)
    {
        // The rows keep a small inset from the box's top and bottom edges.
        setViewportMargins(0, verticalInset, 0, verticalInset);
    }
};

} // namespace

// --- Model ---------------------------------------------------------------------------

BookMindMapBindingTargetModel::BookMindMapBindingTargetModel(QObject *parent) : QAbstractListModel(parent) {}

// All four values change inside one reset, so data() does not answer for new rows with an old
// selection or fold state. The caller keeps the catalogue behind the row pointers alive.
void BookMindMapBindingTargetModel::setRows(std::vector<BookMindMapBindingListRow> rows,
                                            MindMapBindingTargetKind kind, const QSet<QString> &expanded,
                                            std::optional<QString> selectedId)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_kind = kind;
    m_expanded = expanded;
    m_selectedId = std::move(selectedId);
    endResetModel();
}

// Null for an index outside the rows, including the -1 of an invalid QModelIndex; data() and
// activateRow() rely on it.
const BookMindMapBindingListRow *BookMindMapBindingTargetModel::rowAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size())) return nullptr;
    return &m_rows[std::size_t(row)];
}

int BookMindMapBindingTargetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BookMindMapBindingTargetModel::data(const QModelIndex &index, int role) const
{
    const BookMindMapBindingListRow *row = rowAt(index.row());
    if (!row) return {};
    if (row->group) {
        const MindMapBindingGroup &group = *row->group;
        switch (role) {
        case IsGroupRole: return true;
        case Qt::DisplayRole:
        case TitleRole: return group.label;
        case CountRole: return int(group.targets.size());
        case ExpandedRole: return m_expanded.contains(group.id);
        case SelectedRole: return false;
        case IdRole: return group.id;
        case Qt::AccessibleTextRole: return groupAccessibleLabel(group, m_kind);
        case Qt::SizeHintRole: return QSize(0, kGroupRowHeight);
        default: return {};
        }
    }
    // visibleRows() fills each row with either a group or a target, so a row without a group has a
    // target to dereference.
    const MindMapBindingTarget &target = *row->target;
    switch (role) {
    case IsGroupRole: return false;
    case Qt::DisplayRole:
    case TitleRole: return target.title;
    case SubtitleRole: return target.subtitle;
    case SelectedRole: return m_selectedId && *m_selectedId == target.id();
    case IdRole: return target.id();
    case Qt::AccessibleTextRole: return target.title + QStringLiteral("，") + target.subtitle;
    case Qt::SizeHintRole: return QSize(0, kTargetRowHeight);
    default: return {};
    }
}

// --- Delegate ------------------------------------------------------------------------

QSize BookMindMapBindingTargetDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // These heights must match the ones scheduleInitialScroll() adds up to find a row's offset.
    const bool group = index.data(BookMindMapBindingTargetModel::IsGroupRole).toBool();
    return {0, group ? BookMindMapBindingTargetModel::kGroupRowHeight : BookMindMapBindingTargetModel::kTargetRowHeight};
}

void BookMindMapBindingTargetDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    // Matched by a restore() on both ways out: the painter is shared between rows, and the group
    // branch moves and turns its origin.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const QString title = index.data(BookMindMapBindingTargetModel::TitleRole).toString();

    if (index.data(BookMindMapBindingTargetModel::IsGroupRole).toBool()) {
        if (hovered) p->fillRect(r, ThemeUtil::pageBgColor());
        const bool expanded = index.data(BookMindMapBindingTargetModel::ExpandedRole).toBool();
        const QString count = QString::number(index.data(BookMindMapBindingTargetModel::CountRole).toInt());
        const QFont labelFont = dialogFont(12, QFont::Medium);
        const QFont countFont = dialogFont(10);
        const int arrowBox = 12;
        const QRect content = r.adjusted(kGroupLeftInset, 0, -kRowRightInset, 0);
        const int countW = int(QFontMetricsF(countFont).horizontalAdvance(count)) + 1;
        // Leaves 6 px before the count and 8 px before the arrow. In a row 300 wide the content is
        // 274; with a count 8 wide the label gets 274 - 8 - 12 - 6 - 8 = 240.
        const int labelMax = std::max(0, content.width() - countW - arrowBox - 6 - 8);
        const QFontMetricsF lfm(labelFont);
        const QString shown = lfm.elidedText(title, Qt::ElideRight, labelMax);
        // The label's real width up to that limit, so the count sits right behind a short label.
        const int labelW = std::min(labelMax, int(std::ceil(lfm.horizontalAdvance(shown))) + 1);
        p->setFont(labelFont);
        p->setPen(ThemeUtil::titleColor());
        p->drawText(QRect(content.left(), r.top(), labelW, r.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        p->setFont(countFont);
        p->setPen(ThemeUtil::mutedTextColor());
        p->drawText(QRect(content.left() + labelW + 6, r.top(), countW, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    count);
        // QRect::right() is the last pixel inside, hence the + 1: content from 13 to 286 puts the
        // arrow at 275, ending flush at 287.
        const QRectF arrow(content.right() - arrowBox + 1, r.center().y() - arrowBox / 2.0, arrowBox, arrowBox);
        // Moving the origin to the arrow's centre makes the half turn of an open group spin it in
        // place.
        p->translate(arrow.center());
        if (expanded) p->rotate(180);
        SvgAssetWidget::paint(*p, QRectF(-arrowBox / 2.0, -arrowBox / 2.0, arrowBox, arrowBox),
                              QStringLiteral("assets/svgs/arrow_bottom.svg"), 9, ThemeUtil::mutedTextColor());
        p->restore();
        return;
    }

    const bool selected = index.data(BookMindMapBindingTargetModel::SelectedRole).toBool();
    if (selected) p->fillRect(r, selectedTargetFill());
    else if (hovered) p->fillRect(r, ThemeUtil::pageBgColor());
    // A selected row gives up 14 px for the check and 8 px for a gap, so its texts are elided
    // earlier: in a row 300 wide, at 241 px instead of 263.
    const int checkBox = selected ? 14 + 8 : 0;
    const QRect content = r.adjusted(kTargetLeftInset, 0, -kRowRightInset - checkBox, 0);
    const QFont titleFont = dialogFont(12, QFont::Medium);
    const QFont subFont = dialogFont(10);
    const QFontMetricsF tfm(titleFont);
    const QFontMetricsF sfm(subFont);
    const int titleH = int(std::ceil(tfm.height()));
    const int subH = int(std::ceil(sfm.height()));
    // Centres title, 3 px gap and subtitle as one block: in a row 52 high, texts of 18 and 15 give
    // (52 - 18 - 3 - 15) / 2 = 8.
    const int top = r.top() + (r.height() - titleH - 3 - subH) / 2;
    p->setFont(titleFont);
    p->setPen(ThemeUtil::titleColor());
    p->drawText(QRect(content.left(), top, content.width(), titleH), Qt::AlignLeft | Qt::AlignVCenter,
                tfm.elidedText(title, Qt::ElideRight, content.width()));
    p->setFont(subFont);
    p->setPen(ThemeUtil::mutedTextColor());
    const QString subtitle = index.data(BookMindMapBindingTargetModel::SubtitleRole).toString();
    p->drawText(QRect(content.left(), top + titleH + 3, content.width(), subH), Qt::AlignLeft | Qt::AlignVCenter,
                sfm.elidedText(subtitle, Qt::ElideRight, content.width()));
    if (selected) {
        const QRectF check(r.right() - kRowRightInset - 14 + 1, r.center().y() - 7, 14, 14);
        SvgAssetWidget::paint(*p, check, QStringLiteral("assets/svgs/checked_stroke.svg"), 14, UiStyle::accentColor());
    }
    p->restore();
}

// --- The list ------------------------------------------------------------------------

BookMindMapBindingTargetList::BookMindMapBindingTargetList(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    // Both pages share the same space and rebuild() picks one; it casts layout() back to this
    // type, so the layout must stay a QStackedLayout.
    auto *stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);

    m_model = new BookMindMapBindingTargetModel(this);
    m_view = new BindingTargetListView(kVerticalInset);
    m_view->setObjectName(QStringLiteral("bindingTargetListView"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view's own selection is off, since the mark comes from SelectedRole and so follows the
    // inputs.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Clicking a row does not pull the keyboard focus out of the search field.
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setMouseTracking(true);
    // Hover events let the view set State_MouseOver, from which the delegate tints the row under
    // the mouse.
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    m_view->viewport()->setCursor(Qt::PointingHandCursor);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The view does not take ownership of a delegate, so the parent passed here is what frees it.
    m_view->setItemDelegate(new BookMindMapBindingTargetDelegate(m_view));
    m_view->setModel(m_model);
    QObject::connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        activateRow(index.row());
    });
    stack->addWidget(m_view);

    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("bindingTargetListEmpty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setFont(dialogFont(12));
    QPalette palette = m_empty->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    m_empty->setPalette(palette);
    stack->addWidget(m_empty);

    ensureUsefulGroupExpanded(m_inputs.kind);
    rebuild();
}

void BookMindMapBindingTargetList::setInputs(Inputs inputs)
{
    // The rows point into the catalogue: the old one stays alive until they are replaced.
    const auto keep = m_inputs.catalog;
    // Compared before the move below empties inputs. A new search text alone does not count, so
    // typing neither opens a group nor asks for another scroll to the selection. Catalogues are
    // compared by pointer, not by content.
    const bool changed = inputs.kind != m_inputs.kind || inputs.catalog != m_inputs.catalog
        || inputs.selectedTargetId != m_inputs.selectedTargetId;
    m_inputs = std::move(inputs);
    if (changed) {
        ensureUsefulGroupExpanded(m_inputs.kind);
        m_initialScrollDone = false;
    }
    rebuild();
}

QString BookMindMapBindingTargetList::emptyText() const
{
    // isVisibleTo() asks whether the label would show along with the list, so the answer does not
    // depend on the window being open.
    return m_empty->isVisibleTo(this) ? m_empty->text() : QString();
}

int BookMindMapBindingTargetList::scrollOffset() const
{
    return m_view->verticalScrollBar()->value();
}

void BookMindMapBindingTargetList::expand(const QString &groupId)
{
    // The set answers lookups and the list records the order of opening; the early return keeps a
    // group from being listed twice.
    if (m_expanded.contains(groupId)) return;
    m_expanded.insert(groupId);
    m_expandedOrder.append(groupId);
}

// Opens the selected target's group if it is of this kind, otherwise the first group when none of
// the kind is open. It runs at construction and on changed inputs, not on folding, so the author
// can close all groups.
void BookMindMapBindingTargetList::ensureUsefulGroupExpanded(MindMapBindingTargetKind kind)
{
    if (!m_inputs.catalog) return;
    const auto &groups = m_inputs.catalog->groupsFor(kind);
    if (groups.isEmpty()) return;
    if (m_inputs.selectedTargetId) {
        const MindMapBindingTarget *target = m_inputs.catalog->findTarget(*m_inputs.selectedTargetId);
        if (target && target->kind == kind) {
            expand(target->groupId);
            return;
        }
    }
    const bool anyExpanded =
        std::any_of(groups.begin(), groups.end(), [this](const MindMapBindingGroup &g) { return m_expanded.contains(g.id); });
    if (!anyExpanded) expand(groups.first().id);
}

// Group A open with 2 targets and B closed with 3 give the rows A, a1, a2, B. With a search text
// the result is the matching targets alone, from closed groups too and without group rows. A query
// of spaces counts as no search.
std::vector<BookMindMapBindingListRow>
BookMindMapBindingTargetList::visibleRows(const MindMapBindingCatalog &catalog, MindMapBindingTargetKind kind,
                                          const QString &searchText, const QSet<QString> &expanded)
{
    std::vector<BookMindMapBindingListRow> rows;
    const auto &groups = catalog.groupsFor(kind);
    const QString query = searchText.trimmed();
    if (!query.isEmpty()) {
        for (const auto &group : groups)
            for (const auto &target : group.targets)
                if (target.matches(query)) rows.push_back({.group = nullptr, .target = &target});
        return rows;
    }
    for (const auto &group : groups) {
        rows.push_back({.group = &group, .target = nullptr});
        if (!expanded.contains(group.id)) continue;
        for (const auto &target : group.targets) rows.push_back({.group = nullptr, .target = &target});
    }
    return rows;
}

void BookMindMapBindingTargetList::rebuild()
{
    // Has to be read before setRows(), whose reset loses it.
    const int before = scrollOffset();
    std::vector<BookMindMapBindingListRow> rows;
    if (m_inputs.catalog) rows = visibleRows(*m_inputs.catalog, m_inputs.kind, m_inputs.searchText, m_expanded);
    const bool empty = rows.empty();
    m_model->setRows(std::move(rows), m_inputs.kind, m_expanded, m_inputs.selectedTargetId);

    auto *stack = static_cast<QStackedLayout *>(layout());
    if (empty) {
        // Tells a kind with nothing to bind apart from a search without matches.
        const bool none = !m_inputs.catalog || m_inputs.catalog->countFor(m_inputs.kind) < 1;
        m_empty->setText(none ? (m_inputs.kind == MindMapBindingTargetKind::chapter
                                     ? QStringLiteral("还没有可绑定的章节")
                                     : QStringLiteral("还没有可绑定的大纲"))
                              : QStringLiteral("没有找到相关内容，试试其他关键词"));
        stack->setCurrentWidget(m_empty);
        return;
    }
    stack->setCurrentWidget(m_view);
    // A reset would leave the view at the top: the rows are laid out now and the list
    // stays where it was (as far as the new rows reach).
    m_view->doItemsLayout();
    // The scroll bar limits the value to its new range, so a shorter list ends up at its bottom.
    m_view->verticalScrollBar()->setValue(before);
    scheduleInitialScroll();
}

// Brings the selected row into view once after construction and after each change of kind,
// catalogue or selection. During a search the flag stays unset, and the rebuild after the search
// is cleared does the scroll.
void BookMindMapBindingTargetList::scheduleInitialScroll()
{
    if (m_initialScrollDone || !m_inputs.searchText.trimmed().isEmpty() || !m_inputs.selectedTargetId) return;
    int offset = 0;
    bool found = false;
    for (const auto &row : m_model->rows()) {
        if (row.target && row.target->id() == *m_inputs.selectedTargetId) {
            found = true;
            break;
        }
        // Adds up the rows above the target: one group and two targets before it give one group
        // height plus two target heights.
        offset += row.group ? BookMindMapBindingTargetModel::kGroupRowHeight
                            : BookMindMapBindingTargetModel::kTargetRowHeight;
    }
    // Not shown now (its group collapsed): a later rebuild tries again.
    if (!found) return;
    // Set now and not in the callback, so rebuilds before the next frame do not queue a second
    // scroll.
    m_initialScrollDone = true;
    // Guarded, as the view may be gone when the next frame comes; a view hidden by then is left
    // where it is.
    QPointer<QListView> view = m_view;
    core::Scheduler::instance().nextFrame(
        [view, offset] {
            if (!view || !view->isVisible()) return;
            QScrollBar *bar = view->verticalScrollBar();
            // The bar's maximum is read in that frame and not when the scroll is scheduled. The
            // clamp keeps rows near either end of the list within the bar's range.
            bar->setValue(std::clamp(offset - kScrollInset, 0, bar->maximum()));
        },
        this);
}

// Toggling a group leaves the inputs as they are, so ensureUsefulGroupExpanded() is not run and a
// group closed here stays closed. An index without a row is ignored.
void BookMindMapBindingTargetList::activateRow(int row)
{
    const BookMindMapBindingListRow *shown = m_model->rowAt(row);
    if (!shown) return;
    if (shown->group) {
        const QString id = shown->group->id;
        if (m_expanded.contains(id)) {
            m_expanded.remove(id);
            m_expandedOrder.removeAll(id);
        } else {
            expand(id);
        }
        rebuild();
        return;
    }
    // Copied: the callback gives the list new inputs, which may replace the rows.
    const MindMapBindingTarget target = *shown->target;
    if (m_inputs.onSelected) m_inputs.onSelected(target);
}
