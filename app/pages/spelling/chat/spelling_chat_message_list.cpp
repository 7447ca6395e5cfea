/*
 * Shows the messages in a list view whose row heights start as estimates and turn exact just
 * before they are painted. messagesChanged() makes the model compare the shared list with what it
 * last announced, then plans a scroll correction. On painting, the view has the delegate measure
 * the visible rows and lays them out again while heights change. Geometry updates and scrolling
 * call syncAvatars(), which moves a reused pool of avatar widgets over the visible chat rows. The
 * message list is held by reference, so it must outlive this widget, and changes to it show up
 * only through messagesChanged().
 */
#include "pages/spelling/chat/spelling_chat_message_list.h"

#include "pages/spelling/chat/room_chat_scroll.h"
#include "pages/spelling/chat/spelling_chat_message_tile.h"
#include "utils/theme_util.h"
#include "widget/avatar_with_frame.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <vector>

// ---- the model: rows over the controller's list -------------------------------------------

class SpellingChatMessageModel : public QAbstractListModel {
public:
    explicit SpellingChatMessageModel(const QList<RoomMessageEntity> &messages, QObject *parent)
        : QAbstractListModel(parent), m_messages(messages)
    {
        m_count = int(messages.size());
        if (m_count > 0) m_last = messages.last();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_count; }
    // No role carries data; the delegate fetches the entity itself through message().
    QVariant data(const QModelIndex &, int) const override { return {}; }
    const RoomMessageEntity *message(int row) const
    {
        // Both bounds matter: between a change of the list and the next sync(), the list can be
        // shorter than the announced row count.
        return row >= 0 && row < m_count && row < m_messages.size() ? &m_messages.at(row) : nullptr;
    }

    // Appends what was added behind the rows known so far; anything else reads the list anew.
    void sync()
    {
        const int size = int(m_messages.size());
        // Growth counts as appending only if the last known row still sits in its old place. With
        // 3 rows known and 5 in the list, the item at index 2 must equal m_last; then rows 3 to 4
        // are inserted. Otherwise the branch below resets the model.
        const bool appended = size > m_count && (m_count == 0 || (m_last && m_messages.at(m_count - 1) == *m_last));
        if (appended) {
            beginInsertRows({}, m_count, size - 1);
            m_count = size;
            endInsertRows();
        } else if (size != m_count || (size > 0 && m_last && !(m_messages.last() == *m_last))) {
            // Reached when the list shrank, when it grew but its old last row moved or changed, or
            // when the size is the same and the last row differs. An equal size with an equal last
            // row signals nothing.
            beginResetModel();
            m_count = size;
            endResetModel();
        }
        // Refreshed on every path, so the next call compares with the state just announced.
        m_last = size > 0 ? std::optional<RoomMessageEntity>(m_messages.last()) : std::nullopt;
    }

private:
    const QList<RoomMessageEntity> &m_messages;
    // The number of rows the view has been told about. It changes only between the begin and end
    // signals, not when the list itself grows.
    int m_count = 0;
    // A copy rather than a pointer, because the list may move or replace its elements before the
    // next sync().
    std::optional<RoomMessageEntity> m_last;
};

namespace {

// Draws the rows. A row's height is estimated (SpellingChatLineEstimate) until the row is
// about to be painted, then measured once per width (the view's paintEvent), so a long chat
// opens without laying out the text of every line.
class SpellingChatDelegate : public QStyledItemDelegate {
public:
    SpellingChatDelegate(const SpellingChatMessageModel *model, std::optional<qint64> userId, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model), m_userId(userId),
          m_textEstimate(ThemeUtil::uiFont(SpellingChatMessageTile::kTextPx)),
          m_noticeEstimate(ThemeUtil::uiFont(SpellingChatMessageTile::kNoticePx))
    {
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The tile refers to the message and lives only for this call, so nothing dangles when the
        // list changes later.
        if (const RoomMessageEntity *message = m_model->message(index.row()))
            SpellingChatMessageTile(*message, m_userId).paint(*p, option.rect);
    }

    // Replaces a row's estimate by its measure; true when the height changed.
    bool measure(int row)
    {
        // Needs an earlier sizeHint(): before that there is neither a width to measure for nor an
        // entry to correct.
        if (m_width <= 0 || row < 0 || row >= int(m_heights.size())) return false;
        Row &entry = m_heights[size_t(row)];
        if (!entry.known || entry.exact) return false;
        // Set before the look-up and the measuring, so a row is tried once per width, whatever
        // comes out.
        entry.exact = true;
        const RoomMessageEntity *message = m_model->message(row);
        if (!message) return false;
        const int height = SpellingChatMessageTile(*message, m_userId).heightFor(m_width);
        // An estimate that was right needs no new layout, so it is reported as unchanged.
        if (height == entry.height) return false;
        entry.height = height;
        return true;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A layout pass that gives no width keeps the last one, so the rows are not measured anew.
        const int width = option.rect.width() > 0 ? option.rect.width() : m_width > 0 ? m_width : 360;
        // Wrapping depends on the width, so a new width voids the stored heights and the exact
        // marks with them. The fallback of 360 serves only until a first real width has been seen.
        if (width != m_width) {
            m_heights.clear();
            m_width = width;
        }
        const int at = index.row();
        if (at < 0) return {width, 0};
        if (at < int(m_heights.size()) && m_heights[size_t(at)].known) return {width, m_heights[size_t(at)].height};
        const RoomMessageEntity *message = m_model->message(at);
        Row row;
        row.known = true;
        if (message) {
            const SpellingChatMessageTile tile(*message, m_userId);
            const std::optional<int> estimate = tile.estimatedHeightFor(width, m_textEstimate, m_noticeEstimate);
            // A text the estimator declines is measured at once. It is then stored as exact, and
            // measure() skips it.
            row.height = estimate ? *estimate : tile.heightFor(width);
            row.exact = !estimate;
        }
        // Grows to the full row count in one go instead of once per row. The added entries stay
        // unknown until their own sizeHint(). Appended rows leave the earlier indexes alone, so
        // the heights stored for those remain usable.
        if (at >= int(m_heights.size())) m_heights.resize(size_t(std::max(at + 1, m_model->rowCount())));
        m_heights[size_t(at)] = row;
        return {width, row.height};
    }

    void forget() { m_heights.clear(); }

private:
    struct Row {
        int height = 0;
        bool known = false;
        // True by default, so a row without a message keeps height 0 and is never measured.
        bool exact = true;
    };

    const SpellingChatMessageModel *m_model;
    std::optional<qint64> m_userId;
    // By row.
    mutable std::vector<Row> m_heights;
    // Mutable, like the caches around it, because sizeHint() is const and fills them. The -1 means
    // no layout has asked yet.
    mutable int m_width = -1;
    mutable SpellingChatLineEstimate m_textEstimate;
    mutable SpellingChatLineEstimate m_noticeEstimate;
};

} // namespace

// ---- the view: avatars follow the rows ------------------------------------------------------

class SpellingChatListView : public QListView {
public:
    explicit SpellingChatListView(SpellingChatMessageList *owner) : QListView(owner), m_owner(owner) {}

protected:
    // The rows on screen are measured before they are drawn; a measure that moves rows lays
    // the list out again (a few rounds at most: each may bring other rows into view).
    void paintEvent(QPaintEvent *event) override
    {
        // doItemsLayout() makes the view ask sizeHint() again, which now returns the measured
        // heights. The loop ends as soon as a round changes nothing.
        for (int round = 0; round < 8 && measureVisibleRows(); ++round) doItemsLayout();
        QListView::paintEvent(event);
    }
    bool measureVisibleRows()
    {
        auto *delegate = dynamic_cast<SpellingChatDelegate *>(itemDelegate());
        if (!delegate || !model()) return false;
        const int count = model()->rowCount();
        // The row under the top edge is the first to measure. If the point hits no row, the walk
        // starts at row 0 and skips those above the viewport.
        const QModelIndex first = indexAt(QPoint(4, 0));
        bool changed = false;
        for (int row = first.isValid() ? first.row() : 0; row < count; ++row) {
            const QRect visual = visualRect(model()->index(row, 0));
            if (!visual.isValid() || visual.top() >= viewport()->height()) break;
            if (visual.bottom() < 0) continue;
            // measure() stands on the left of the ||, so the remaining visible rows are still
            // measured after the first change.
            changed = delegate->measure(row) || changed;
        }
        return changed;
    }

    void updateGeometries() override
    {
        QListView::updateGeometries();
        // Runs after the base class, when the rows have their new places; the avatars are
        // positioned from visualRect().
        m_owner->syncAvatars();
    }
    void scrollContentsBy(int dx, int dy) override
    {
        QListView::scrollContentsBy(dx, dy);
        m_owner->syncAvatars();
    }

private:
    SpellingChatMessageList *m_owner;
};

// ---- the bar --------------------------------------------------------------------------------

SpellingChatLatestBar::SpellingChatLatestBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("spellingChatLatestBar"));
    setMinimumHeight(30);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("回到最新消息"));
    setAccessibleDescription(QStringLiteral("按钮"));
}

void SpellingChatLatestBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
    p.fillRect(QRect(0, 0, width(), 1), ThemeUtil::containerSeparatorColor());
    p.setFont(ThemeUtil::uiFont(12));
    p.setPen(QColor(0x00, 0x99, 0xFF));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("回到最新消息"));
}

void SpellingChatLatestBar::mouseReleaseEvent(QMouseEvent *event)
{
    // The click counts on release and only inside the bar, so dragging off it before letting go
    // cancels.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClicked) onClicked();
}

// ---- the list -------------------------------------------------------------------------------

SpellingChatMessageList::SpellingChatMessageList(const QList<RoomMessageEntity> &messages,
                                                 std::optional<qint64> currentUserId, QWidget *parent)
    : QWidget(parent), m_messages(messages), m_userId(currentUserId)
{
    setObjectName(QStringLiteral("spellingChatMessageList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_model = new SpellingChatMessageModel(messages, this);
    m_view = new SpellingChatListView(this);
    m_view->setObjectName(QStringLiteral("spellingChatView"));
    m_view->setModel(m_model);
    auto *delegate = new SpellingChatDelegate(m_model, currentUserId, m_view);
    // The view does not take ownership of a delegate; being its child is what frees it.
    m_view->setItemDelegate(delegate);
    // Rows read anew are other messages: their heights are measured again.
    QObject::connect(m_model, &QAbstractItemModel::modelReset, delegate, [delegate] { delegate->forget(); });
    // Rows can be taller than the viewport, and scrolling by whole rows would jump over parts of
    // them.
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setFrameShape(QFrame::NoFrame);
    // Lays the rows out again on a resize, which brings the new width to sizeHint().
    m_view->setResizeMode(QListView::Adjust);
    // Heights differ per message; uniform sizes would let the view reuse one row's height for the
    // others.
    m_view->setUniformItemSizes(false);
    m_view->viewport()->setAutoFillBackground(false);
    styleView();
    // The thumb's colour is written into the style sheet as text, so a theme change has to build
    // the sheet again.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { styleView(); });
    m_view->verticalScrollBar()->setSingleStep(20);
    column->addWidget(m_view, 1);
    m_bar = new SpellingChatLatestBar;
    m_bar->hide();
    column->addWidget(m_bar);

    m_scroll = std::make_unique<RoomChatScrollController>(m_view);
    m_scroll->onLatestButtonChanged = [this](bool visible) { m_bar->setVisible(visible); };
    m_bar->onClicked = [this] { m_scroll->scrollToLatest(); };
    m_scroll->scheduleCorrection();
}

void SpellingChatMessageList::styleView()
{
    // The kit's thin thumb over the list (as its drop-down lists have), not an arrowed bar.
    m_view->setStyleSheet(
        QStringLiteral("QListView { background: transparent; } QScrollBar:vertical { width: 4px; background: transparent;"
                       " margin: 2px 0; border: none; } QScrollBar::handle:vertical { background: %1; border-radius: 2px;"
                       " min-height: 20px; } QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0;"
                       " border: none; } QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(ThemeUtil::subtitleColor().name(QColor::HexArgb)));
}

SpellingChatMessageList::~SpellingChatMessageList()
{
    // Done in the body, while the view still exists: the members go next, and child widgets are
    // deleted last, by the base class.
    m_scroll->dispose();
}

QListView *SpellingChatMessageList::view() const
{
    return m_view;
}

int SpellingChatMessageList::rowCount() const
{
    return m_model->rowCount();
}

void SpellingChatMessageList::messagesChanged()
{
    // The rows have to be in the model before the correction is planned, as it works on the view's
    // contents.
    m_model->sync();
    m_scroll->scheduleCorrection();
}

QList<AvatarWithFrame *> SpellingChatMessageList::visibleAvatars() const
{
    QList<AvatarWithFrame *> out;
    for (AvatarWithFrame *a : m_avatars)
        if (!a->isHidden()) out << a;
    return out;
}

void SpellingChatMessageList::syncAvatars()
{
    // The view calls in here from its own layout and scrolling, which can happen before the
    // constructor has set both pointers.
    if (!m_view || !m_model) return;
    QWidget *viewport = m_view->viewport();
    // Counts the pool widgets taken in this pass. The n-th visible chat row gets the n-th widget,
    // so a widget changes its user while scrolling.
    int used = 0;
    const int count = m_model->rowCount();
    if (count > 0) {
        const QModelIndex first = m_view->indexAt(QPoint(4, 0));
        int row = first.isValid() ? first.row() : 0;
        for (; row < count; ++row) {
            const QRect visual = m_view->visualRect(m_model->index(row));
            if (!visual.isValid() || visual.top() > viewport->height()) break;
            if (visual.bottom() < 0) continue;
            const RoomMessageEntity *message = m_model->message(row);
            if (!message) continue;
            const SpellingChatMessageTile tile(*message, m_userId);
            // Lines of the room draw the logo themselves.
            if (tile.kind() != SpellingChatMessageTile::Kind::chat) continue;
            const UserEntity *user = message->fromUser ? &*message->fromUser : nullptr;
            std::optional<DecorationItemEntity> frame;
            if (user) frame = user->equippedDecoration(QString::fromLatin1(UserEntity::kAvatarFrameSlot));
            // Without a user the address is empty and the avatar still counts as available; only a
            // user marked false turns that off.
            AvatarWithFrame::Params params{.avatarUrl = user ? user->avatar.value_or(QString()) : QString(),
                                           .avatarAvailable = !(user && user->avatarAvailable == false),
                                           .avatarFrame = frame,
                                           .size = SpellingChatMessageTile::kAvatar};
            AvatarWithFrame *avatar = nullptr;
            if (used < m_avatars.size()) {
                avatar = m_avatars.at(used);
                // This runs on every scroll step, so parameters are set again only when the widget
                // now stands for something else.
                if (avatar->params().avatarUrl != params.avatarUrl || avatar->params().avatarFrame != params.avatarFrame
                    || avatar->params().avatarAvailable != params.avatarAvailable)
                    avatar->setParams(params);
            } else {
                avatar = new AvatarWithFrame(params, viewport);
                // Mouse input over an avatar goes through to the list below.
                avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
                m_avatars.append(avatar);
            }
            ++used;
            const QRect box = tile.avatarRect(visual);
            const int side = avatar->outerSide();
            // Centres the widget, whose outer side may exceed the avatar box. QRect::center()
            // rounds down for even sizes, hence the + 1: a box from 12 to 43 has centre 27, and a
            // side of 40 starts at 27 - 20 + 1 = 8 and spans 8 to 47.
            avatar->setGeometry(box.center().x() - side / 2 + 1, box.center().y() - side / 2 + 1, side, side);
            avatar->show();
        }
    }
    // Spare widgets are hidden and kept, so the pool grows to the largest number of chat rows seen
    // at once and no further.
    for (int i = used; i < m_avatars.size(); ++i) m_avatars.at(i)->hide();
}
