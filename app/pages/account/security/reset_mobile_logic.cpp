/*
 * Runs two forms that share one set of fields, binding a first number or replacing the bound one,
 * from the typed text to the service's reply. The setters store the input and pass through
 * evaluate(), which decides whether confirm is enabled and tells the listener. A confirm click
 * then goes through the debounce and a detached task to bindPhone() or changeMobile(). Each
 * request notes the session generation when it starts and compares it later, so a session that
 * changed meanwhile stops the follow-up. Closing the dialog also stops a binding's follow-up, but
 * not that of a change.
 */
#include "pages/account/security/reset_mobile_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "pages/account/logics/account_form_requests.h"
#include "pages/account/logics/sms_verify_logic.h"
#include "utils/timing_util.h"
#include "widget/account/get_code_button.h"
#include "widget/hud_util.h"

std::shared_ptr<ResetMobileLogic> ResetMobileLogic::create(Params params)
{
    // std::make_shared cannot reach the private constructor, hence the plain new. The object must
    // be owned by a shared_ptr, because the coroutines call shared_from_this().
    return std::shared_ptr<ResetMobileLogic>(new ResetMobileLogic(std::move(params)));
}

ResetMobileLogic::ResetMobileLogic(Params params)
    : m_params(std::move(params)), m_option(PhoneNumberUtil::findByCode(std::nullopt)),
      m_codeController(std::make_shared<GetCodeButtonController>())
{
}

QString ResetMobileLogic::title() const
{
    return m_params.bind ? QStringLiteral("绑定手机号码") : QStringLiteral("修改手机号码");
}

QString ResetMobileLogic::subtitle() const
{
    return m_params.bind ? QStringLiteral("验证手机号码，绑定到当前账号") : QStringLiteral("验证您的新手机号码，修改手机号码");
}

QString ResetMobileLogic::mobileHint() const
{
    return m_params.bind ? QStringLiteral("请输入手机号码") : QStringLiteral("请输入新的手机号码");
}

int ResetMobileLogic::mobileMaxLength() const
{
    // Depends on the chosen country, so a field's limit has to be read again after setOption().
    return SmsVerifyLogic::maxMobileLength(m_option.code);
}

void ResetMobileLogic::setMobile(const QString &text)
{
    m_mobile = text;
    evaluate();
}

void ResetMobileLogic::setCode(const QString &text)
{
    m_code = text;
    evaluate();
}

void ResetMobileLogic::setOption(const CountryCodeOption &option)
{
    m_option = option;
    evaluate();
}

void ResetMobileLogic::evaluate()
{
    // The number is checked against the chosen country, so a new option can switch the button off
    // with the text unchanged. Five characters of code keep it off; with six, the number decides.
    m_confirmEnabled = PhoneNumberUtil::isValid(m_option.code, m_mobile) && m_code.size() == kCodeLength;
    if (m_onChanged) m_onChanged();
}

bool ResetMobileLogic::current(qint64 generation) const
{
    // False once the dialog is closed or the session is no longer the one the request began in.
    return !m_closed && Account::instance().sessionGeneration() == generation;
}

void ResetMobileLogic::onClickGetCode()
{
    core::spawnDetached(getCode(), QStringLiteral("ResetMobileDialog.getCode"));
}

QCoro::Task<> ResetMobileLogic::getCode()
{
    // Held in the coroutine's frame, this keeps the logic alive until the request ends. The guard
    // lambdas take a weak pointer instead, so copies of them do not prolong its life.
    auto self = shared_from_this();
    const std::weak_ptr<ResetMobileLogic> weak = self;
    const qint64 generation = Account::instance().sessionGeneration();
    const auto current = [weak, generation] {
        const auto l = weak.lock();
        return l && l->current(generation);
    };
    const auto showing = [weak] {
        const auto l = weak.lock();
        return l && !l->m_closed;
    };
    // Type 4: a mobile-number change; the service's own words on success.
    QCoro::Task<> requesting = AccountFormRequests::requestCode(
        {.controller = m_codeController,
         .option = m_option,
         .mobile = m_mobile,
         .type = 4,
         .serviceWordsOnSuccess = true,
         .guard = {.current = current, .showing = showing},
         .api = m_params.bind ? API::bindPhoneSendV2() : API::smsSend()});
    co_await requesting;
}

void ResetMobileLogic::onClickConfirm()
{
    // confirm() does not repeat this check, so a direct caller has to make it.
    if (!m_confirmEnabled) return;
    TimingUtil::debounce(this, &ResetMobileLogic::runConfirm);
}

void ResetMobileLogic::runConfirm()
{
    core::spawnDetached(confirm(), QStringLiteral("ResetMobileDialog.confirm"));
}

QCoro::Task<> ResetMobileLogic::confirm()
{
    if (m_params.bind) {
        QCoro::Task<> binding = bindPhone();
        co_await binding;
    } else {
        QCoro::Task<> changing = changeMobile();
        co_await changing;
    }
}

QCoro::Task<> ResetMobileLogic::bindPhone()
{
    auto self = shared_from_this();
    const qint64 generation = Account::instance().sessionGeneration();
    nlohmann::ordered_json body = PhoneNumberUtil::params(m_option, m_mobile);
    body["code"] = m_code.toStdString();
    const std::weak_ptr<ResetMobileLogic> weak = self;
    const auto current = [weak, generation] {
        const auto l = weak.lock();
        return l && l->current(generation);
    };
    // Looks at the dialog alone, while current also looks at the session: after a session change
    // with the dialog open, this is true and current is false.
    const auto showing = [weak] {
        const auto l = weak.lock();
        return l && !l->m_closed;
    };
    QCoro::Task<std::optional<ResponseEntity>> sending =
        AccountFormRequests::sendWithLoading(API::bindPhoneV2(), std::move(body), {.current = current, .showing = showing});
    const std::optional<ResponseEntity> reply = co_await sending;
    // An empty reply ends the run with no toast from here; the form keeps its input.
    if (!reply) co_return;
    if (!reply->isSuccess()) {
        AccountFormRequests::toast(reply->message);
        co_return;
    }
    // The account's data is fetched again so that it can show the new number. The result is not
    // looked at, since the binding itself has already succeeded.
    QCoro::Task<std::optional<QString>> refreshing = Account::instance().updateUserInfo();
    co_await refreshing;
    // Checked after each wait: the user may have closed the dialog or the session may have changed
    // while this was suspended.
    if (!self->current(generation)) co_return;
    QCoro::Task<> telling = HUDUtil::showToast(QString::fromUtf8(kBound));
    co_await telling;
    if (!self->current(generation)) co_return;
    // Set before the closer runs, so that a code request still under way counts as outdated while
    // the dialog is going away.
    self->m_closed = true;
    if (self->m_closer) {
        QCoro::Task<> closing = self->m_closer();
        co_await closing;
    }
}

QCoro::Task<> ResetMobileLogic::changeMobile()
{
    auto self = shared_from_this();
    Account &account = Account::instance();
    const qint64 generation = account.sessionGeneration();
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["newCountryCode"] = m_option.code.toStdString();
    body["newMobile"] = m_mobile.toStdString();
    body["code"] = m_code.toStdString();
    // A ticket replaces the old number as proof, so the old number is sent only when the ticket is
    // absent or empty.
    if (m_params.changeTicket && !m_params.changeTicket->isEmpty()) {
        body["changeTicket"] = m_params.changeTicket->toStdString();
    } else {
        // The old calling code comes from the params, then from the logged-in user, then from the
        // default. With no code in the params and "852" on the account, "852" is sent; with
        // neither, "86".
        QString oldCode = m_params.oldCountryCode.value_or(QString());
        if (oldCode.isEmpty() && account.user()) oldCode = account.user()->mobileCountryCode.value_or(QString());
        if (oldCode.isEmpty()) oldCode = QStringLiteral("86");
        body["countryCode"] = oldCode.toStdString();
        body["mobile"] = m_params.oldMobile.value_or(QString()).toStdString();
    }
    const std::weak_ptr<ResetMobileLogic> weak = self;
    // The dialog stays after a change: only the session decides whether a reply counts.
    const auto current = [generation] { return Account::instance().sessionGeneration() == generation; };
    const auto showing = [weak] {
        const auto l = weak.lock();
        return l && !l->m_closed;
    };
    QCoro::Task<std::optional<ResponseEntity>> sending =
        AccountFormRequests::sendWithLoading(API::resetMobile(), std::move(body), {.current = current, .showing = showing});
    const std::optional<ResponseEntity> reply = co_await sending;
    if (!reply) co_return;
    if (!reply->isSuccess()) {
        AccountFormRequests::toast(reply->message);
        co_return;
    }
    QCoro::Task<> telling = HUDUtil::showToast(QString::fromUtf8(kChanged));
    co_await telling;
    // The logout below must hit only the session whose number was changed, not one begun during
    // the toast.
    if (Account::instance().sessionGeneration() != generation) co_return;
    QCoro::Task<> leaving = AccountFormRequests::logoutAfterChange(generation);
    co_await leaving;
}
