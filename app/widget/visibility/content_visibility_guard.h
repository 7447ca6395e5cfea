#pragma once

// Pages that show one book or group close themselves off once it is hidden or gone.
//
// ContentVisibilityGuard wraps such a page (the editor, a group's page): while its
// target is visible, or when it has no id, it shows the page; otherwise a closed-off
// page reading "该内容已隐藏或不可用" with "返回列表", which pops the guarded page
// when it is the top route of its router. It checks when it opens, on every
// visibility change that may change the display, on an account switch, after a
// finished sync and when its target changes. Before it closes the page off, it saves
// everything pending, so text typed a moment ago is never lost: a failed save keeps
// the page. After an account switch the page stays closed off for good, without a
// query. Of overlapping checks the last one started wins.
//
// ContentVisibilityRefresh is what list pages hold to reload on visibility changes
// (and, when asked, after a finished sync), as long as the page exists.

#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;

class ContentVisibilityGuardLogic : public std::enable_shared_from_this<ContentVisibilityGuardLogic> {
public:
    static constexpr const char *kClosedOff = "该内容已隐藏或不可用";
    static constexpr const char *kBack = "返回列表";
    static constexpr const char *kCheckFailed = "保存或读取失败，点击重试";
    static constexpr const char *kCheckFailedLog = "检查内容显隐失败：";

    using Query = std::function<QCoro::Task<bool>(QString targetType, QString targetId)>;

    ContentVisibilityGuardLogic(QString targetType, QString targetId);

    // What the view supplies: whether its page is the top route, how to drop the
    // keyboard focus, and its redraw.
    std::function<bool()> isTopRoute;
    std::function<void()> dropFocus;
    std::function<void()> onChanged;
    // The visibility test (ContentVisibilityPolicy::isVisible unless replaced).
    Query query;

    // Subscribes, then checks.
    void open();
    // Drops running checks and the subscriptions.
    void close();
    void setTarget(QString targetType, QString targetId);
    // Starts a check without waiting for it.
    void check();

    const QString &targetType() const { return m_targetType; }
    const QString &targetId() const { return m_targetId; }
    bool showsChild() const { return m_targetId.isEmpty() || m_visible; }
    bool isVisible() const { return m_visible; }
    bool isReady() const { return m_ready; }
    const QString &error() const { return m_error; }
    int checkSequence() const { return m_checkSequence; }
    std::optional<qint64> session() const { return m_session; }

    // One check to its end (dropped results included).
    QCoro::Task<> runCheck();

private:
    void changed();

    QString m_targetType;
    QString m_targetId;
    std::optional<qint64> m_session;
    bool m_visible = false;
    bool m_ready = false;
    QString m_error;
    int m_checkSequence = 0;
    bool m_closed = false;
    std::vector<EventSubscription> m_subscriptions;
};

class ContentVisibilityGuard : public QWidget {
public:
    ContentVisibilityGuard(QString targetType, QString targetId, QWidget *child, QWidget *parent = nullptr);
    ~ContentVisibilityGuard() override;

    QWidget *child() const { return m_child; }
    QWidget *closedOffPage() const { return m_closedOff; }
    const std::shared_ptr<ContentVisibilityGuardLogic> &logic() const { return m_logic; }
    // The guarded page now shows (not the closed-off page).
    bool showsChild() const;
    void setTarget(QString targetType, QString targetId);

    // What a click on the closed-off page's action does: "返回列表" pops the guarded
    // page when it is the top route; the error text checks again.
    void activateAction();

private:
    void apply();
    bool isTopRoute() const;

    QWidget *m_child = nullptr;
    QWidget *m_closedOff = nullptr;
    QStackedLayout *m_stack = nullptr;
    std::shared_ptr<ContentVisibilityGuardLogic> m_logic;
};

class ContentVisibilityRefresh : public QObject {
public:
    // Calls `refresh` (as long as `page` exists) on every visibility change that may
    // change the display, and after every finished sync when `reloadsAfterSync`.
    ContentVisibilityRefresh(QObject *page, std::function<void()> refresh, bool reloadsAfterSync);
    ~ContentVisibilityRefresh() override;

    bool reloadsAfterSync() const { return m_reloadsAfterSync; }

private:
    std::function<void()> m_refresh;
    bool m_reloadsAfterSync;
    std::vector<EventSubscription> m_subscriptions;
};
