#pragma once

// The user panel: the small menu that hangs below the main page's avatar for a
// logged-in user. Who is logged in, the unread messages, the points and the pending
// tasks, and the ways to the pet courtyard, the invitations, the profile editor, the
// account management and the logout. It follows the account: it refreshes the user
// record when it opens and closes itself when the account changes.

#include "widget/dialog_layer/dialog_layer.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AccountRefreshBinding;
class PersonalReminderMenuItem;
class QLabel;
class UserNickname;

class UserInfoDialog {
public:
    static constexpr const char *kTag = "user_info_dialog";

    // The element of the main page that shows the user; the panel hangs below it.
    QPointer<QWidget> anchor;

    // Nothing when the panel is already open.
    void show() const;
};

// One row of the panel: the label at the left and, optionally, something at the right.
// A row with an action shows the hand cursor and the separator colour while hovered.
class UserPanelRow : public QWidget {
public:
    static constexpr int kHeight = 40;
    static constexpr int kSidePadding = 15;

    UserPanelRow(const QString &label, QWidget *trailing, std::function<void()> onTap, QColor (*labelColor)() = nullptr,
                 QWidget *parent = nullptr);

    QString label() const { return m_label; }
    bool isHovered() const { return m_hovered; }
    bool isClickable() const { return bool(m_onTap); }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_label;
    std::function<void()> m_onTap;
    bool m_hovered = false;
};

class UserPanel : public QWidget {
public:
    static constexpr int kWidth = 200;

    explicit UserPanel(QWidget *parent = nullptr);
    ~UserPanel() override;

    // The rows by label ("ID", "昵称", "我的消息", …), and the values they show now.
    QWidget *row(const QString &label) const;
    QString idText() const;
    UserNickname *nickname() const { return m_nickname; }
    PersonalReminderMenuItem *messagesRow() const { return m_messages; }
    PersonalReminderMenuItem *pointsRow() const { return m_points; }
    AccountRefreshBinding *binding() const { return m_binding; }
    // How many times the panel was rebuilt, and how many of those followed its own user
    // refresh (for tests).
    int rebuilds() const { return m_rebuilds; }
    int refreshRebuilds() const { return m_refreshRebuilds; }

    void rebuild();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refreshUserInfo();

    AccountRefreshBinding *m_binding = nullptr;
    QLabel *m_id = nullptr;
    UserNickname *m_nickname = nullptr;
    PersonalReminderMenuItem *m_messages = nullptr;
    PersonalReminderMenuItem *m_points = nullptr;
    QList<QWidget *> m_rows;
    int m_rebuilds = 0;
    int m_refreshRebuilds = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
