#pragma once

// "个人资料": the logged-in user's avatar, nickname, decorations, introduction, gender,
// birthday and province and city, each changed on its own.

#include "event/event_bus.h"
#include "pages/account/profile/edit_user_logic.h"
#include "widget/account/account_form_parts.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QHash>

#include <memory>

class DesktopDialogActionButton;
class QLabel;
class QVBoxLayout;

class EditUserDialog {
public:
    static constexpr const char *kTag = EditUserLogic::kTag;

    // Under the tag "editUserDialog"; the one already open when there is one.
    DialogHandle show() const;
};

// One settings row: a title column 80 wide, the value, and an action button at the
// right end (the row's only clickable part).
class ProfileRow : public QWidget {
public:
    ProfileRow(const QString &title, QWidget *value, const QString &action, std::function<void()> onAction,
               QWidget *parent = nullptr);
    DesktopDialogActionButton *actionButton() const { return m_action; }

private:
    DesktopDialogActionButton *m_action = nullptr;
};

class EditUserPanel : public AccountDialogCard {
public:
    explicit EditUserPanel(std::shared_ptr<EditUserLogic> logic, QWidget *parent = nullptr);
    ~EditUserPanel() override;

    const std::shared_ptr<EditUserLogic> &logic() const { return m_logic; }
    // The value text of a row by its title ("ID", "个人简介", …).
    QString valueOf(const QString &title) const;
    DesktopDialogActionButton *actionOf(const QString &title) const;
    MouseHover *avatarButton() const { return m_avatar; }

    void rebuild();

    static void showModifyNameDialog(std::shared_ptr<EditUserLogic> logic);
    static void showModifyBioDialog(std::shared_ptr<EditUserLogic> logic);
    static void showModifyGenderDialog(std::shared_ptr<EditUserLogic> logic);
    static void showModifyBirthdayDialog(std::shared_ptr<EditUserLogic> logic);
    static void showModifyProvinceCityDialog(std::shared_ptr<EditUserLogic> logic);

private:
    std::shared_ptr<EditUserLogic> m_logic;
    QVBoxLayout *m_content = nullptr;
    MouseHover *m_avatar = nullptr;
    QHash<QString, QString> m_values;
    QHash<QString, ProfileRow *> m_rows;
    QList<QWidget *> m_built;
    EventSubscription m_userInfo;
};
