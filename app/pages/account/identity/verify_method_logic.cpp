/*
 * Decides which ways of verification to offer and carries out the third-party one. open()
 * refreshes the user, asks the service for the permitted methods and reports changes, upon which
 * the panel reads rows() again. onRow() opens the SMS or password dialog, starts a WeChat or QQ
 * authorization, or leads to customer service. After an authorization the purpose decides the end:
 * a ticket for the mobile change or the account deletion, otherwise the removal of the app lock.
 * Waits can outlast the dialog or the session, so m_closed and the session generation are checked
 * again before results are used.
 */
#include "pages/account/identity/verify_method_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/account/third_auth_browser.h"
#include "data/account/third_auth_util.h"
#include "pages/account/account_form_hooks.h"
#include "pages/account/logics/account_form_requests.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/string_util.h"
#include "widget/app_jump_util.h"

namespace {

const QString kMobileChange = QStringLiteral("mobile-change");
const QString kDelete = QStringLiteral("delete");

QString ticketOf(const nlohmann::ordered_json &data, const char *key)
{
    // The key is tested before it is read, because operator[] on a const JSON object requires the
    // key to exist.
    if (!data.is_object() || !data.contains(key) || !data[key].is_string()) return QString();
    return QString::fromStdString(data[key].get<std::string>());
}

std::optional<int> integerOf(const nlohmann::ordered_json &value)
{
    // Accepts 2, "2" and " 2 "; a fraction such as 2.0 or a text such as "2a" gives no value.
    if (value.is_number_integer()) return int(value.get<qint64>());
    if (value.is_string()) {
        bool ok = false;
        const int n = QString::fromStdString(value.get<std::string>()).trimmed().toInt(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<VerifyMethodLogic> VerifyMethodLogic::create(QString purpose)
{
    return std::shared_ptr<VerifyMethodLogic>(new VerifyMethodLogic(std::move(purpose)));
}

// _loadMethods() compares against the generation taken here, while _authorizeVerify() takes its
// own when it starts.
VerifyMethodLogic::VerifyMethodLogic(QString purpose)
    : m_purpose(std::move(purpose)), m_generation(Account::instance().sessionGeneration())
{
}

QUrl VerifyMethodLogic::customerServiceUrl()
{
    const QUrl fallback(QStringLiteral("https://www.sorvantine.com/help/contact.html"));
    // The stored address is used only if the store is open, the value is a string and it passes as
    // a web address. The type is tested first because std::get throws on another alternative.
    if (!HiveUtil::isOpen()) return fallback;
    const auto value = HiveUtil().value(QString::fromLatin1(kCustomerServiceUrlKey));
    if (!value || value->type() != HiveValue::Type::String) return fallback;
    const QUrl url(std::get<QString>(value->storage()).trimmed());
    return AppJumpUtil::isWebAddress(url) ? url : fallback;
}

QList<VerifyMethodLogic::Row> VerifyMethodLogic::rows() const
{
    QList<Row> rows;
    // SMS and password are offered for a mobile change only. With the purpose "delete", third
    // parties {1, 2} and the appeal allowed, the rows are WeChat, QQ and appeal, in that order.
    const bool change = m_purpose == kMobileChange;
    if (change && m_oldSmsAllowed) {
        const auto &user = Account::instance().user();
        const QString mobile = user ? user->mobile.value_or(QString()) : QString();
        rows << Row{Method::oldSms, QStringLiteral("原手机号验证码"), StringUtil::concealMobile(mobile)};
    }
    if (change && m_passwordAllowed)
        rows << Row{Method::password, QStringLiteral("登录密码"), QStringLiteral("使用当前账号密码")};
    if (m_thirdAuths.contains(2)) rows << Row{Method::wechat, QStringLiteral("微信验证"), QStringLiteral("使用已绑定微信")};
    if (m_thirdAuths.contains(1)) rows << Row{Method::qq, QStringLiteral("QQ验证"), QStringLiteral("使用已绑定QQ")};
    if (m_appealAllowed) rows << Row{Method::appeal, QStringLiteral("无法完成验证"), QStringLiteral("联系客服协助处理")};
    return rows;
}

void VerifyMethodLogic::changed()
{
    if (m_onChanged) m_onChanged();
}

void VerifyMethodLogic::open()
{
    core::spawnDetached(opening(), QStringLiteral("VerifyMethodDialog.open"));
}

QCoro::Task<> VerifyMethodLogic::opening()
{
    auto self = shared_from_this();
    const std::weak_ptr<VerifyMethodLogic> weak = self;
    // Asked alongside the loading below, so a slow answer does not delay the methods. The weak
    // pointer is a parameter and not a capture: the lambda object is gone after this statement,
    // whereas parameters are copied into the coroutine's frame.
    core::spawnDetached(
        [](std::weak_ptr<VerifyMethodLogic> weak) -> QCoro::Task<> {
            QCoro::Task<bool> asking = ThirdAuthPlatform::available();
            const bool available = co_await asking;
            const auto l = weak.lock();
            if (!l || l->m_closed) co_return;
            l->m_webviewAvailable = available;
            l->changed();
        }(weak),
        QStringLiteral("VerifyMethodDialog.webview"));
    // The user comes first because rows() shows the mobile number and the fallback reads the QQ
    // and WeChat bindings. The result is not examined, so the methods are loaded even when the
    // refresh fails.
    QCoro::Task<std::optional<QString>> refreshing = Account::instance().updateUserInfo();
    co_await refreshing;
    if (self->m_closed) co_return;
    QCoro::Task<> loading = self->_loadMethods();
    co_await loading;
}

QCoro::Task<> VerifyMethodLogic::_loadMethods()
{
    auto self = shared_from_this();
    QCoro::Task<std::optional<ResponseEntity>> sending =
        AccountFormRequests::send(API::mobileChangeMethods(), nlohmann::ordered_json());
    const std::optional<ResponseEntity> reply = co_await sending;
    if (self->m_closed || Account::instance().sessionGeneration() != self->m_generation) co_return;
    // A failed request shows no message here: the flags keep their values, and the fallback and
    // the change notice below still run.
    if (reply && reply->isSuccess() && reply->data.is_object()) {
        const nlohmann::ordered_json &data = reply->data;
        // True only if the key holds a real boolean equal to when; a text such as "true" does not
        // count.
        const auto flag = [&data](const char *key, bool when) {
            return data.contains(key) && data[key].is_boolean() && data[key].get<bool>() == when;
        };
        self->m_passwordAllowed = flag("password", true);
        self->m_oldSmsAllowed = flag("oldSms", true);
        // The opposite default to the two above: password and SMS need an explicit true, while the
        // appeal is withdrawn only by an explicit false. An empty object therefore leaves just the
        // appeal and what the fallback finds.
        self->m_appealAllowed = !flag("appeal", false);
        // Cleared first so that a second load does not keep methods from the previous one.
        self->m_thirdAuths.clear();
        if (data.contains("thirdAuths") && data["thirdAuths"].is_array())
            for (const auto &element : data["thirdAuths"])
                if (const auto n = integerOf(element)) self->m_thirdAuths.insert(*n);
    }
    self->_fallbackThirdAuthsIfEmpty();
    self->m_methodsLoaded = true;
    self->changed();
}

void VerifyMethodLogic::_fallbackThirdAuthsIfEmpty()
{
    // The user's own bindings are used only when no third party is known yet; with 2 already in
    // the set, a bound QQ is not added. Without a user the set stays empty.
    if (!m_thirdAuths.isEmpty()) return;
    const auto &user = Account::instance().user();
    if (!user) return;
    if (user->openQQ.value_or(false)) m_thirdAuths.insert(1);
    if (user->openWX.value_or(false)) m_thirdAuths.insert(2);
}

void VerifyMethodLogic::onRow(Method method)
{
    auto self = shared_from_this();
    switch (method) {
    case Method::oldSms:
    case Method::password:
        // Here the logic is passed as a strong pointer, because closing the chooser may release
        // its other owners and the openers are still needed afterwards.
        core::spawnDetached(
            [](std::shared_ptr<VerifyMethodLogic> self, Method method) -> QCoro::Task<> {
                QCoro::Task<> closing = self->closeChooser();
                co_await closing;
                const auto &open = method == Method::oldSms ? self->m_openers.smsVerify : self->m_openers.passwordVerify;
                if (open) open();
            }(self, method),
            QStringLiteral("VerifyMethodDialog.row"));
        break;
    case Method::wechat:
    case Method::qq:
        // The row stays listed without a web view; a tap then shows the hint and leaves the
        // chooser open.
        if (!m_webviewAvailable) {
            if (m_openers.webviewRequired) m_openers.webviewRequired();
            break;
        }
        // The type uses the same numbers as m_thirdAuths: 1 for QQ, 2 for WeChat.
        core::spawnDetached(_authorizeVerify(method == Method::qq ? QStringLiteral("1") : QStringLiteral("2")),
                            QStringLiteral("VerifyMethodDialog.authorize"));
        break;
    case Method::appeal:
        // The chooser stays open, so another way can still be picked after the visit to customer
        // service.
        AppJumpUtil::openWebAddress(customerServiceUrl());
        break;
    }
}

QCoro::Task<> VerifyMethodLogic::closeChooser()
{
    // Set before the wait, so requests in flight give up at their next check. Code that goes on
    // after closeChooser() can no longer test m_closed and relies on the session generation alone.
    m_closed = true;
    if (!m_openers.close) co_return;
    QCoro::Task<> closing = m_openers.close();
    co_await closing;
}

QCoro::Task<> VerifyMethodLogic::_authorizeVerify(QString type)
{
    auto self = shared_from_this();
    Account &account = Account::instance();
    const qint64 generation = account.sessionGeneration();
    QCoro::Task<std::optional<nlohmann::ordered_json>> authorizing = ThirdAuthUtil::authorize(type, m_purpose);
    std::optional<nlohmann::ordered_json> credential = co_await authorizing;
    // No credential ends the attempt quietly, with the chooser still open for another try.
    if (self->m_closed || !credential || account.sessionGeneration() != generation) co_return;

    // Taken after the authorization, which may last long. The token is compared along with the
    // generation, so a new token within the same session also makes the answer outdated.
    const std::optional<QString> token = account.token();
    const std::weak_ptr<VerifyMethodLogic> weak = self;
    const auto current = [weak, generation, token] {
        const auto l = weak.lock();
        const Account &a = Account::instance();
        return l && !l->m_closed && a.sessionGeneration() == generation && a.token() == token;
    };
    const auto showing = [weak] {
        const auto l = weak.lock();
        return l && !l->m_closed;
    };
    QCoro::Task<std::optional<ResponseEntity>> sending =
        AccountFormRequests::sendWithLoading(API::verifyThirdV2(), std::move(*credential), {.current = current, .showing = showing});
    const std::optional<ResponseEntity> reply = co_await sending;
    if (!reply) co_return;
    QCoro::Task<> closingLoading = AccountFormRequests::dismissLoading();
    co_await closingLoading;
    // Dismissing the loading is itself a wait, so the dialog, the session and the token are
    // checked again before the answer is used.
    if (!current()) co_return;
    if (!reply->isSuccess()) {
        AccountFormRequests::toast(reply->message);
        co_return;
    }
    if (self->m_purpose == kMobileChange || self->m_purpose == kDelete) {
        const bool change = self->m_purpose == kMobileChange;
        // The ticket's key depends on the purpose, and without a ticket the chooser stays open
        // with a failure toast.
        const QString ticket = ticketOf(reply->data, change ? "changeTicket" : "verificationTicket");
        if (ticket.isEmpty()) {
            AccountFormRequests::toast(QString::fromUtf8(kVerifyFailed));
            co_return;
        }
        QCoro::Task<> closing = self->closeChooser();
        co_await closing;
        // Only the session is checked here, since m_closed is true by now. A ticket must not open
        // a dialog in another session.
        if (account.sessionGeneration() != generation) co_return;
        const auto &open = change ? self->m_openers.resetMobile : self->m_openers.deleteAccount;
        if (open) open(ticket);
        co_return;
    }
    // The app lock goes on even with an empty ticket, unlike the two purposes above.
    QCoro::Task<> finishing = self->finishAppLock(ticketOf(reply->data, "verificationTicket"), generation, token);
    co_await finishing;
}

QCoro::Task<> VerifyMethodLogic::finishAppLock(QString ticket, qint64 generation, std::optional<QString> token)
{
    auto self = shared_from_this();
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    // An empty ticket is left out of the body instead of being sent as an empty text.
    if (!ticket.isEmpty()) body["verificationTicket"] = ticket.toStdString();
    QCoro::Task<std::optional<ResponseEntity>> sending = AccountFormRequests::send(API::verifyAppLockV2(), std::move(body));
    const std::optional<ResponseEntity> reply = co_await sending;
    Account &account = Account::instance();
    // The values come from the authorization step, so a change of session or token since then
    // stops the removal.
    if (!reply || self->m_closed || account.sessionGeneration() != generation || account.token() != token) co_return;
    if (!reply->isSuccess()) {
        AccountFormRequests::toast(reply->message);
        co_return;
    }
    // The chooser closes before the local lock is cleared, so a failure from here on can only be
    // told by a toast.
    QCoro::Task<> closing = self->closeChooser();
    co_await closing;
    if (account.sessionGeneration() != generation) co_return;
    const AccountHooks &hooks = account.hooks();
    // A failure to clear the lock ends here: nothing is flushed and the page stays.
    try {
        QCoro::Task<> clearing = hooks.clearAppLock();
        co_await clearing;
    } catch (...) {
        LogUtil::e(QStringLiteral("移除应用锁失败：") + core::describeException(std::current_exception()));
        AccountFormRequests::toast(QStringLiteral("移除应用锁失败，请稍后重试"));
        co_return;
    }
    // Pending edits are written before the return to the main route, which would leave their page.
    try {
        QCoro::Task<> flushing = hooks.flushPendingSaves();
        co_await flushing;
    } catch (...) {
        // The lock is gone; leaving the page now would drop what its editors could not
        // save, so the page stays.
        LogUtil::e(QStringLiteral("移除应用锁后保存编辑内容失败：") + core::describeException(std::current_exception()));
        AccountFormRequests::toast(QStringLiteral("本地保存未完成，请稍后重试"));
        co_return;
    }
    // The flush may outlast the session, and a new session must not be sent back to the main route
    // by an old request.
    if (account.sessionGeneration() != generation) co_return;
    if (const auto &back = AccountFormHooks::instance().returnToMainRoute) back();
}
