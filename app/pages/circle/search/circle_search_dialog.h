#pragma once

// The community search screen: a field with "搜索" and "筛选帖子流", the tabs "帖子",
// "话题", "用户" with the keyword and the feed's filter menu, and the active tab's
// results (post cards, topic rows, user rows) under the intro, a spinner or the
// "正在更新搜索结果" strip. It shows CircleSearchLogic and calls its operations.

#include "entity/circle/circle_author_entity.h"
#include "entity/circle/circle_post_entity.h"
#include "pages/circle/kit/circle_hover.h"
#include "pages/circle/kit/circle_user_identity.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class CenteredSingleLineTextField;
class CircleActionButton;
class CircleCommunityDialogs;
class CircleSearchLogic;
class DialogHandle;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class CircleSearchDialog {
public:
    using TopicCallback = std::function<void(const CircleTopicEntity &)>;

    CircleSearchDialog(std::shared_ptr<CircleCommunityDialogs> dialogs, QString initialKeyword,
                       std::function<void(const QString &)> onApplyKeyword, TopicCallback onTopicSelected,
                       std::function<void()> onRefreshAll);

    // Opens the neighbouring screens.
    std::shared_ptr<CircleCommunityDialogs> dialogs;

    // Never looks for an open search first.
    DialogHandle show() const;

    QString initialKeyword;
    std::function<void(const QString &)> onApplyKeyword;
    TopicCallback onTopicSelected;
    std::function<void()> onRefreshAll;
};

// One user result: avatar, nickname with badges and role tag, the meta line, the follow
// button (or "自己").
class CircleSearchUserItem : public CirclePlacedRow<CircleHoverable<QWidget>> {
    Q_OBJECT
public:
    static constexpr int kHeight = 72; // the gap below included
    explicit CircleSearchUserItem(QWidget *parent = nullptr);
    void bind(const CircleAuthorEntity &user, bool busy, std::function<void()> onOpen, std::function<void()> onFollow);

    // "ID <id>", the region, "互相关注" / "关注了你", the bio, joined by " · ".
    static QString _userMeta(const CircleAuthorEntity &user);
    // "管理" for the roles "1", "manager", "admin"; else empty.
    static QString _roleTag(const CircleAuthorEntity &user);
    // The button's label; empty for the own row ("自己" shows instead).
    static QString followLabel(const CircleAuthorEntity &user, bool busy);

    const CircleAuthorEntity &user() const { return m_user; }
    QString metaText() const { return m_meta; }
    QString buttonText() const;
    QAbstractButton *followButton() const { return m_follow; }
    bool selfShown() const;
    void open();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placeChildren() override;

    CircleAuthorEntity m_user;
    QString m_meta;
    QString m_role;
    CircleUserIdentity m_identity;
    QAbstractButton *m_follow = nullptr;
    QLabel *m_self = nullptr;
    std::function<void()> m_onOpen;
    std::function<void()> m_onFollow;
};

class CircleSearchContent : public QWidget, private CircleRetainedRows {
    Q_OBJECT
public:
    explicit CircleSearchContent(const CircleSearchDialog &params, QWidget *parent = nullptr);
    ~CircleSearchContent() override;

    CircleSearchLogic &logic() const { return *m_logic; }
    const std::shared_ptr<CircleSearchLogic> &logicPtr() const { return m_logic; }

    // ---- introspection (tests, benchmarks) ----
    CenteredSingleLineTextField *field() const { return m_field; }
    QWidget *clearButton() const { return m_clear; }
    QAbstractButton *searchButton() const { return m_search; }
    QAbstractButton *applyButton() const { return m_apply; }
    QWidget *filterButton() const { return m_filter; }
    QString keywordLabel() const;
    QList<QAbstractButton *> tabChips() const;
    // "intro", "spinner", "updating", "results", "empty".
    QString areaState() const;
    QString emptyText() const;
    QString footerText() const;
    CircleRetainedSliverList *list() const { return m_list; }
    QList<QWidget *> topicRows() const;
    void showFilterMenu();

private:
    int rowCount() const override;
    std::optional<QString> rowKey(int row) const override;
    QString rowKind(int row) const override;
    qint64 rowRevision(int row) const override;
    QWidget *createRow(const QString &kind) override;
    void bindRow(QWidget *widget, int row) override;
    int measureRow(int row, int width) override;

    void apply();
    void applyBars();
    void applyArea();
    QWidget *makeFooter();
    QWidget *makeTopics();

    std::shared_ptr<CircleSearchLogic> m_logic;
    CenteredSingleLineTextField *m_field = nullptr;
    QWidget *m_clear = nullptr;
    QAbstractButton *m_search = nullptr;
    QAbstractButton *m_apply = nullptr;
    QHBoxLayout *m_tabRow = nullptr;
    QList<QAbstractButton *> m_tabs;
    QLabel *m_keywordLabel = nullptr;
    QWidget *m_filter = nullptr;
    QString m_barSignature;
    QVBoxLayout *m_area = nullptr;
    CircleListStateSlot m_state;
    QWidget *m_updating = nullptr;
    QWidget *m_topics = nullptr;
    CircleRetainedSliverList *m_list = nullptr;
    QString m_footerSignature;
    QString m_topicSignature;
    qint64 m_revision = 0;
};
