#pragma once

// The account card the avatar opens while logged in, until the user information dialog
// is built: who is logged in, the personal reminder rows and "我的装饰", which opens the
// decoration dialog on the avatar frames.

#include <QList>
#include <QWidget>

class UserCenterButton;

class MainAccountCard {
public:
    static constexpr const char *kTag = "main_account_card";
    static constexpr int kWidth = 320;

    // `rows`: the reminder rows to show (the card takes them).
    static void show(QList<QWidget *> rows);
};

class MainAccountCardContent : public QWidget {
public:
    explicit MainAccountCardContent(QList<QWidget *> rows, QWidget *parent = nullptr);
    UserCenterButton *decorationButton() const { return m_decorations; }
    UserCenterButton *inviteButton() const { return m_invite; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    UserCenterButton *m_decorations = nullptr;
    UserCenterButton *m_invite = nullptr;
};
