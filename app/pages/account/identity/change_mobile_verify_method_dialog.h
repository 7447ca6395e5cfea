#pragma once

// "安全验证": the chooser of a way to prove who the user is, and the password check.

#include "pages/account/identity/password_verify_logic.h"
#include "pages/account/identity/verify_method_logic.h"
#include "widget/account/account_form_parts.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QList>

#include <memory>

class QVBoxLayout;
class UnderlineTextField;

class ChangeMobileVerifyMethodDialog {
public:
    static constexpr const char *kTag = VerifyMethodLogic::kTag;

    // "mobile-change", "delete" or "app-lock".
    QString purpose;

    // Under the tag "account-security-v2"; the one already open when there is one.
    DialogHandle show() const;
};

// One way of verification: a row 56 high, highlighted under the pointer.
class VerifyMethodRow : public MouseHover {
public:
    VerifyMethodRow(VerifyMethodLogic::Row row, std::function<void()> onTap, QWidget *parent = nullptr);
    const VerifyMethodLogic::Row &row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged() override { update(); }

private:
    VerifyMethodLogic::Row m_row;
};

class VerifyMethodPanel : public AccountDialogCard {
public:
    explicit VerifyMethodPanel(std::shared_ptr<VerifyMethodLogic> logic, QWidget *parent = nullptr);
    ~VerifyMethodPanel() override;

    const std::shared_ptr<VerifyMethodLogic> &logic() const { return m_logic; }
    QList<VerifyMethodRow *> rows() const { return m_rows; }
    VerifyMethodRow *row(VerifyMethodLogic::Method method) const;

private:
    void apply();

    std::shared_ptr<VerifyMethodLogic> m_logic;
    QVBoxLayout *m_list = nullptr;
    QList<VerifyMethodRow *> m_rows;
};

class ChangeMobilePasswordVerifyDialog {
public:
    // Untagged; a click on the mask does not close it.
    DialogHandle show() const;
};

class PasswordVerifyPanel : public AccountDialogCard {
public:
    explicit PasswordVerifyPanel(std::shared_ptr<PasswordVerifyLogic> logic, QWidget *parent = nullptr);
    ~PasswordVerifyPanel() override;

    const std::shared_ptr<PasswordVerifyLogic> &logic() const { return m_logic; }
    UnderlineTextField *passwordField() const { return m_password; }
    MouseHover *eye() const { return m_eye; }
    AccountConfirmButton *confirmButton() const { return m_confirm; }

private:
    std::shared_ptr<PasswordVerifyLogic> m_logic;
    UnderlineTextField *m_password = nullptr;
    MouseHover *m_eye = nullptr;
    AccountConfirmButton *m_confirm = nullptr;
};
