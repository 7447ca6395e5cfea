/*
 * Shows the dialog that takes a mobile number and a code, leaving every decision to
 * ResetMobileLogic. The widgets pass country, number, code and clicks to the logic, and the
 * logic's change callback leads to apply(), which sets the parts that depend on its state. show()
 * keeps to one dialog per tag and shares the logic between the panel and the dismiss handler.
 */
#include "pages/account/security/reset_mobile_dialog.h"

#include "core/async.h"
#include "utils/theme_util.h"
#include "widget/account/country_code_button.h"
#include "widget/account/get_code_button.h"
#include "widget/account/underline_text_field.h"

namespace {
QString resetMobileTag()
{
    return QString::fromLatin1(ResetMobileDialog::kTag);
}
} // namespace

ResetMobilePanel::ResetMobilePanel(std::shared_ptr<ResetMobileLogic> logic, QWidget *parent)
    : AccountDialogCard(
          [] { core::spawnDetached(DialogLayer::dismiss(resetMobileTag()), QStringLiteral("ResetMobileDialog.close")); },
          parent),
      m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("resetMobileDialog"));
    m_title = new AccountFormTitle(m_logic->title(), m_logic->subtitle());
    body()->addWidget(m_title);
    body()->addSpacing(24);
    // The callbacks below hold the logic weakly: the panel is its owner, and a callback that
    // arrives after it has gone does nothing.
    const std::weak_ptr<ResetMobileLogic> weak = m_logic;
    m_country = new CountryCodeButton({.selected = m_logic->option(),
                                       .enabled = true,
                                       .onChanged = [weak](const CountryCodeOption &option) {
                                           if (auto l = weak.lock()) l->setOption(option);
                                       }});
    // The hint is read once here, while the length limit is set again by apply() on each change.
    m_mobile = new UnderlineTextField({.hintText = m_logic->mobileHint(),
                                       .maxLength = m_logic->mobileMaxLength(),
                                       .keyboardType = TextInputType::Number,
                                       .leading = m_country,
                                       .onChanged = [weak](const QString &text) {
                                           if (auto l = weak.lock()) l->setMobile(text);
                                       }});
    m_mobile->setObjectName(QStringLiteral("resetMobileField"));
    body()->addWidget(m_mobile);
    body()->addSpacing(10);
    // The button works on the logic's own code controller, so its state lives with the logic and
    // not in the widget.
    m_codeButton = new GetCodeButton(m_logic->codeController(), [weak] {
        if (auto l = weak.lock()) l->onClickGetCode();
    });
    m_code = new UnderlineTextField({.hintText = QStringLiteral("请输入验证码"),
                                     .maxLength = ResetMobileLogic::kCodeLength,
                                     .keyboardType = TextInputType::Number,
                                     .trailing = m_codeButton,
                                     .onChanged = [weak](const QString &text) {
                                         if (auto l = weak.lock()) l->setCode(text);
                                     }});
    m_code->setObjectName(QStringLiteral("resetMobileCodeField"));
    body()->addWidget(m_code);
    body()->addSpacing(36);
    m_confirm = new AccountConfirmButton([weak] {
        if (auto l = weak.lock()) l->onClickConfirm();
    });
    body()->addWidget(m_confirm, 0, Qt::AlignHCenter);
    // Enter goes straight to the logic without asking whether m_confirm is active, so
    // onClickConfirm() is reached even while the button is inactive.
    connect(m_code->lineEdit(), &QLineEdit::returnPressed, this, [weak] {
        if (auto l = weak.lock()) l->onClickConfirm();
    });
    // Holds a raw this; the destructor must clear it before the panel is gone.
    m_logic->setOnChanged([this] { apply(); });
    // Finds the dialog by its tag and captures nothing, so it does not depend on the panel still
    // existing.
    m_logic->setCloser([]() -> QCoro::Task<> {
        QCoro::Task<> closing = DialogLayer::dismiss(resetMobileTag());
        co_await closing;
    });
    // Brings the confirm button in line with the starting state before any change is reported.
    apply();
}

ResetMobilePanel::~ResetMobilePanel()
{
    // The logic can outlive the panel through the dismiss handler, so the callback is cleared
    // first and the logic is then told that it is closed.
    m_logic->setOnChanged(nullptr);
    m_logic->close();
}

void ResetMobilePanel::apply()
{
    m_country->setSelected(m_logic->option());
    m_mobile->setMaxLength(m_logic->mobileMaxLength());
    m_confirm->setActive(m_logic->confirmEnabled());
}

DialogHandle ResetMobileDialog::show() const
{
    // When the dialog is already open it is returned as it is, and the params of this call are not
    // applied to it.
    if (DialogLayer::isShowing(resetMobileTag())) return DialogLayer::find(resetMobileTag());
    const std::shared_ptr<ResetMobileLogic> logic = ResetMobileLogic::create(params);
    return DialogLayer::show({
        .builder = [logic](const DialogHandle &) -> QWidget * { return new ResetMobilePanel(logic); },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .tag = resetMobileTag(),
        .clickMaskDismiss = false,
        .onDismiss = [logic] { logic->close(); },
    });
}
