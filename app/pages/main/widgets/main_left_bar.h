#pragma once

// The main page's left bar, 210 px wide: the user card, the menu (six tab pages and two
// web pages) and, at the bottom, four small actions (home page, help centre, notices,
// settings). It shows state and reports clicks; the page decides what they do.

#include "widget/mouse_hover.h"

#include <QString>
#include <QWidget>

#include <functional>

class AvatarWithFrame;
class QLabel;
class UserNickname;
class QVBoxLayout;
class RedDotWidget;
class SvgAssetWidget;
class UserBadgeWidget;

// One menu entry: icon and label; the selected one on the blue gradient.
class MainMenuEntry : public MouseHover {
public:
    static constexpr int kHeight = 44;
    static constexpr int kIconSize = 18;

    MainMenuEntry(int index, QString iconAsset, QString label, QWidget *parent = nullptr);

    int index() const { return m_index; }
    const QString &label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // The selected entry's colours: gradient ends and the icon and label colour.
    static QColor selectedGradientStart(bool dark);
    static QColor selectedGradientEnd(bool dark);
    static QColor selectedForeground();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_index;
    QString m_iconAsset;
    QString m_label;
    bool m_selected = false;
};

// An 18 px icon of the bottom row; blue under the pointer.
class MainBottomAction : public MouseHover {
public:
    static constexpr int kIconSize = 18;
    static constexpr int kDotSize = 4;

    MainBottomAction(QString iconAsset, QString accessibleName, QWidget *parent = nullptr);
    const QString &iconAsset() const { return m_iconAsset; }
    void setDot(bool on);
    bool hasDot() const { return m_dot; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_iconAsset;
    bool m_dot = false;
};

class MainLeftBar : public QWidget {
public:
    static constexpr int kWidth = 210;
    static constexpr int kCardTop = 48;
    static constexpr int kAvatarSize = 64;
    static constexpr int kBottomRowHeight = 58;
    static constexpr int kBottomActionGap = 26;
    static constexpr int kMenuCount = 8;

    enum class BottomAction { homePage, help, notices, settings };

    struct Actions {
        std::function<void(int index)> onMenu;
        std::function<void()> onAvatar;
        std::function<void(BottomAction action)> onBottom;
        // Wraps the avatar (the personal reminders' badge); unset: the avatar alone.
        std::function<QWidget *(QWidget *avatar)> wrapAvatar;
    };

    explicit MainLeftBar(Actions actions, QWidget *parent = nullptr);

    void setState(int currentTab, bool noticeRedDot);
    // Builds the user card again from the current account.
    void rebuildUserCard();

    MainMenuEntry *entry(int index) const;
    MainBottomAction *bottomAction(BottomAction action) const;
    QWidget *avatarArea() const { return m_avatarArea; }
    UserNickname *nickname() const { return m_nickname; }
    UserBadgeWidget *badges() const { return m_badges; }

    // The menu's display order: (index, icon asset, label).
    struct MenuItem {
        int index;
        const char *icon;
        const char *label;
    };
    static const QList<MenuItem> &menuItems();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Actions m_actions;
    QVBoxLayout *m_cardLayout = nullptr;
    QWidget *m_card = nullptr;
    QWidget *m_avatarArea = nullptr;
    UserNickname *m_nickname = nullptr;
    UserBadgeWidget *m_badges = nullptr;
    QList<MainMenuEntry *> m_entries;
    QList<MainBottomAction *> m_bottom;
};
