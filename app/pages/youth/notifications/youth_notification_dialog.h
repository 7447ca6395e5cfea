#pragma once

// "消息通知": the youth home's notifications of the signed-in user, eight a page, with an
// unread-only filter and "全部已读". A row marks its notification read at once (and
// back again when the service refuses) and opens what the notification is about; the
// opener's unread dot is asked to refresh whenever the unread state may have changed.

#include "entity/youth_home/youth_notification_entity.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_body.h"
#include "pages/youth/kit/youth_pager.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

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

class YouthNotificationContent : public YouthListBody<YouthNotificationEntity> {
    Q_OBJECT
public:
    YouthNotificationContent(std::function<void()> onUnreadChanged, std::function<void()> onOpenRights,
                             QWidget *parent = nullptr);

    // A copy with `readAt` set (the route parameters copied as a new map).
    static YouthNotificationEntity withReadAt(const YouthNotificationEntity &notification, const QDateTime &time);

    void load(int page, bool restoreFilterOnError = false);
    void toggleUnreadOnly();
    void open(const YouthNotificationEntity &notification, int index);
    void markAllRead();

    // ---- State ----
    bool unreadOnly() const { return m_unreadOnly; }
    int unreadCount() const { return m_unreadCount; }
    bool markingAll() const { return m_markingAll; }
    bool isOpening(qint64 id) const { return m_opening.contains(id); }

    // ---- Views ----
    YouthTextAction *filterAction() const { return m_filter; }
    YouthTextAction *readAllAction() const { return m_readAll; }
    YouthTextAction *refreshAction() const { return m_refresh; }
    QList<YouthNotificationRow *> rows() const { return m_rows; }

private:
    friend struct YouthNotificationRuns;
    void handleLogout() override;
    void rebuild() override;
    // Puts a fresh row for item `index` in place of the one shown (the others stay).
    void replaceRow(int index);
    void unreadChanged();

    std::function<void()> m_onUnreadChanged;
    std::function<void()> m_onOpenRights;
    bool m_unreadOnly = false;
    bool m_appliedUnreadOnly = false;
    int m_unreadCount = 0;
    bool m_markingAll = false;
    QSet<qint64> m_opening;

    YouthTextAction *m_filter = nullptr;
    YouthTextAction *m_readAll = nullptr;
    YouthTextAction *m_refresh = nullptr;
    QList<YouthNotificationRow *> m_rows;
};
