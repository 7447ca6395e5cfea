#include "pages/account/manage/edit_account_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/account/third_auth_browser.h"
#include "data/account/third_auth_util.h"
#include "data/http/api.h"
#include "pages/account/logics/account_form_requests.h"
#include "utils/string_util.h"

namespace {

const QString kQQ = QStringLiteral("1");
const QString kWechat = QStringLiteral("2");

QString boundText(bool bound)
{
    return bound ? QStringLiteral("已绑定") : QStringLiteral("未绑定");
}

QString bindAction(bool bound)
{
    return bound ? QStringLiteral("解绑") : QStringLiteral("绑定");
}

bool qqBound()
{
    const auto &user = Account::instance().user();
    return user && user->openQQ.value_or(false);
}

bool wechatBound()
{
    const auto &user = Account::instance().user();
    return user && user->openWX.value_or(false);
}

} // namespace

std::shared_ptr<EditAccountLogic> EditAccountLogic::create()
{
    return std::shared_ptr<EditAccountLogic>(new EditAccountLogic());
}

bool EditAccountLogic::hasMobile()
{
    const auto &user = Account::instance().user();
    return user && !user->mobile.value_or(QString()).trimmed().isEmpty();
}

QList<EditAccountLogic::RowState> EditAccountLogic::rows() const
{
    const auto &user = Account::instance().user();
    const QString mobile = user ? user->mobile.value_or(QString()).trimmed() : QString();
    const bool withMobile = !mobile.isEmpty();
    QList<RowState> rows;
    rows << RowState{Row::mobile, QStringLiteral("手机号码"), withMobile ? StringUtil::concealMobile(mobile) : QString(),
                     withMobile ? QStringLiteral("修改") : QStringLiteral("绑定")};
    if (withMobile) rows << RowState{Row::password, QStringLiteral("登录密码"), QStringLiteral("******"), QStringLiteral("修改")};
    rows << RowState{Row::devices, QStringLiteral("登录设备"), QString(), QStringLiteral("管理")};
    rows << RowState{Row::qq, QStringLiteral("QQ"), boundText(qqBound()), bindAction(qqBound())};
    rows << RowState{Row::wechat, QStringLiteral("微信"), boundText(wechatBound()), bindAction(wechatBound())};
    rows << RowState{Row::deleteAccount, QStringLiteral("注销账号"), QString(), QStringLiteral("注销")};
    return rows;
}

QString EditAccountLogic::unbindText(const QString &type)
{
    const QString name = type == kQQ ? QStringLiteral("QQ") : QStringLiteral("微信");
    return QStringLiteral("是否解除") + name + QStringLiteral("绑定，解除后可重新绑定");
}

void EditAccountLogic::changed()
{
    if (!m_closed && m_onChanged) m_onChanged();
}

bool EditAccountLogic::current(qint64 generation) const
{
    return !m_closed && Account::instance().sessionGeneration() == generation;
}

void EditAccountLogic::open()
{
    const std::weak_ptr<EditAccountLogic> weak = shared_from_this();
    core::spawnDetached(
        [](std::weak_ptr<EditAccountLogic> weak) -> QCoro::Task<> {
            QCoro::Task<bool> asking = ThirdAuthPlatform::available();
            const bool available = co_await asking;
            const auto l = weak.lock();
            if (!l || l->m_closed) co_return;
            l->m_webviewAvailable = available;
            l->changed();
        }(weak),
        QStringLiteral("EditAccountDialog.webview"));
    core::spawnDetached(
        [](std::weak_ptr<EditAccountLogic> weak) -> QCoro::Task<> {
            QCoro::Task<std::optional<QString>> refreshing = Account::instance().updateUserInfo();
            co_await refreshing;
            // Rebuilt whatever the outcome: the cached record is what the rows show.
            if (const auto l = weak.lock()) l->changed();
        }(weak),
        QStringLiteral("EditAccountDialog.refresh"));
}

void EditAccountLogic::closeThen(std::function<void()> Openers::*next)
{
    if (m_closed) return;
    m_closed = true;
    const std::function<QCoro::Task<>()> closer = m_openers.close;
    const std::function<void()> open = m_openers.*next;
    core::spawnDetached(
        [](std::function<QCoro::Task<>()> closer, std::function<void()> open) -> QCoro::Task<> {
            if (closer) {
                QCoro::Task<> closing = closer();
                co_await closing;
            }
            if (open) open();
        }(closer, open),
        QStringLiteral("EditAccountDialog.row"));
}

void EditAccountLogic::onAction(Row row)
{
    if (m_closed) return;
    switch (row) {
    case Row::mobile:
        closeThen(hasMobile() ? &Openers::verifyForMobileChange : &Openers::bindMobile);
        break;
    case Row::password:
        closeThen(&Openers::verifyForPassword);
        break;
    case Row::devices:
        closeThen(&Openers::manageDevices);
        break;
    case Row::deleteAccount:
        closeThen(hasMobile() ? &Openers::verifyForDeletion : &Openers::verifyDeletionWithoutMobile);
        break;
    case Row::qq:
        if (qqBound()) _showUnbindDialog(kQQ);
        else core::spawnDetached(_authorizeBind(kQQ), QStringLiteral("EditAccountDialog.bindQQ"));
        break;
    case Row::wechat:
        if (wechatBound()) _showUnbindDialog(kWechat);
        else core::spawnDetached(_authorizeBind(kWechat), QStringLiteral("EditAccountDialog.bindWechat"));
        break;
    }
}

QCoro::Task<> EditAccountLogic::_authorizeBind(QString type)
{
    auto self = shared_from_this();
    if (!m_webviewAvailable) {
        if (m_openers.webviewRequired) m_openers.webviewRequired();
        co_return;
    }
    const qint64 generation = Account::instance().sessionGeneration();
    QCoro::Task<std::optional<nlohmann::ordered_json>> authorizing = ThirdAuthUtil::authorize(type, QStringLiteral("bind"));
    std::optional<nlohmann::ordered_json> credential = co_await authorizing;
    if (!credential || !self->current(generation)) co_return;
    QCoro::Task<> loading = AccountFormRequests::showLoading();
    co_await loading;
    if (!self->current(generation)) {
        QCoro::Task<> closing = AccountFormRequests::dismissLoading();
        co_await closing;
        co_return;
    }
    QCoro::Task<> binding = self->_bindThird(std::move(*credential));
    co_await binding;
}

QCoro::Task<> EditAccountLogic::_bindThird(nlohmann::ordered_json credential)
{
    auto self = shared_from_this();
    Account &account = Account::instance();
    const qint64 generation = account.sessionGeneration();
    QCoro::Task<std::optional<ResponseEntity>> sending = AccountFormRequests::send(API::bindThirdV2(), std::move(credential));
    const std::optional<ResponseEntity> reply = co_await sending;
    if (!reply || !self->current(generation)) {
        // Dropped: only the indicator this bind put up goes.
        QCoro::Task<> closing = AccountFormRequests::dismissLoading();
        co_await closing;
        co_return;
    }
    if (!reply->isSuccess()) {
        AccountFormRequests::toast(reply->message);
        co_return;
    }
    QCoro::Task<std::optional<QString>> refreshing = account.updateUserInfo();
    const std::optional<QString> error = co_await refreshing;
    if (!self->current(generation)) {
        QCoro::Task<> closing = AccountFormRequests::dismissLoading();
        co_await closing;
        co_return;
    }
    if (error) {
        AccountFormRequests::toast(*error);
        co_return;
    }
    QCoro::Task<> closing = AccountFormRequests::dismissLoading();
    co_await closing;
    if (!self->current(generation)) co_return;
    self->changed();
    AccountFormRequests::toast(QString::fromUtf8(kBound));
}

void EditAccountLogic::_showUnbindDialog(QString type)
{
    if (!m_openers.confirmUnbind) return;
    const std::weak_ptr<EditAccountLogic> weak = shared_from_this();
    m_openers.confirmUnbind(unbindText(type), [weak, type] {
        const auto l = weak.lock();
        if (!l || l->m_closed) return;
        core::spawnDetached(l->_unbindThird(type), QStringLiteral("EditAccountDialog.unbind"));
    });
}

QCoro::Task<> EditAccountLogic::_unbindThird(QString type)
{
    auto self = shared_from_this();
    Account &account = Account::instance();
    const qint64 generation = account.sessionGeneration();
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["authType"] = type.toStdString();
    QCoro::Task<std::optional<ResponseEntity>> sending = AccountFormRequests::send(API::userUnbindThird(), std::move(body));
    const std::optional<ResponseEntity> reply = co_await sending;
    if (!reply || !self->current(generation)) co_return;
    if (!reply->isSuccess()) {
        AccountFormRequests::toast(reply->message);
        co_return;
    }
    QCoro::Task<std::optional<QString>> refreshing = account.updateUserInfo();
    const std::optional<QString> error = co_await refreshing;
    if (!self->current(generation)) co_return;
    if (error) {
        // The unbind went through; what the user is told is the unbind's answer.
        AccountFormRequests::toast(reply->message);
        co_return;
    }
    QCoro::Task<> closing = AccountFormRequests::dismissLoading();
    co_await closing;
    if (!self->current(generation)) co_return;
    self->changed();
}
