/*
 * Runs the login dialog: it turns the inputs into a confirm state, sends a password, code or
 * third-party login, and hands a successful reply to the session object for the commit. Each login
 * first takes an attempt number from that session, and the number is checked or released after the
 * waits, so a late reply cannot act for a dead attempt. Work that outlives a click runs as a
 * detached coroutine, which holds the logic by a shared pointer or looks it up through a weak one.
 * After dispose, replies no longer touch the dialog or the loading indicator.
 */
#include "pages/account/logics/login_dialog_logic.h"

#include "core/async.h"
#include "data/account/login_session.h"
#include "data/account/third_auth_browser.h"
#include "data/account/third_auth_util.h"
#include "data/http/http.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "pages/account/account_form_hooks.h"
#include "pages/account/logics/account_form_requests.h"
#include "pages/account/logics/sms_verify_logic.h"
#include "utils/device_util.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/package_util.h"
#include "utils/timing_util.h"
#include "widget/account/get_code_button.h"
#include "widget/hud_util.h"

namespace {

const QString kLoginAgreementSaveFailed = QStringLiteral("保存失败，请稍后重试");

// A toast that the commit waits for only until it is on its way: what the user reads
// must not hold up the login's last steps.
QCoro::Task<> loginDialogToast(QString message)
{
    AccountFormRequests::toast(message);
    co_return;
}

QCoro::Task<> loginDialogDismissLoading()
{
    QCoro::Task<> closing = HUDUtil::dismiss();
    co_await closing;
}

} // namespace

std::shared_ptr<LoginDialogLogic> LoginDialogLogic::create(QString tag)
{
    // The constructor is private, so make_shared could not reach it. The object must be owned by a
    // shared_ptr, because the coroutines call shared_from_this and the click handlers
    // weak_from_this.
    return std::shared_ptr<LoginDialogLogic>(new LoginDialogLogic(std::move(tag)));
}

LoginDialogLogic::LoginDialogLogic(QString tag)
    : m_tag(std::move(tag)), m_option(PhoneNumberUtil::findByCode(std::nullopt)),
      m_codeController(std::make_shared<GetCodeButtonController>()),
      m_session(LoginSession::create({.showToast = loginDialogToast, .dismissLoading = loginDialogDismissLoading}))
{
    // Consent starts from the stored setting, so a user who agreed earlier need not tick the box
    // again.
    m_agreementConfirmed = AccountFormSettings::isAgreementConfirmed();
    // The request headers read the package information.
    PackageUtil::instance();
}

int LoginDialogLogic::mobileMaxLength() const
{
    return SmsVerifyLogic::maxMobileLength(m_option.code);
}

QString LoginDialogLogic::title() const
{
    return m_passwordMode ? QStringLiteral("密码登录") : QStringLiteral("手机验证码登录");
}

QString LoginDialogLogic::subtitle() const
{
    return m_passwordMode ? QStringLiteral("输入您的手机号和密码，完成登录") : QStringLiteral("未注册的手机号码将会自动注册");
}

QString LoginDialogLogic::modeSwitchText() const
{
    return m_passwordMode ? QStringLiteral("注册 | 手机验证码登录") : QStringLiteral("密码登录");
}

void LoginDialogLogic::changed()
{
    if (m_onChanged) m_onChanged();
}

// The number must be valid for the chosen country, and the second field depends on the mode: at
// least 6 characters of password, or exactly 6 of code. With a valid number, a 5-character
// password leaves the button off and the sixth switches it on. Listeners are told only when the
// result flips, so typing a seventh character causes no notification.
void LoginDialogLogic::evaluateConfirm()
{
    bool enabled = PhoneNumberUtil::isValid(m_option.code, m_mobile);
    if (m_passwordMode) enabled = enabled && m_password.size() >= kPasswordMinLength;
    else enabled = enabled && m_code.size() == kCodeLength;
    if (enabled == m_confirmEnabled) return;
    m_confirmEnabled = enabled;
    changed();
}

void LoginDialogLogic::setMobile(const QString &text)
{
    m_mobile = text;
    evaluateConfirm();
}

void LoginDialogLogic::setPassword(const QString &text)
{
    m_password = text;
    evaluateConfirm();
}

void LoginDialogLogic::setCode(const QString &text)
{
    m_code = text;
    evaluateConfirm();
}

void LoginDialogLogic::setOption(const CountryCodeOption &option)
{
    m_option = option;
    // Notified on its own because evaluateConfirm stays silent when the button state does not
    // flip, while the new option must be shown anyway. If the state does flip, listeners are
    // called twice.
    changed();
    evaluateConfirm();
}

void LoginDialogLogic::toggleMode()
{
    // Password and code both keep their text, so the rule has to be run again: a 6-character
    // password with an empty code enables the button in password mode and disables it in code
    // mode.
    m_passwordMode = !m_passwordMode;
    changed();
    evaluateConfirm();
}

void LoginDialogLogic::togglePasswordHidden()
{
    m_passwordHidden = !m_passwordHidden;
    changed();
}

void LoginDialogLogic::toggleAgreement()
{
    m_agreementConfirmed = !m_agreementConfirmed;
    changed();
    core::spawnDetached(saveAgreementState(), QStringLiteral("LoginDialog.saveAgreement"));
}

QCoro::Task<> LoginDialogLogic::saveAgreementState()
{
    auto self = shared_from_this();
    // Taken once, so the stored value and the one given to the upload switch agree even if the
    // user toggles again during the write.
    const bool confirmed = m_agreementConfirmed;
    try {
        QCoro::Task<> writing =
            HiveUtil().setBool(QString::fromLatin1(AccountFormSettings::kConfirmAgreementKey), confirmed);
        co_await writing;
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("保存用户协议确认状态失败：") + QString::fromUtf8(e.what()));
        AccountFormRequests::toast(kLoginAgreementSaveFailed);
        // Leaves before the hook, so error uploading does not follow a choice that was not stored.
        co_return;
    }
    const auto setUpload = AccountFormHooks::instance().setClientErrorUploadEnabled;
    if (!setUpload) co_return;
    QCoro::Task<> switching = setUpload(confirmed);
    co_await switching;
}

void LoginDialogLogic::onClickConfirm()
{
    if (!m_confirmEnabled) return;
    TimingUtil::debounce(this, &LoginDialogLogic::runConfirm);
}

void LoginDialogLogic::runConfirm()
{
    core::spawnDetached(confirm(), QStringLiteral("LoginDialog.confirm"));
}

// Consent is tested here and not in evaluateConfirm: the button stays usable without it, and
// pressing it tells the user what is missing.
QCoro::Task<> LoginDialogLogic::confirm()
{
    if (!m_agreementConfirmed) {
        AccountFormRequests::toast(QString::fromUtf8(kConsentMissing));
        co_return;
    }
    QCoro::Task<> loggingIn = login(m_passwordMode);
    co_await loggingIn;
}

QCoro::Task<> LoginDialogLogic::login(bool byPassword)
{
    auto self = shared_from_this();
    const std::optional<qint64> attempt = m_session->begin();
    // No attempt number means that no login may start now; nothing is sent and no indicator
    // appears.
    if (!attempt) co_return;

    // The body is complete before the first wait, so edits made in the dialog while the request
    // runs do not change what is sent.
    nlohmann::ordered_json body = PhoneNumberUtil::params(m_option, m_mobile);
    if (byPassword) {
        body["password"] = m_password.toStdString();
    } else {
        body["code"] = m_code.toStdString();
        // Sent with a code login only, the one that can register a number. " ab12 " goes out as
        // "AB12"; blanks alone leave the key out.
        const QString invite = m_invite.trimmed().toUpper();
        if (!invite.isEmpty()) body["inviteCode"] = invite.toStdString();
    }
    // update overwrites keys that exist already, so on a clash the device value wins.
    body.update(DeviceUtil::instance().deviceParameters());

    QCoro::Task<> loading = AccountFormRequests::showLoading();
    co_await loading;
    const API api = byPassword ? API::authPwdLogin() : API::authMobileLogin();
    QCoro::Task<std::optional<ResponseEntity>> sending = AccountFormRequests::send(api, std::move(body));
    const std::optional<ResponseEntity> reply = co_await sending;

    if (!reply || !reply->isSuccess()) {
        // Released before the checks below, so every path out of a failed login gives the attempt
        // back, even when the dialog has closed.
        self->m_session->releaseActive(*attempt);
        // A closed dialog says nothing, and the indicator is no longer its own.
        if (self->m_closed) co_return;
        if (reply && self->m_session->isCurrent(*attempt)) {
            AccountFormRequests::toast(reply->message); // the toast closes the indicator
            co_return;
        }
        // The attempt died under the dialog (a logout, a change of session): nothing to
        // tell, but the dialog must not stay blocked behind the indicator.
        QCoro::Task<> closing = AccountFormRequests::dismissLoading();
        co_await closing;
        co_return;
    }
    // The strong capture keeps the logic alive as long as the callback exists. The dialog is not
    // closed here: the session's commit gets the callback and decides when.
    std::function<QCoro::Task<>()> onLoginConfirmed = [self] { return self->closeDialog(); };
    QCoro::Task<> committing = self->m_session->complete(reply->data, *attempt, onLoginConfirmed);
    co_await committing;
}

QCoro::Task<> LoginDialogLogic::closeDialog()
{
    // Without a closer this completes at once, and callers go on as if the dialog had closed.
    if (!m_closer) co_return;
    QCoro::Task<> closing = m_closer();
    co_await closing;
}

void LoginDialogLogic::onClickGetCode()
{
    core::spawnDetached(getCode(), QStringLiteral("LoginDialog.getCode"));
}

QCoro::Task<> LoginDialogLogic::getCode()
{
    auto self = shared_from_this();
    const std::weak_ptr<LoginDialogLogic> weak = self;
    // One test answers both guard questions. Once the dialog has closed, a reply is dropped and
    // the indicator left alone; if the session changed while the dialog is open, the indicator is
    // closed. The session itself needs no test here, as the send step already reports its change.
    const auto open = [weak] {
        const auto logic = weak.lock();
        return logic && !logic->m_closed;
    };
    // Type 1: login and registration. The same words on success whatever the service said.
    QCoro::Task<> requesting = AccountFormRequests::requestCode({.controller = m_codeController,
                                                                 .option = m_option,
                                                                 .mobile = m_mobile,
                                                                 .type = 1,
                                                                 .serviceWordsOnSuccess = false,
                                                                 .guard = {.current = open, .showing = open}});
    co_await requesting;
}

void LoginDialogLogic::onClickForgotPassword()
{
    core::spawnDetached(forgotPassword(), QStringLiteral("LoginDialog.forgotPassword"));
}

QCoro::Task<> LoginDialogLogic::forgotPassword()
{
    // Closing may release the dialog's reference to this object, and the opener is still needed
    // afterwards.
    auto self = shared_from_this();
    QCoro::Task<> closing = closeDialog();
    co_await closing;
    if (self->m_openPasswordReset) self->m_openPasswordReset();
}

void LoginDialogLogic::onClickAuthorize(const QString &type)
{
    const std::weak_ptr<LoginDialogLogic> weak = weak_from_this();
    TimingUtil::ActionKey key = TimingUtil::keyOf(this, &LoginDialogLogic::runAuthorize);
    // The type is part of the key, so "1" and "2" are guarded separately and a press on one does
    // not swallow a press on the other.
    key.append(type.toUtf8());
    // Held weakly, so a guarded action does not prolong the life of the logic and does nothing
    // once it is gone.
    TimingUtil::debounce(key, [weak, type] {
        if (auto self = weak.lock()) self->runAuthorize(type);
    });
}

void LoginDialogLogic::runAuthorize(const QString &type)
{
    if (!m_agreementConfirmed) {
        AccountFormRequests::toast(QString::fromUtf8(kConsentMissing));
        return;
    }
    if (!m_webviewAvailable) {
        AccountFormRequests::showWebviewRequired();
        return;
    }
    core::spawnDetached(_authorizeLogin(type), QStringLiteral("LoginDialog.authorizeLogin"));
}

void LoginDialogLogic::checkWebviewAvailable()
{
    if (m_webviewAsked) return;
    // Set before the question starts, so a second call during the wait does not ask again.
    m_webviewAsked = true;
    const std::weak_ptr<LoginDialogLogic> weak = weak_from_this();
    // The weak pointer is passed as an argument, not captured: a coroutine keeps its parameters in
    // its frame, whereas captures die with the temporary lambda at the end of this statement,
    // while the wait may still be running.
    core::spawnDetached(
        [](std::weak_ptr<LoginDialogLogic> weak) -> QCoro::Task<> {
            QCoro::Task<bool> asking = ThirdAuthPlatform::available();
            const bool available = co_await asking;
            const auto self = weak.lock();
            if (!self || self->m_closed) co_return;
            self->m_webviewAvailable = available;
            self->changed();
        }(weak),
        QStringLiteral("LoginDialog.checkWebview"));
}

// The attempt begins before the authorisation, so it also covers the time the user spends there,
// and a session change in that time is noticed. The loading indicator appears only afterwards,
// which is why the early exits have none to close.
QCoro::Task<> LoginDialogLogic::_authorizeLogin(QString type)
{
    auto self = shared_from_this();
    const std::optional<qint64> attempt = m_session->begin();
    if (!attempt) co_return;
    std::optional<nlohmann::ordered_json> credential;
    try {
        QCoro::Task<std::optional<nlohmann::ordered_json>> authorizing = ThirdAuthUtil::authorize(type, QStringLiteral("login"));
        credential = co_await authorizing;
    } catch (...) {
        // Without this an error in the authorisation would leave the attempt active. The error
        // itself still goes on to whoever runs the task.
        self->m_session->releaseActive(*attempt);
        throw;
    }
    // Three cases end quietly: no credential came back, the dialog closed, or the attempt is no
    // longer the current one.
    if (!credential || self->m_closed || !self->m_session->isCurrent(*attempt)) {
        self->m_session->releaseActive(*attempt);
        co_return;
    }
    QCoro::Task<> loading = AccountFormRequests::showLoading();
    co_await loading;
    QCoro::Task<> loggingIn = self->_thirdLogin(std::move(*credential), *attempt);
    co_await loggingIn;
}

// Expects an attempt already begun and the indicator already up. It gives the attempt back when
// there is no reply or a refusal, and passes it to the commit on success.
QCoro::Task<> LoginDialogLogic::_thirdLogin(nlohmann::ordered_json credential, qint64 attempt)
{
    auto self = shared_from_this();
    // Nobody is logged in as far as this request goes: it carries no token.
    std::optional<ResponseEntity> sent;
    try {
        // Built here and not through the shared send, which offers no way to leave the
        // authorization out.
        HttpRequest request{WriterSession::capture()};
        request.data = std::move(credential);
        request.includeAuthorization = false;
        QCoro::Task<ResponseEntity> sending = Http::instance().request(API::thirdLoginV2(), std::move(request));
        sent = co_await sending;
    } catch (const WriterDatabaseSessionChangedException &) {
        // The session moved on under the request: the attempt is dead.
    }
    if (!sent) {
        self->m_session->releaseActive(attempt);
        if (self->m_closed) co_return;
        QCoro::Task<> closing = AccountFormRequests::dismissLoading();
        co_await closing;
        co_return;
    }
    const ResponseEntity reply = *sent;
    if (!reply.isSuccess()) {
        self->m_session->releaseActive(attempt);
        if (self->m_closed) co_return;
        // For a current attempt the toast shows the refusal and closes the indicator. For a dead
        // one there is nothing to tell, so the indicator is closed directly.
        if (self->m_session->isCurrent(attempt)) {
            AccountFormRequests::toast(reply.message);
            co_return;
        }
        QCoro::Task<> closing = AccountFormRequests::dismissLoading();
        co_await closing;
        co_return;
    }
    std::function<QCoro::Task<>()> onLoginConfirmed = [self] { return self->closeDialog(); };
    QCoro::Task<> committing = self->m_session->complete(reply.data, attempt, onLoginConfirmed);
    co_await committing;
}

void LoginDialogLogic::dispose()
{
    // A repeated call does nothing. The flag is set before the session is disposed, so whatever
    // the disposal sets off already finds the dialog closed.
    if (m_closed) return;
    m_closed = true;
    m_session->dispose();
}
