#pragma once

// The friends panel of the comment composer (210 high): a search among mutual friends
// (a new search 300 ms after the last key), the friends page by page, and one closing
// row (a ring while loading, the error with "重试", "暂无符合条件的好友" or "加载更多").
// A tap on a friend hands that friend to `onSelect`.

#include "core/clock.h"
#include "entity/circle/circle_author_entity.h"
#include "pages/circle/kit/circle_list_loader.h"

#include "pages/circle/kit/circle_hover.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
struct ResponseEntity;

class CircleCommentFriendRow : public CircleHoverButton {
    Q_OBJECT
public:
    CircleCommentFriendRow(const CircleAuthorEntity &user, QWidget *parent = nullptr);
    const CircleAuthorEntity &user() const { return m_user; }
    QSize sizeHint() const override { return QSize(200, 44); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CircleAuthorEntity m_user;
};

class CircleCommentFriendsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 210;
    static constexpr int kPageSize = 20;
    static constexpr int kSearchDelayMs = 300;

    explicit CircleCommentFriendsPanel(std::function<void(const CircleAuthorEntity &)> onSelect,
                                       QWidget *parent = nullptr);
    ~CircleCommentFriendsPanel() override;

    void _load(bool refresh);
    void _retry();
    void applyReply(const ResponseEntity &reply, bool refresh);

    QLineEdit *searchField() const { return m_field; }
    const QList<CircleAuthorEntity> &friends() const { return m_friends; }
    QList<CircleCommentFriendRow *> rows() const;
    // What the closing row shows: "loading", the error, "暂无符合条件的好友", "加载更多" or empty.
    QString closingRow() const;

private:
    void rebuildList();

    std::function<void(const CircleAuthorEntity &)> m_onSelect;
    QLineEdit *m_field = nullptr;
    QScrollArea *m_scroll = nullptr;
    CircleListLoader m_loader;
    QList<CircleAuthorEntity> m_friends;
    core::TimerHandle m_search;
    QString m_error;
    QString m_keyword;
    bool m_failedRefresh = true;
    int m_page = 0;
    int m_totalPages = 1;
};
