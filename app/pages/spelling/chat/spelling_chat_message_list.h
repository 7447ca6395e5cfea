#pragma once

// The room chat: the room controller's message list in a list view (the newest at the
// bottom), followed while the author has not scrolled away (RoomChatScrollController),
// with the bar "回到最新消息" below it while the author reads older lines.
//
// The list reads the controller's own list object; `messagesChanged` tells it the list
// grew (new rows are appended) or was replaced (the rows are read again). Rows are
// drawn by a delegate (SpellingChatMessageTile) with their heights cached per width; the
// avatars are a few widgets laid over the visible rows only.

#include "entity/room/room_message_entity.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AvatarWithFrame;
class QListView;
class RoomChatScrollController;
class SpellingChatListView;
class SpellingChatMessageModel;

// The bar that leads back to the newest message.
class SpellingChatLatestBar : public QWidget {
public:
    explicit SpellingChatLatestBar(QWidget *parent = nullptr);
    std::function<void()> onClicked;
    QSize sizeHint() const override { return {200, 30}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class SpellingChatMessageList : public QWidget {
public:
    SpellingChatMessageList(const QList<RoomMessageEntity> &messages, std::optional<qint64> currentUserId,
                            QWidget *parent = nullptr);
    ~SpellingChatMessageList() override;

    RoomChatScrollController &scrollController() const { return *m_scroll; }
    QListView *view() const;
    SpellingChatLatestBar *latestBar() const { return m_bar; }
    int rowCount() const;
    // The list grew or was replaced: rows follow, and a correction is planned.
    void messagesChanged();
    // The avatar widgets over the visible rows now.
    QList<AvatarWithFrame *> visibleAvatars() const;

private:
    friend class SpellingChatListView;
    void syncAvatars();
    void styleView();

    const QList<RoomMessageEntity> &m_messages;
    std::optional<qint64> m_userId;
    SpellingChatMessageModel *m_model = nullptr;
    SpellingChatListView *m_view = nullptr;
    SpellingChatLatestBar *m_bar = nullptr;
    std::unique_ptr<RoomChatScrollController> m_scroll;
    QList<AvatarWithFrame *> m_avatars;
};
