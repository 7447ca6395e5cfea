#pragma once

// "个人资料": the logged-in user's avatar, nickname, decorations, introduction, gender,
// birthday and province and city, each changed on its own.

#include "event/event_bus.h"
#include "pages/account/profile/edit_user_logic.h"
#include "widget/account/account_form_parts.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QHash>

#include <memory>

class QAbstractButton;
class QLabel;
class SettingsListItemWidget;
class QVBoxLayout;

class EditUserDialog {
public:
    static constexpr const char *kTag = EditUserLogic::kTag;

    // Under the tag "editUserDialog"; the one already open when there is one.
    DialogHandle show() const;
};

class EditUserPanel : public AccountDialogCard {
public:
    explicit EditUserPanel(std::shared_ptr<EditUserLogic> logic, QWidget *parent = nullptr);
    ~EditUserPanel() override;

    const std::shared_ptr<EditUserLogic> &logic() const { return m_logic; }
    // The value text of a row by its title ("ID", "个人简介", …).
    QString valueOf(const QString &title) const;
    QAbstractButton *actionOf(const QString &title) const;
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
    QHash<QString, SettingsListItemWidget *> m_rows;
    QList<QWidget *> m_built;
    EventSubscription m_userInfo;
};
