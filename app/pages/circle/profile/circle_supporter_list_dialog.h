#pragma once

// Every supporter of one post, page by page (20 a page, the next one 160 px before the
// end or on "加载更多"), merged by user id: a supporter who shows up again on a later
// page keeps its first place and takes the later data; one without a user id is left
// out. A row opens the supporter's profile; a topic picked there closes this list and
// goes on to the opener's topic callback.

#include "entity/circle/circle_post_entity.h"
#include "pages/circle/kit/circle_hover.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class CircleCommunityDialogs;
class DialogHandle;
class QVBoxLayout;
struct ResponseEntity;

class CircleSupporterListDialog {
public:
    static constexpr const char *kTagPrefix = "circle_supporter_list_dialog_";
    static constexpr int kPageSize = 20;
    static constexpr int kLoadMoreDistance = 160;

    qint64 postId = 0;
    std::function<void(const CircleTopicEntity &)> onTopicSelected;
    // Opens the profiles.
    std::shared_ptr<CircleCommunityDialogs> dialogs;

    DialogHandle show() const;
    static QString tagFor(qint64 postId);
    // "<region> · 最近支持 N 积分", or without the region when it is blank.
    static QString detailText(const CircleSupporterEntity &supporter);
};

// One supporter: avatar, nickname with badges, the detail line and the time.
class CircleSupporterRow : public CircleHoverable<QAbstractButton> {
    Q_OBJECT
public:
    explicit CircleSupporterRow(const CircleSupporterEntity &supporter, QWidget *parent = nullptr);
    const CircleSupporterEntity &supporter() const { return m_supporter; }
    QSize sizeHint() const override { return QSize(300, 62); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CircleSupporterEntity m_supporter;
};

class CircleSupporterListContent : public CirclePagedListDialog {
    Q_OBJECT
public:
    CircleSupporterListContent(CircleSupporterListDialog options, QWidget *parent = nullptr);

    void _loadList(bool refresh);
    void applyReply(const ResponseEntity &reply);
    void _handleTopicSelected(const CircleTopicEntity &topic);

    const QList<CircleSupporterEntity> &supporters() const { return m_supporters; }
    QList<CircleSupporterRow *> rows() const;
    // messageText(): "暂无支持者", "没有更多了", or empty.

protected:
    // A row opens the supporter's profile.
    void addRows(QVBoxLayout *rows) override;
    int itemCount() const override { return int(m_supporters.size()); }
    void requestPage(bool reset) override { _loadList(reset); }
    void takePage(const ResponseEntity &reply) override { applyReply(reply); }

private:
    void openProfile(qint64 userId);

    CircleSupporterListDialog m_options;
    QString m_tag;
    QList<CircleSupporterEntity> m_supporters;
};
