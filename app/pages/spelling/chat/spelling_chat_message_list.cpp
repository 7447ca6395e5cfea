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
    QVariant data(const QModelIndex &, int) const override { return {}; }
    const RoomMessageEntity *message(int row) const
    {
        return row >= 0 && row < m_count && row < m_messages.size() ? &m_messages.at(row) : nullptr;
    }

    // Appends what was added behind the rows known so far; anything else reads the list anew.
    void sync()
    {
        const int size = int(m_messages.size());
        const bool appended = size > m_count && (m_count == 0 || (m_last && m_messages.at(m_count - 1) == *m_last));
        if (appended) {
            beginInsertRows({}, m_count, size - 1);
            m_count = size;
            endInsertRows();
        } else if (size != m_count || (size > 0 && m_last && !(m_messages.last() == *m_last))) {
            beginResetModel();
            m_count = size;
            endResetModel();
        }
        m_last = size > 0 ? std::optional<RoomMessageEntity>(m_messages.last()) : std::nullopt;
    }

private:
    const QList<RoomMessageEntity> &m_messages;
    int m_count = 0;
    std::optional<RoomMessageEntity> m_last;
};

namespace {

// Draws the rows; a row's height is measured once per width.
class SpellingChatDelegate : public QStyledItemDelegate {
public:
    SpellingChatDelegate(const SpellingChatMessageModel *model, std::optional<qint64> userId, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model), m_userId(userId)
    {
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (const RoomMessageEntity *message = m_model->message(index.row()))
            SpellingChatMessageTile(*message, m_userId).paint(*p, option.rect);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int width = option.rect.width() > 0 ? option.rect.width() : 360;
        if (width != m_width) {
            m_heights.clear();
            m_width = width;
        }
        const auto cached = m_heights.constFind(index.row());
        if (cached != m_heights.constEnd()) return {width, *cached};
        const RoomMessageEntity *message = m_model->message(index.row());
        const int height = message ? SpellingChatMessageTile(*message, m_userId).heightFor(width) : 0;
        m_heights.insert(index.row(), height);
        return {width, height};
    }

    void forget() { m_heights.clear(); }

private:
    const SpellingChatMessageModel *m_model;
    std::optional<qint64> m_userId;
    mutable QHash<int, int> m_heights;
    mutable int m_width = -1;
};

} // namespace

// ---- the view: avatars follow the rows ------------------------------------------------------

class SpellingChatListView : public QListView {
public:
    explicit SpellingChatListView(SpellingChatMessageList *owner) : QListView(owner), m_owner(owner) {}

protected:
    void updateGeometries() override
    {
        QListView::updateGeometries();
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
    m_view->setItemDelegate(new SpellingChatDelegate(m_model, currentUserId, m_view));
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setUniformItemSizes(false);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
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

SpellingChatMessageList::~SpellingChatMessageList()
{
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
    if (!m_view || !m_model) return;
    QWidget *viewport = m_view->viewport();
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
            AvatarWithFrame::Params params{.avatarUrl = user ? user->avatar.value_or(QString()) : QString(),
                                           .avatarAvailable = !(user && user->avatarAvailable == false),
                                           .avatarFrame = frame,
                                           .size = SpellingChatMessageTile::kAvatar};
            AvatarWithFrame *avatar = nullptr;
            if (used < m_avatars.size()) {
                avatar = m_avatars.at(used);
                if (avatar->params().avatarUrl != params.avatarUrl || avatar->params().avatarFrame != params.avatarFrame
                    || avatar->params().avatarAvailable != params.avatarAvailable)
                    avatar->setParams(params);
            } else {
                avatar = new AvatarWithFrame(params, viewport);
                avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
                m_avatars.append(avatar);
            }
            ++used;
            const QRect box = tile.avatarRect(visual);
            const int side = avatar->outerSide();
            avatar->setGeometry(box.center().x() - side / 2 + 1, box.center().y() - side / 2 + 1, side, side);
            avatar->show();
        }
    }
    for (int i = used; i < m_avatars.size(); ++i) m_avatars.at(i)->hide();
}
