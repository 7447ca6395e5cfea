/*
 * Lays out the form that proves a mobile number and connects it to SmsVerifyLogic. Input flows
 * from the fields into the logic through weak callbacks, and the logic's change callback returns
 * to apply(), which copies its state onto the widgets. One tag ties the dialog together: it is
 * shown, found again and dismissed by that tag, so one is open at a time.
 */
#include "pages/account/sms_verify_dialog.h"

#include "core/async.h"
#include "pages/account/logics/account_form_requests.h"
#include "utils/theme_util.h"
#include "widget/account/country_code_button.h"
#include "widget/account/get_code_button.h"
#include "widget/account/underline_text_field.h"

#include <QHBoxLayout>

namespace {
QString smsDialogTag()
{
    // The close button, the closer and show() all take the tag from here; if they differed, a
    // dismissal would miss the dialog.
    return QString::fromLatin1(SmsVerifyDialog::kTag);
}
} // namespace

SmsVerifyPanel::SmsVerifyPanel(std::shared_ptr<SmsVerifyLogic> logic, QWidget *parent)
    : AccountDialogCard([] { core::spawnDetached(DialogLayer::dismiss(smsDialogTag()), QStringLiteral("SmsVerifyDialog.close")); },
                        parent),
      m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("smsVerifyDialog"));
    const SmsVerifyLogic::Texts texts = m_logic->texts();
    m_title = new AccountFormTitle(texts.title, texts.subtitle);
    body()->addWidget(m_title);
    body()->addSpacing(24);

    // The callbacks kept by the child widgets use this weak pointer, so ownership stays with the
    // panel and with show()'s lambdas.
    const std::weak_ptr<SmsVerifyLogic> weak = m_logic;
    // When the logic has a fixed number, both the country button and the number field are locked
    // and merely display it.
    const bool editable = !m_logic->isNumberFixed();
    // Created before the number field, which takes it as its leading widget; the code button below
    // precedes its field for the same reason.
    m_country = new CountryCodeButton({.selected = m_logic->option(),
                                       .enabled = editable,
                                       .onChanged = [weak](const CountryCodeOption &option) {
                                           if (auto l = weak.lock()) l->setOption(option);
                                       }});
    // The length limit given here fits the starting country only; apply() sets it anew from the
    // logic's current option.
    m_mobile = new UnderlineTextField({.hintText = QStringLiteral("请输入手机号码"),
                                       .maxLength = SmsVerifyLogic::maxMobileLength(m_logic->option().code),
                                       .enabled = editable,
                                       .keyboardType = TextInputType::Number,
                                       .leading = m_country,
                                       .text = m_logic->mobile(),
                                       .onChanged = [weak](const QString &text) {
                                           if (auto l = weak.lock()) l->setMobile(text);
                                       }});
    m_mobile->setObjectName(QStringLiteral("smsMobileField"));
    body()->addWidget(m_mobile);
    body()->addSpacing(10);

    m_codeButton = new GetCodeButton(m_logic->codeController(), [weak] {
        if (auto l = weak.lock()) l->onClickGetCode();
    });
    // Unlike the number field, this one gets no starting text: the code has to be typed.
    m_code = new UnderlineTextField({.hintText = QStringLiteral("请输入验证码"),
                                     .maxLength = SmsVerifyLogic::kCodeLength,
                                     .keyboardType = TextInputType::Number,
                                     .trailing = m_codeButton,
                                     .onChanged = [weak](const QString &text) {
                                         if (auto l = weak.lock()) l->setCode(text);
                                     }});
    m_code->setObjectName(QStringLiteral("smsCodeField"));
    body()->addWidget(m_code);
    body()->addSpacing(36);

    m_confirm = new AccountConfirmButton([weak] {
        if (auto l = weak.lock()) l->onClickConfirm();
    });
    body()->addWidget(m_confirm, 0, Qt::AlignHCenter);

    // Holds the bare panel pointer, which is valid only until the destructor clears the callback.
    m_logic->setOnChanged([this] { apply(); });
    // Captures nothing and finds the dialog by its tag, so storing it in the logic creates no
    // ownership cycle.
    m_logic->setCloser([]() -> QCoro::Task<> {
        QCoro::Task<> closing = DialogLayer::dismiss(smsDialogTag());
        co_await closing;
    });
    // Brings the confirm button to its starting state without waiting for a first edit.
    apply();
}

SmsVerifyPanel::~SmsVerifyPanel()
{
    // Replies that arrive later find the dialog gone.
    m_logic->setOnChanged(nullptr);
    // Runs after the callback is cleared, so nothing that close() sets off can reach apply() on a
    // panel being destroyed.
    m_logic->close();
}

void SmsVerifyPanel::apply()
{
    // Reads everything from the logic rather than from the widgets, so it can run at any time and
    // in any number of repeats.
    m_country->setSelected(m_logic->option());
    m_mobile->setMaxLength(SmsVerifyLogic::maxMobileLength(m_logic->option().code));
    m_confirm->setActive(m_logic->confirmEnabled());
}

DialogHandle SmsVerifyDialog::show() const
{
    // An open dialog is returned as it stands: the purpose and useChangeTicket of this call are
    // then not applied to it.
    if (DialogLayer::isShowing(smsDialogTag())) return DialogLayer::find(smsDialogTag());
    // Shared by the builder, the dismissal callback and the panel, so it exists before the panel
    // is built and can outlast it.
    const std::shared_ptr<SmsVerifyLogic> logic = SmsVerifyLogic::create(purpose, useChangeTicket);
    return DialogLayer::show({
        .builder = [logic](const DialogHandle &) -> QWidget * { return new SmsVerifyPanel(logic); },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .tag = smsDialogTag(),
        .clickMaskDismiss = false,
        .onDismiss = [logic] { logic->close(); },
    });
}
