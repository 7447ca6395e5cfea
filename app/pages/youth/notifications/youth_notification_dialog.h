#pragma once

// "消息通知": the youth home's notifications of the signed-in user, eight a page, with an
// unread-only filter and "全部已读". A row marks its notification read at once (and
// back again when the service refuses) and opens what the notification is about; the
// opener's unread dot is asked to refresh whenever the unread state may have changed.

#include "entity/youth_home/youth_notification_entity.h"
#include "event/event_bus.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_pager.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class YouthTextAction;

class YouthNotificationRow : public YouthDesktopAction {
    Q_OBJECT
public:
    YouthNotificationRow(const YouthNotificationEntity &notification, std::function<void()> onTap,
                         QWidget *parent = nullptr);
    static QString accessibleLabelFor(const YouthNotificationEntity &notification);
    const YouthNotificationEntity &notification() const { return m_notification; }
    bool isUnread() const { return !m_notification.readAt.has_value(); }
    QLabel *titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    YouthNotificationEntity m_notification;
    QLabel *m_title = nullptr;
};

struct YouthNotificationDialog {
    static constexpr const char *kTag = "youth_home_notification_dialog";
    static constexpr int kWidth = 820;
    static constexpr int kPageSize = 8;

    // After every successful load, mark-read, "全部已读" and logout.
    std::function<void()> onUnreadChanged{};
    // Leaves the detail dialogs and shows the rights list.
    std::function<void()> onOpenRights{};

    DialogHandle show() const;
};

class YouthNotificationContent : public QWidget {
    Q_OBJECT
public:
    YouthNotificationContent(std::function<void()> onUnreadChanged, std::function<void()> onOpenRights,
                             QWidget *parent = nullptr);
    ~YouthNotificationContent() override;
    QSize sizeHint() const override
    {
        const QSize content = QWidget::sizeHint();
        return {content.width(), maximumHeight() < QWIDGETSIZE_MAX ? maximumHeight() : content.height()};
    }

    // A copy with `readAt` set (the route parameters copied as a new map).
    static YouthNotificationEntity withReadAt(const YouthNotificationEntity &notification, const QDateTime &time);

    void load(int page, bool restoreFilterOnError = false);
    void toggleUnreadOnly();
    void open(const YouthNotificationEntity &notification, int index);
    void markAllRead();

    // ---- State ----
    const QList<YouthNotificationEntity> &items() const { return m_list.items; }
    bool unreadOnly() const { return m_unreadOnly; }
    int unreadCount() const { return m_unreadCount; }
    int page() const { return m_list.page; }
    int totalPages() const { return m_list.totalPages; }
    int total() const { return m_list.total; }
    bool loading() const { return m_list.loading; }
    bool markingAll() const { return m_markingAll; }
    bool loginRequired() const { return m_list.loginRequired; }
    const std::optional<QString> &error() const { return m_list.error; }
    bool isOpening(qint64 id) const { return m_opening.contains(id); }

    // ---- Views ----
    YouthTextAction *filterAction() const { return m_filter; }
    YouthTextAction *readAllAction() const { return m_readAll; }
    YouthTextAction *refreshAction() const { return m_refresh; }
    YouthStateView *stateView() const { return m_body.state; }
    QList<YouthNotificationRow *> rows() const { return m_rows; }
    YouthPager *pager() const { return m_body.pager; }

private:
    friend struct YouthNotificationRuns;
    void handleLogout();
    void rebuild();
    // Puts a fresh row for item `index` in place of the one shown (the others stay).
    void replaceRow(int index);
    void unreadChanged();

    std::function<void()> m_onUnreadChanged;
    std::function<void()> m_onOpenRights;
    YouthListState<YouthNotificationEntity> m_list;
    bool m_unreadOnly = false;
    bool m_appliedUnreadOnly = false;
    int m_unreadCount = 0;
    bool m_markingAll = false;
    bool m_closing = false;
    QSet<qint64> m_opening;
    int m_generation = 0;
    std::vector<EventSubscription> m_subscriptions;

    YouthTextAction *m_filter = nullptr;
    YouthTextAction *m_readAll = nullptr;
    YouthTextAction *m_refresh = nullptr;
    YouthPagedList m_body;
    QList<YouthNotificationRow *> m_rows;
};
