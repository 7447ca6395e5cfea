#pragma once

// The community inbox: the signed-in user's messages (interactions and system notices)
// under three tabs with unread counts, paged by scrolling, with "全部已读", each message
// leading to its post or to a detail popup. The unread counts are the app-wide
// reminder's (the avatar's badge shows the same numbers): the dialog reads them, asks
// them to refresh and reports every mark-as-read through it.

#include "entity/circle/circle_post_entity.h"
#include "entity/circle/circle_social_entities.h"
#include "pages/circle/kit/circle_hover.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class AccountRefreshBinding;
class CircleActionButton;
class CircleCommunityDialogs;
class DialogHandle;
class QAbstractButton;
class QHBoxLayout;
struct CirclePostDetailOptions;
struct ResponseEntity;

class CircleMessageDialog {
public:
    using TopicCallback = std::function<void(const CircleTopicEntity &)>;
    static constexpr const char *kTag = "circle_message_dialog";
    static constexpr const char *kDetailTagPrefix = "circle_message_detail_dialog_";
    static constexpr int kPageSize = 20;
    static constexpr int kLoadMoreDistance = 120;
    static constexpr const char *kAllRead = "已全部标记为已读";

    CircleMessageDialog(std::shared_ptr<CircleCommunityDialogs> dialogs, int initialTab, std::function<void()> onRefresh,
                        TopicCallback onTopicSelected);

    // Opens the posts of the messages.
    std::shared_ptr<CircleCommunityDialogs> dialogs;

    // Opens the post of a message; none: the post detail dialog (tests record it).
    std::function<void(const CirclePostDetailOptions &)> openPost;

    // Nothing while a messages dialog is open.
    void show() const;

    // What a click on a message does, by its action type (a message that does not
    // concern a post does none of these).
    static bool concernsPost(const CircleMessageEntity &message);
    static bool opensPost(const CircleMessageEntity &message, bool manager);
    static bool scrollsToComments(const CircleMessageEntity &message);
    static bool refreshesPage(const CircleMessageEntity &message);
    // The icon asset by action type.
    static QString iconFor(const CircleMessageEntity &message);

    int initialTab = 0;
    std::function<void()> onRefresh;
    TopicCallback onTopicSelected;
};

// One message: icon (with the unread dot), title and time, three lines of content, and
// what a click does ("打开相关帖子" / "点击查看消息详情").
class CircleMessageRow : public CircleHoverable<QWidget> {
public:
    explicit CircleMessageRow(QWidget *parent = nullptr);
    void bind(const CircleMessageEntity &message, bool opensPost, std::function<void()> onTap);
    const CircleMessageEntity &message() const { return m_message; }
    QString linkText() const;
    void tap();
    // The row's height at `width` (the gap below included).
    static int measure(const CircleMessageEntity &message, int width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CircleMessageEntity m_message;
    bool m_opensPost = false;
    std::function<void()> m_onTap;
    QColor m_colour;
    QString m_icon;
};

class CircleMessageContent : public CirclePagedListDialog, private CircleRetainedRows {
    Q_OBJECT
public:
    explicit CircleMessageContent(CircleMessageDialog params, QWidget *parent = nullptr);
    ~CircleMessageContent() override;

    void _loadMessages(bool reset);
    void _loadUnreadCounts(bool force = false);
    void _tapMessage(const CircleMessageEntity &message);
    void _markMessageRead(const CircleMessageEntity &message);
    void _showMessageDetail(const CircleMessageEntity &message);
    void _readAll();
    void _handleTopicSelected(const CircleTopicEntity &topic);
    void selectTab(int tab);
    void onAccountRefresh();
    void onAccountInvalidated();

    // ---- state and introspection (tests, benchmarks) ----
    int currentTab() const { return m_tab; }
    const QList<CircleMessageEntity> &messages() const { return m_messages; }
    bool markingAll() const { return m_markingAll; }
    // The tab chips' labels and badge numbers ("" when none shows).
    QList<QPair<QString, QString>> tabs() const;
    QAbstractButton *readAllButton() const { return m_readAll; }
    QWidget *rowWidget(int row) const;

    void applyPage(const ResponseEntity &reply);

protected:
    void takePage(const ResponseEntity &reply) override { applyPage(reply); }
    void requestPage(bool reset) override { _loadMessages(reset); }
    void refreshList() override;
    int itemCount() const override { return int(m_messages.size()); }
    void rebuild() override;

private:
    int rowCount() const override;
    std::optional<QString> rowKey(int row) const override;
    qint64 rowRevision(int row) const override;
    QWidget *createRow(const QString &kind) override;
    void bindRow(QWidget *widget, int row) override;
    int measureRow(int row, int width) override;

    void applyTabs();
    void setRead(qint64 id);
    bool isManager() const;

    CircleMessageDialog m_params;
    AccountRefreshBinding *m_binding = nullptr;
    QList<CircleMessageEntity> m_messages;
    qint64 m_revision = 0;
    int m_tab = 0;
    bool m_markingAll = false;
    QMetaObject::Connection m_reminderConnection;
    QAbstractButton *m_readAll = nullptr;
    QHBoxLayout *m_tabRow = nullptr;
    QList<QWidget *> m_tabChips;
    QString m_tabSignature;
};
