/*
 * Runs the SMS check of a phone number and then the follow-up its purpose asks for. The setters
 * feed evaluateConfirm, whose flag gates onClickConfirm; from there startVerify detaches verify,
 * which either takes the change-ticket path in verifyOldMobile or goes through check to
 * verifySuccess. Follow-ups open through AccountFormHooks after the dialog has closed, while the
 * app lock is cleared here. m_closed and the session generation taken at construction decide
 * whether a reply still counts. The coroutines hold a shared self while suspended, so the object
 * must be owned by a shared_ptr.
 */
#include "pages/account/logics/sms_verify_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "pages/account/account_form_hooks.h"
#include "pages/account/logics/account_form_requests.h"
#include "utils/log_util.h"
#include "utils/timing_util.h"
#include "widget/account/get_code_button.h"

namespace {

const QString kSmsNumberMismatch = QStringLiteral("请验证当前登录账号绑定的手机号");
const QString kSmsSecurityCheckFailed = QStringLiteral("安全验证失败");
const QString kSmsAppLockFailed = QStringLiteral("移除应用锁失败，请稍后重试");
const QString kSmsSaveUnfinished = QStringLiteral("本地保存未完成，请稍后重试");

} // namespace

namespace {

QString smsChangeTicketOf(const nlohmann::ordered_json &data)
{
    // The order of the tests matters: a const lookup of an absent key is undefined in
    // nlohmann::json, and get<std::string>() throws on another type. An empty result stands for
    // "no usable ticket".
    if (!data.is_object() || !data.contains("changeTicket") || !data["changeTicket"].is_string()) return QString();
    return QString::fromStdString(data["changeTicket"].get<std::string>());
}

} // namespace

SmsVerifyLogic::Texts SmsVerifyLogic::textsFor(int purpose)
{
    switch (purpose) {
    case resetPassword: return {QStringLiteral("安全验证"), QStringLiteral("验证您的手机号码，重置密码")};
    case changeMobile: return {QStringLiteral("安全验证"), QStringLiteral("验证您的手机号码，修改手机号码")};
    case deleteAccount: return {QStringLiteral("注销账号"), QStringLiteral("验证您的手机号码，注销账号")};
    case removeAppLock: return {QStringLiteral("移除应用锁"), QStringLiteral("验证您的手机号码，移除应用锁")};
    default: return {QStringLiteral("安全验证"), QString()};
    }
}

int SmsVerifyLogic::maxMobileLength(const QString &callingCode)
{
    // Calling code "86" has two characters and leaves 15 - 2 = 13; a twelve-character code would
    // leave 3 and is raised to 4.
    return std::max<int>(4, 15 - int(callingCode.size()));
}

std::shared_ptr<SmsVerifyLogic> SmsVerifyLogic::create(int purpose, bool useChangeTicket)
{
    // The constructor is private, so std::make_shared cannot reach it. The shared_ptr made here is
    // what lets shared_from_this() and weak_from_this() work later.
    return std::shared_ptr<SmsVerifyLogic>(new SmsVerifyLogic(purpose, useChangeTicket));
}

SmsVerifyLogic::SmsVerifyLogic(int purpose, bool useChangeTicket)
    : m_purpose(purpose), m_useChangeTicket(useChangeTicket), m_option(PhoneNumberUtil::findByCode(std::nullopt)),
      m_codeController(std::make_shared<GetCodeButtonController>())
{
    const Account &account = Account::instance();
    // Remembered once and never refreshed: when the account's generation differs from this value,
    // stillOpen() stays false even though the dialog may still be on screen.
    m_generation = account.sessionGeneration();
    if (account.isLogin() && account.user()) {
        // From here setMobile and setOption are ignored, so the request carries the number read
        // from the account.
        m_numberFixed = true;
        m_mobile = account.user()->mobile.value_or(QString());
        m_option = PhoneNumberUtil::findByCode(account.user()->mobileCountryCode);
    }
}

bool SmsVerifyLogic::stillOpen() const
{
    return !m_closed && Account::instance().sessionGeneration() == m_generation;
}

void SmsVerifyLogic::changed()
{
    if (m_onChanged) m_onChanged();
}

void SmsVerifyLogic::evaluateConfirm()
{
    // The code counts by length alone: five characters leave the button off, six turn it on if the
    // number is valid too.
    const bool enabled = PhoneNumberUtil::isValid(m_option.code, m_mobile) && m_code.size() == kCodeLength;
    // Listeners hear about a flip of the flag, not about each keystroke.
    if (enabled == m_confirmEnabled) return;
    m_confirmEnabled = enabled;
    changed();
}

void SmsVerifyLogic::setMobile(const QString &text)
{
    if (m_numberFixed) return;
    m_mobile = text;
    evaluateConfirm();
}

void SmsVerifyLogic::setCode(const QString &text)
{
    m_code = text;
    evaluateConfirm();
}

void SmsVerifyLogic::setOption(const CountryCodeOption &option)
{
    if (m_numberFixed) return;
    m_option = option;
    // Announced even if the confirm flag stays as it is, because the number's maximum length
    // depends on the calling code. If the flag flips as well, listeners are called twice.
    changed();
    evaluateConfirm();
}

bool SmsVerifyLogic::numberMatchesUser()
{
    if (m_purpose != removeAppLock) return true;
    const Account &account = Account::instance();
    if (!account.isLogin() || !account.user()) return true;
    const UserEntity &user = *account.user();
    const QString userMobile = user.mobile.value_or(QString());
    QString userCode = user.mobileCountryCode.value_or(QString());
    // An account without a stored calling code is compared as "86", so a chosen option of "86"
    // still matches it.
    if (userCode.isEmpty()) userCode = QStringLiteral("86");
    // An account with no stored number can't match, not even against an empty input.
    if (!userMobile.isEmpty() && m_mobile == userMobile && m_option.code == userCode) return true;
    AccountFormRequests::toast(kSmsNumberMismatch);
    return false;
}

void SmsVerifyLogic::onClickGetCode()
{
    core::spawnDetached(getCode(), QStringLiteral("SmsVerifyLogic.getCode"));
}

void SmsVerifyLogic::onClickConfirm()
{
    if (!m_confirmEnabled) return;
    TimingUtil::debounce(this, &SmsVerifyLogic::startVerify);
}

void SmsVerifyLogic::startVerify()
{
    core::spawnDetached(verify(), QStringLiteral("SmsVerifyLogic.verify"));
}

// The closures hold weak pointers, so a guard kept by a running request doesn't keep this object
// alive. The two differ when the session changes under an open dialog: current turns false,
// showing stays true.
AccountFormGuard SmsVerifyLogic::guard()
{
    const std::weak_ptr<SmsVerifyLogic> weak = weak_from_this();
    return {.current = [weak] {
                const auto self = weak.lock();
                return self && self->stillOpen();
            },
            .showing = [weak] {
                const auto self = weak.lock();
                return self && !self->m_closed;
            }};
}

QCoro::Task<> SmsVerifyLogic::getCode()
{
    auto self = shared_from_this();
    QCoro::Task<> requesting = AccountFormRequests::requestCode({.controller = m_codeController,
                                                                 .option = m_option,
                                                                 .mobile = m_mobile,
                                                                 .type = m_purpose,
                                                                 .serviceWordsOnSuccess = true,
                                                                 .guard = guard(),
                                                                 .numberAllowed = [self] { return self->numberMatchesUser(); }});
    co_await requesting;
}

QCoro::Task<std::optional<ResponseEntity>> SmsVerifyLogic::check(API api, nlohmann::ordered_json body)
{
    auto self = shared_from_this();
    QCoro::Task<std::optional<ResponseEntity>> sending =
        AccountFormRequests::sendWithLoading(std::move(api), std::move(body), guard());
    const std::optional<ResponseEntity> reply = co_await sending;
    if (!reply) co_return std::nullopt;
    if (!reply->isSuccess()) {
        AccountFormRequests::toast(reply->message);
        co_return std::nullopt;
    }
    // Closing the indicator suspends again, and in that time the dialog can close or the session
    // can change; hence the second look at stillOpen() before the reply is passed on.
    QCoro::Task<> closingLoading = AccountFormRequests::dismissLoading();
    co_await closingLoading;
    if (!self->stillOpen()) co_return std::nullopt;
    co_return reply;
}

QCoro::Task<> SmsVerifyLogic::verify()
{
    auto self = shared_from_this();
    if (!numberMatchesUser()) co_return;
    // This path needs both the purpose and the flag; a number change without the flag goes through
    // the plain check below and reaches verifySuccess with no ticket.
    if (m_purpose == changeMobile && m_useChangeTicket) {
        QCoro::Task<> checking = verifyOldMobile();
        co_await checking;
        co_return;
    }
    nlohmann::ordered_json body = PhoneNumberUtil::params(m_option, m_mobile);
    body["code"] = m_code.toStdString();
    body["type"] = m_purpose;
    QCoro::Task<std::optional<ResponseEntity>> checking = check(API::smsVerify(), std::move(body));
    const std::optional<ResponseEntity> reply = co_await checking;
    // No toast here: check() has already shown a refusal, and a dropped reply stays silent.
    if (!reply) co_return;
    QCoro::Task<> succeeding = self->verifySuccess();
    co_await succeeding;
}

QCoro::Task<> SmsVerifyLogic::verifyOldMobile()
{
    auto self = shared_from_this();
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["verifyType"] = "OLD_SMS";
    body.update(PhoneNumberUtil::params(m_option, m_mobile));
    body["code"] = m_code.toStdString();
    QCoro::Task<std::optional<ResponseEntity>> checking = check(API::mobileChangeVerify(), std::move(body));
    const std::optional<ResponseEntity> reply = co_await checking;
    if (!reply) co_return;
    const QString ticket = smsChangeTicketOf(reply->data);
    // A successful reply without a ticket still counts as a failure, since the next step has
    // nothing to prove the check with. The dialog stays open.
    if (ticket.isEmpty()) {
        AccountFormRequests::toast(kSmsSecurityCheckFailed);
        co_return;
    }
    QCoro::Task<> closing = self->closeDialog();
    co_await closing;
    const auto &open = AccountFormHooks::instance().openResetMobile;
    if (open) open(ticket);
}

QCoro::Task<> SmsVerifyLogic::closeDialog()
{
    // Set before the closer is awaited, so replies arriving during the closing are already
    // dropped, and set even if there is no closer.
    m_closed = true;
    if (!m_closer) co_return;
    QCoro::Task<> closing = m_closer();
    co_await closing;
}

QCoro::Task<> SmsVerifyLogic::verifySuccess()
{
    auto self = shared_from_this();
    // What the follow-up needs, before the dialog and its input go.
    const CountryCodeOption option = m_option;
    const QString mobile = m_mobile;
    const QString code = m_code;
    const int purpose = m_purpose;
    // After this stillOpen() is false, so a follow-up that went through check() or guard() would
    // be dropped.
    QCoro::Task<> closing = closeDialog();
    co_await closing;
    const AccountFormHooks &hooks = AccountFormHooks::instance();
    switch (purpose) {
    case resetPassword:
        if (hooks.openResetPassword) hooks.openResetPassword(option, mobile, code);
        break;
    case changeMobile:
        // Every opener of this purpose checks the old number by change ticket; a plain
        // verification has no ticket to hand on.
        if (hooks.openResetMobile) hooks.openResetMobile(QString());
        break;
    case deleteAccount:
        if (hooks.openDeleteAccount) hooks.openDeleteAccount();
        break;
    case removeAppLock: {
        QCoro::Task<> removing = self->finishAppLockRemoval();
        co_await removing;
        break;
    }
    default: break;
    }
}

// Three steps in a fixed order: clear the lock, flush pending saves, return to the main route. A
// failure ends the run where it happens, so a failed flush leaves the lock already cleared but the
// user on the current page.
QCoro::Task<> SmsVerifyLogic::finishAppLockRemoval()
{
    const std::shared_ptr<Account> account = Account::instancePtr();
    try {
        // The local copy keeps the callable alive while its task is suspended; the same holds for
        // flush below.
        auto clearLock = account->hooks().clearAppLock;
        QCoro::Task<> clearing = clearLock();
        co_await clearing;
    } catch (...) {
        LogUtil::e(QStringLiteral("移除应用锁失败：") + core::describeException(std::current_exception()));
        AccountFormRequests::toast(kSmsAppLockFailed);
        co_return;
    }
    try {
        auto flush = account->hooks().flushPendingSaves;
        QCoro::Task<> flushing = flush();
        co_await flushing;
    } catch (...) {
        // Leaving the page now would drop what its editors could not save: stay.
        LogUtil::e(QStringLiteral("移除应用锁后保存编辑内容失败：") + core::describeException(std::current_exception()));
        AccountFormRequests::toast(kSmsSaveUnfinished);
        co_return;
    }
    const auto &returnToMain = AccountFormHooks::instance().returnToMainRoute;
    if (returnToMain) returnToMain();
}
