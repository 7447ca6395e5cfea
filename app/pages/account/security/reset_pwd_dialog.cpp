/*
 * Builds the new-password form and joins it to its logic and to the dialog layer. Typed text goes
 * to ResetPwdLogic, whose change callback returns to apply() to set the confirm button. show()
 * gives the logic its two ways out, closing this dialog and opening the login dialog, before the
 * panel is built.
 */
#include "pages/account/security/reset_pwd_dialog.h"

#include "core/async.h"
#include "pages/account/login_dialog.h"
#include "pages/account/security/password_input.h"
#include "utils/theme_util.h"
#include "widget/account/underline_text_field.h"

ResetPwdPanel::ResetPwdPanel(std::shared_ptr<ResetPwdLogic> logic, QWidget *parent)
    : AccountDialogCard([] { core::spawnDetached(DialogLayer::dismiss(), QStringLiteral("ResetPwdDialog.close")); },
                        parent),
      m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("resetPwdDialog"));
    body()->addWidget(new AccountFormTitle(QStringLiteral("重置密码"), QStringLiteral("请输入您6-18位的新密码")));
    body()->addSpacing(24);
    // The form's callbacks hold the logic weakly; the panel's own m_logic is what keeps it alive
    // for them.
    const std::weak_ptr<ResetPwdLogic> weak = m_logic;
    const PasswordForm form = PasswordForm::add(
        body(), QStringLiteral("请输入密码"), ResetPwdLogic::kPasswordMaxLength,
        [weak](const QString &text) {
            if (auto l = weak.lock()) l->setPassword(text);
        },
        [weak] {
            if (auto l = weak.lock()) l->onClickConfirm();
        });
    m_password = form.field;
    m_eye = form.eye;
    m_confirm = form.confirm;
    // Captures the bare panel pointer, so the destructor has to clear it. The direct apply()
    // afterwards sets the button's first state, as no change has been reported yet.
    m_logic->setOnChanged([this] { apply(); });
    apply();
}

ResetPwdPanel::~ResetPwdPanel()
{
    // The logic can outlive the panel, for instance while confirm() is suspended; a callback left
    // in place would then call apply() on a destroyed widget.
    m_logic->setOnChanged(nullptr);
    m_logic->close();
}

void ResetPwdPanel::apply()
{
    m_confirm->setActive(m_logic->confirmEnabled());
}

DialogHandle ResetPwdDialog::show() const
{
    const std::shared_ptr<ResetPwdLogic> logic = ResetPwdLogic::create(option, mobile, code);
    // The closer is set before the dialog exists, so it captures a shared box that is filled once
    // DialogLayer::show() returns.
    auto handle = std::make_shared<DialogHandle>();
    logic->setCloser([handle]() -> QCoro::Task<> {
        // Copied into the coroutine's own frame, so that the dismissal does not lean on the
        // closure that holds the box.
        const DialogHandle mine = *handle;
        QCoro::Task<> closing = mine.dismiss();
        co_await closing;
    });
    logic->setLoginOpener([] { LoginDialog::show(QString::fromLatin1(LoginDialog::kAccountTag)); });
    *handle = DialogLayer::show({
        .builder = [logic](const DialogHandle &) -> QWidget * { return new ResetPwdPanel(logic); },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .clickMaskDismiss = false,
        .onDismiss = [logic] { logic->close(); },
    });
    return *handle;
}
