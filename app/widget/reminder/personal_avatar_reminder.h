#pragma once

// The user's avatar with the personal reminder badge: the sum of unread messages and
// waiting reward tasks at the top right corner, reaching past the avatar's edge. For
// assistive technology the whole is one button "个人中心" with the counts spoken after
// it. Follows the reminder controller's changes.

#include "widget/accessible_info.h"

#include <QWidget>

#include <functional>

class CountBadge;

class PersonalAvatarReminder : public QWidget, public AccessibleActivatable {
public:
    // How far the badge may reach past the avatar's top and right edges.
    static constexpr int kBadgeOverhang = 8;

    explicit PersonalAvatarReminder(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // What activating the button from assistive technology does (the avatar's click).
    void setActivateHandler(std::function<void()> handler) { m_activate = std::move(handler); }

    // "个人中心" and the counts: "个人中心，3条未读消息，2项待完成任务".
    static QString accessibleLabelFor(int unreadCount, int pendingTaskCount);
    CountBadge *badge() const { return m_badge; }

    void activate();
    void accessibleActivate() override { activate(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply();
    void placeBadge();

    QWidget *m_child = nullptr;
    CountBadge *m_badge = nullptr;
    std::function<void()> m_activate;
};
