#pragma once

// What the rows of the user panel do. Every click reads the session generation (and,
// for the points, the pending-task count) before the panel closes, waits for the panel
// to close, and then acts only while that session is still the current, ready one.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

// The messages row asks with CircleMessagesRequestedEvent, which a listener installed
// at start-up answers by showing the community tab and its messages.
class UserPanelActions {
public:
    static constexpr const char *kLogoutFailed = "退出未完成，请重试";
    static constexpr const char *kLoggedOut = "已退出登录";

    static void messages();
    static void points();
    static void pet();
    static void invite();
    static void editUser();
    static void editAccount();
    static void logout();

    // Closes the panel, then runs `then` when the session of the click is still current.
    static QCoro::Task<> closeThen(qint64 generation, std::function<void()> then);
    static QCoro::Task<> _logout();
};
