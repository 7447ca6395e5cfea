#pragma once

// Every badge of one community user, page by page: its picture, name, whether it is
// worn, its description and how long it is valid. Opened from a profile; it takes no
// callback and keeps its list across account changes.

#include "entity/decoration/decoration_item_entity.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"

#include <QList>
#include <QWidget>

class DialogHandle;
class QVBoxLayout;
struct ResponseEntity;

class CircleBadgeListDialog {
public:
    static constexpr const char *kTagPrefix = "circle_badge_list_dialog_";
    static constexpr int kPageSize = 20;
    static constexpr int kLoadMoreDistance = 160;

    explicit CircleBadgeListDialog(qint64 userId) : m_userId(userId) {}
    DialogHandle show() const;

    static QString tagFor(qint64 userId);
    // The description line: "<description> · <validity>", or the validity alone.
    static QString _badgeDesc(const DecorationItemEntity &badge);

private:
    qint64 m_userId;
};

// One badge card.
class CircleBadgeRow : public QWidget {
    Q_OBJECT
public:
    explicit CircleBadgeRow(const DecorationItemEntity &badge, QWidget *parent = nullptr);
    const DecorationItemEntity &badge() const { return m_badge; }
    QString nameText() const;
    QString descriptionText() const;
    bool wornTagShown() const;
    // Whether the medal stands in for a picture that could not be shown.
    bool medalShown() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DecorationItemEntity m_badge;
};

class CircleBadgeListContent : public CirclePagedListDialog {
    Q_OBJECT
public:
    explicit CircleBadgeListContent(qint64 userId, QWidget *parent = nullptr);

    void _loadList(bool reset);
    void applyReply(const ResponseEntity &reply);

    const QList<DecorationItemEntity> &badges() const { return m_badges; }
    QList<CircleBadgeRow *> rows() const;
    // messageText(): "暂无徽章", "没有更多了", or empty.

protected:
    void takePage(const ResponseEntity &reply) override { applyReply(reply); }
    void requestPage(bool reset) override { _loadList(reset); }
    int itemCount() const override { return int(m_badges.size()); }
    void addRows(QVBoxLayout *rows) override;

private:
    qint64 m_userId;
    QList<DecorationItemEntity> m_badges;
};
