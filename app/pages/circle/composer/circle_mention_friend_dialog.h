#pragma once

// The post editor's friend picker for mentions: the author's mutual friends page by page,
// those already mentioned marked "已添加". A click on another friend hands that friend to
// `onSelected` (any number of times); the picker never closes itself after a pick — the
// editor closes it by its tag when it accepts the mention.

#include "pages/circle/kit/circle_hover.h"

#include "entity/circle/circle_author_entity.h"
#include "pages/circle/kit/circle_list_loader.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>

class DialogHandle;
class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
struct ResponseEntity;

class CircleMentionFriendDialog {
public:
    static constexpr const char *kTag = "circle_mention_friend_dialog";
    static constexpr int kPageSize = 20;
    static constexpr int kLoadMoreDistance = 120;

    QSet<qint64> selectedUserIds;
    std::function<void(const CircleAuthorEntity &)> onSelected;

    DialogHandle show() const;
};

// One friend: avatar, nickname (member style), region, and "已添加" or "@".
class CircleMentionFriendRow : public CircleHoverWidget {
public:
    CircleMentionFriendRow(const CircleAuthorEntity &user, bool added, std::function<void()> onTap,
                           QWidget *parent = nullptr);
    bool added() const { return m_added; }
    QString nickText() const { return m_nick; }
    QString regionText() const { return m_region; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_added;
    QString m_nick;
    QString m_region;
    std::function<void()> m_onTap;
};

class CircleMentionFriendDialogContent : public QWidget {
public:
    // `loadAtStart` false leaves the first page to the caller (measurements).
    CircleMentionFriendDialogContent(QSet<qint64> selectedUserIds, std::function<void(const CircleAuthorEntity &)> onSelected,
                                     QWidget *parent = nullptr, bool loadAtStart = true);
    ~CircleMentionFriendDialogContent() override;

    const QList<CircleAuthorEntity> &friends() const { return m_friends; }
    int page() const { return m_page; }
    int totalPages() const { return m_totalPages; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    CircleListLoader &loader() { return m_loader; }
    QList<CircleMentionFriendRow *> rows() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    // The list area's message ("暂无互关好友") or last-row hint ("继续向下滚动加载").
    QString messageText() const;
    QString footerText() const;
    bool spinnerShown() const;
    QAbstractButton *refreshButton() const { return m_refresh; }

    void _loadList(bool refresh);
    void _handleScroll();
    // A reply of the loader (none: declined or overtaken).
    void applyReply(const ResponseEntity *reply);

private:
    void rebuildBody();
    void tapFriend(const CircleAuthorEntity &user);

    QSet<qint64> m_selectedUserIds;
    std::function<void(const CircleAuthorEntity &)> m_onSelected;
    QList<CircleAuthorEntity> m_friends;
    int m_page = 1;
    int m_totalPages = 1;
    CircleListLoader m_loader;
    bool m_loading = true;
    bool m_loadingMore = false;

    QAbstractButton *m_refresh = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
};
